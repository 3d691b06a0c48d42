#include "raster/flat_triangle_float_depth.h"

#include <cstring>

namespace {

struct FloatDepthVertex {
    int16_t x, y;
    float z;
};

// x in 24.8 as in every filler; depth as a float, its slope formed in double
// and rounded to float, each row's sum rounded to float.
struct FloatDepthEdge {
    int32_t x, dx;
    float z, dz;

    static FloatDepthEdge between(const FloatDepthVertex& from, const FloatDepthVertex& to) {
        int16_t dy = edgeRows(from, to);
        FloatDepthEdge e;
        e.x = toFixed(from.x);
        e.dx = edgeSlope(from.x, to.x, dy);
        e.z = from.z;
        e.dz = dy == 0 ? 0.0f : static_cast<float>((static_cast<double>(to.z) - from.z) / dy);
        return e;
    }
    void step() {
        x = wrapAdd(x, dx);
        z = z + dz;
    }
    int16_t column() const { return low16(integerPart(x)); }
};

// The row's columns and its depth at xL with the per-pixel slope.
struct FloatDepthSpan {
    SpanColumns c;
    float zL, dz;
};

bool cutFloatDepthSpan(int16_t y, int16_t xA, int16_t xB, float zA, float zB, FloatDepthSpan& s) {
    if (!spanColumns(y, xA, xB, s.c)) return false;
    float zL = s.c.swapped ? zB : zA, zR = s.c.swapped ? zA : zB;
    s.dz = static_cast<float>((static_cast<double>(zR) - zL) / s.c.width);
    s.zL = s.c.leftCut ? static_cast<float>(zL + static_cast<double>(s.dz) * s.c.leftCut) : zL;
    return true;
}

// The depth buffer may be the integer buffer's storage: read and write its
// words as bytes.
inline float loadDepth(const float* p) {
    float z;
    std::memcpy(&z, p, sizeof z);
    return z;
}
inline void storeDepth(float* p, float z) { std::memcpy(p, &z, sizeof z); }

inline void floatDepthPixel(uint32_t* frame, float* depth, float z, uint32_t pixel) {
    if (z < loadDepth(depth)) {   // false for NaN: such a pixel is never drawn
        storeDepth(depth, z);
        *frame = pixel;
    }
}

// Pixels x .. xR-1 of the row, pixel x + k taking lanes[k]: the tail after
// the last whole group.
inline void floatDepthTail(uint32_t* frameRow, float* depthRow, int32_t x, int32_t xR, const float (&lanes)[4],
                           uint32_t pixel) {
    for (int k = 0; x < xR; ++x, ++k) floatDepthPixel(frameRow + x, depthRow + x, lanes[k], pixel);
}

}  // namespace

void fillFlatSpanFloatDepthScalar(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB,
                                  int16_t y, uint32_t colour) {
    FloatDepthSpan s;
    if (!cutFloatDepthSpan(y, xA, xB, zA, zB, s)) return;
    const uint32_t pixel = colour | 0xFF000000u;
    uint32_t* frameRow = rowStart(frame, y);
    float* depthRow = rowStart(depth, y);
    // Four lanes kept one by one, so that every pixel sees the depth the
    // four-wide span computes for it.
    float lanes[4];
    for (int k = 0; k < 4; ++k) lanes[k] = s.zL + static_cast<float>(k) * s.dz;
    const float groupStep = 4.0f * s.dz;
    int32_t x = s.c.xL;
    for (; x + 4 <= s.c.xR; x += 4)
        for (int k = 0; k < 4; ++k) {
            floatDepthPixel(frameRow + x + k, depthRow + x + k, lanes[k], pixel);
            lanes[k] = lanes[k] + groupStep;
        }
    floatDepthTail(frameRow, depthRow, x, s.c.xR, lanes, pixel);
}

void fillFlatSpanFloatDepthSimd(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB,
                                int16_t y, uint32_t colour) {
#if defined(__SSE2__)
    FloatDepthSpan s;
    if (!cutFloatDepthSpan(y, xA, xB, zA, zB, s)) return;
    const uint32_t pixel = colour | 0xFF000000u;
    uint32_t* frameRow = rowStart(frame, y);
    float* depthRow = rowStart(depth, y);
    const Lanes4 pixels = Lanes4::splat(static_cast<int32_t>(pixel));
    __m128 z = _mm_add_ps(_mm_set1_ps(s.zL), _mm_mul_ps(_mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f), _mm_set1_ps(s.dz)));
    const __m128 groupStep = _mm_set1_ps(4.0f * s.dz);
    int32_t x = s.c.xL;
    for (; x + 4 <= s.c.xR; x += 4) {
        // An ordered comparison: a NaN lane fails, as in the scalar span.
        Mask4 pass{_mm_castps_si128(_mm_cmplt_ps(z, _mm_loadu_ps(depthRow + x)))};
        if (anyLane(pass)) {
            storeMasked(reinterpret_cast<uint32_t*>(depthRow + x), pass, Lanes4{_mm_castps_si128(z)});
            storeMasked(frameRow + x, pass, pixels);
        }
        z = _mm_add_ps(z, groupStep);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, z);
    floatDepthTail(frameRow, depthRow, x, s.c.xR, lanes, pixel);
#else
    fillFlatSpanFloatDepthScalar(frame, depth, zA, zB, xA, xB, y, colour);
#endif
}

void fillFlatSpanFloatDepth(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB, int16_t y,
                            uint32_t colour) {
    if (spanPath == SpanPath::simd)
        fillFlatSpanFloatDepthSimd(frame, depth, zA, zB, xA, xB, y, colour);
    else
        fillFlatSpanFloatDepthScalar(frame, depth, zA, zB, xA, xB, y, colour);
}

void fillFlatTriangleFloatDepth(uint32_t* frame, float* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                                float za, float zb, float zc, uint32_t colour) {
    FloatDepthVertex pa{screenPointX(a), screenPointY(a), za}, pb{screenPointX(b), screenPointY(b), zb}, pc{screenPointX(c), screenPointY(c), zc};
    walkTriangle<FloatDepthEdge>(pa, pb, pc, [&](int32_t y, const FloatDepthEdge& sideA, const FloatDepthEdge& sideB) {
        fillFlatSpanFloatDepth(frame, depth, sideA.z, sideB.z, sideA.column(), sideB.column(), low16(y), colour);
    });
}
