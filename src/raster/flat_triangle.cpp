#include "raster/flat_triangle.h"

#include "raster/packed_walk.h"

namespace {

// Walks depth only.
using FlatVertex = TriangleVertex<1>;
using FlatEdge = LinearEdge<1>;

uint32_t flatPixel(uint32_t colour) { return colour | 0xFF000000u; }

template <typename L>
void drawFlatSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                  uint32_t colour) {
    LinearSpan<1> s;
    if (!cutSpan<1>(y, xA, {zA}, xB, {zB}, s)) return;
    const int32_t pixel = static_cast<int32_t>(flatPixel(colour));
    runSpan<L>(s, y, frame, depth, [pixel]<typename Lane>(const Lane (&q)[1], uint32_t* f, int32_t* d) {
        auto pass = depthPasses(q[0], d);
        // Inside a face every lane passes: the loop runs straight through two plain stores.
        if (allLanes(pass)) [[likely]] {
            storeLanes(d, q[0]);
            storeLanes(f, Lane::splat(pixel));
            return;
        }
        if (!anyLane(pass)) return;
        storeMasked(d, pass, q[0]);
        storeMasked(f, pass, Lane::splat(pixel));
    });
}

#if defined(__SSE2__)
// The four-wide group of the packed walk, depth its attribute 0 (the others
// unused): lanes of `inside` depth-tested and stored where they pass.
struct FlatGroup {
    Lanes4 pixel;
    RASTER_INLINE void operator()(const Lanes4 (&q)[4], Mask4 inside, uint32_t* f, int32_t* d) const {
        const Lanes4 stored = Lanes4::load(d);
        const Mask4 pass = groupPasses(inside, q[0], stored);
        // Inside a face every lane passes: the row runs straight through two plain stores.
        if (allLanes(pass)) [[likely]] {
            storeLanes(d, q[0]);
            storeLanes(f, pixel);
            return;
        }
        storeGroupBlended(f, d, pass, q[0], stored, pixel);
    }
};
FlatGroup flatGroup(uint32_t colour) { return {Lanes4::splat(static_cast<int32_t>(flatPixel(colour)))}; }

PackedVertex packedFlatVertex(ScreenPoint p, int16_t z) {
    return {screenPointX(p), screenPointY(p), packWords(z, 0, 0, 0)};
}
#endif

}  // namespace

void fillFlatSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                      uint32_t colour) {
#if defined(__SSE2__)
    runPackedRow(frame, depth, cutPackedRow<0>(y, xA, _mm_cvtsi32_si128(zA), xB, _mm_cvtsi32_si128(zB)),
                 flatGroup(colour));
#else
    drawFlatSpan<Lanes4>(frame, depth, zA, zB, xA, xB, y, colour);
#endif
}

void fillFlatSpanScalar(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                        uint32_t colour) {
    drawFlatSpan<Lane1>(frame, depth, zA, zB, xA, xB, y, colour);
}

void fillFlatSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                  uint32_t colour) {
    if (spanPath == SpanPath::simd)
        fillFlatSpanSimd(frame, depth, zA, zB, xA, xB, y, colour);
    else
        fillFlatSpanScalar(frame, depth, zA, zB, xA, xB, y, colour);
}

namespace {
// The span path is chosen once per triangle, and the span inlined into the walk.
template <typename L>
void walkFlatTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c, int16_t za,
                      int16_t zb, int16_t zc, uint32_t colour) {
    auto vertex = [](ScreenPoint p, int16_t z) { return FlatVertex{screenPointX(p), screenPointY(p), {z}}; };
    walkTriangle<FlatEdge>(vertex(a, za), vertex(b, zb), vertex(c, zc),
                           [&](int32_t y, const FlatEdge& sideA, const FlatEdge& sideB) {
        drawFlatSpan<L>(frame, depth, sideA.q[0], sideB.q[0], sideA.column(), sideB.column(), low16(y), colour);
    });
}

void walkFlatTriangleSimd(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c, int16_t za,
                          int16_t zb, int16_t zc, uint32_t colour) {
#if defined(__SSE2__)
    const FlatGroup group = flatGroup(colour);
    walkPackedTriangle<0>(packedFlatVertex(a, za), packedFlatVertex(b, zb), packedFlatVertex(c, zc),
                          [&](const PackedRow& row) RASTER_INLINE_LAMBDA { runPackedRow(frame, depth, row, group); });
#else
    walkFlatTriangle<Lanes4>(frame, depth, a, b, c, za, zb, zc, colour);
#endif
}
}  // namespace

void fillFlatTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c, int16_t za,
                      int16_t zb, int16_t zc, uint32_t colour) {
    if (spanPath == SpanPath::simd)
        walkFlatTriangleSimd(frame, depth, a, b, c, za, zb, zc, colour);
    else
        walkFlatTriangle<Lane1>(frame, depth, a, b, c, za, zb, zc, colour);
}
