#include "raster/gouraud_triangle.h"

#include "raster/packed_walk.h"

namespace {

// Walks depth, red, green, blue, in this order.
using GouraudVertex = TriangleVertex<4>;
using GouraudEdge = LinearEdge<4>;
// The channels arrive as integer parts, so their left cut moves by whole units.
constexpr uint32_t channelsCutWhole = 0b1110;
// Four-wide from one group up: two groups (the second overlapping) beat five to seven single pixels.
constexpr int32_t gouraudMinGrouped = 4;

// One group of pixels: depth-tested, stored where the test passes.
auto gouraudPixel = []<typename Lane>(const Lane (&q)[4], uint32_t* f, int32_t* d) {
    auto pass = depthPasses(q[0], d);
    if (!anyLane(pass)) return;
    storeMasked(d, pass, q[0]);
    storeMasked(f, pass,
                packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]), shiftRight<fixedShift>(q[3]),
                          0xFF000000u));
};

template <typename L>
RASTER_INLINE void drawGouraudSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                                   int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB,
                                   int16_t greenB, int16_t blueB) {
    LinearSpan<4> s;
    if (!cutSpan<4, channelsCutWhole>(y, xA, {zA, toFixed(redA), toFixed(greenA), toFixed(blueA)}, xB,
                                      {zB, toFixed(redB), toFixed(greenB), toFixed(blueB)}, s))
        return;
    runSpan<L, gouraudMinGrouped>(s, y, frame, depth, gouraudPixel);
}

GouraudVertex gouraudVertex(ScreenPoint p, GouraudVertexShade s) {
    return {screenPointX(p), screenPointY(p),
            {s.z, static_cast<int16_t>(s.red), static_cast<int16_t>(s.green), static_cast<int16_t>(s.blue)}};
}

#if defined(__SSE2__)
// The four-wide group: lanes of `inside` depth-tested and stored where they
// pass. No branch: where no lane passes, the blends store what was there.
RASTER_INLINE void gouraudGroup(const Lanes4 (&q)[4], Mask4 inside, uint32_t* f, int32_t* d) {
    const Lanes4 stored = Lanes4::load(d);
    const Lanes4 colour = packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]),
                                    shiftRight<fixedShift>(q[3]), 0xFF000000u);
    storeGroupBlended(f, d, groupPasses(inside, q[0], stored), q[0], stored, colour);
}

// Depth, red, green, blue in gouraudVertex's order.
PackedVertex packedGouraudVertex(ScreenPoint p, const GouraudVertexShade& s) {
    return {screenPointX(p), screenPointY(p),
            packWords(s.z, static_cast<int16_t>(s.red), static_cast<int16_t>(s.green), static_cast<int16_t>(s.blue))};
}
#endif

}  // namespace

void fillGouraudSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                         int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                         int16_t blueB) {
#if defined(__SSE2__)
    const __m128i endA = _mm_set_epi32(toFixed(blueA), toFixed(greenA), toFixed(redA), zA);
    const __m128i endB = _mm_set_epi32(toFixed(blueB), toFixed(greenB), toFixed(redB), zB);
    runPackedRow(frame, depth, cutPackedRow<channelsCutWhole>(y, xA, endA, xB, endB), gouraudGroup);
#else
    drawGouraudSpan<Lanes4>(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
#endif
}

void fillGouraudSpanScalar(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                           int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                           int16_t blueB) {
    drawGouraudSpan<Lane1>(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
}

void fillGouraudSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA, int16_t redA,
                     int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB, int16_t blueB) {
    if (spanPath == SpanPath::simd)
        fillGouraudSpanSimd(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
    else
        fillGouraudSpanScalar(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
}

namespace {
// The span path is chosen once per triangle, and the span inlined into the walk.
template <typename L>
void walkGouraudTriangle(uint32_t* frame, int32_t* depth, const GouraudVertex& pa, const GouraudVertex& pb,
                         const GouraudVertex& pc) {
    walkTriangle<GouraudEdge>(pa, pb, pc, [&](int32_t y, const GouraudEdge& sideA, const GouraudEdge& sideB) {
        // The channels cross as integer parts; the edges keep their fractions.
        auto channel = [](const GouraudEdge& e, int i) { return low16(integerPart(e.q[i])); };
        drawGouraudSpan<L>(frame, depth, sideA.q[0], sideB.q[0], low16(y), sideA.column(), channel(sideA, 1),
                           channel(sideA, 2), channel(sideA, 3), sideB.column(), channel(sideB, 1), channel(sideB, 2),
                           channel(sideB, 3));
    });
}

void walkGouraudTriangleSimd(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                             const GouraudVertexShade& shadeA, const GouraudVertexShade& shadeB,
                             const GouraudVertexShade& shadeC) {
#if defined(__SSE2__)
    walkPackedTriangle<channelsCutWhole>(
        packedGouraudVertex(a, shadeA), packedGouraudVertex(b, shadeB), packedGouraudVertex(c, shadeC),
        [&](const PackedRow& row) RASTER_INLINE_LAMBDA { runPackedRow(frame, depth, row, gouraudGroup); });
#else
    walkGouraudTriangle<Lanes4>(frame, depth, gouraudVertex(a, shadeA), gouraudVertex(b, shadeB),
                                gouraudVertex(c, shadeC));
#endif
}
}  // namespace

void fillGouraudTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                         GouraudVertexShade shadeA, GouraudVertexShade shadeB, GouraudVertexShade shadeC) {
    if (spanPath == SpanPath::simd)
        walkGouraudTriangleSimd(frame, depth, a, b, c, shadeA, shadeB, shadeC);
    else
        walkGouraudTriangle<Lane1>(frame, depth, gouraudVertex(a, shadeA), gouraudVertex(b, shadeB),
                                   gouraudVertex(c, shadeC));
}
