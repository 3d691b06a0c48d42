#include "raster/flat_triangle.h"

namespace {

// Walks depth only.
using FlatVertex = TriangleVertex<1>;
using FlatEdge = LinearEdge<1>;

template <typename L>
void drawFlatSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                  uint32_t colour) {
    LinearSpan<1> s;
    if (!cutSpan<1>(y, xA, {zA}, xB, {zB}, s)) return;
    const int32_t pixel = static_cast<int32_t>(colour | 0xFF000000u);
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

}  // namespace

void fillFlatSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                      uint32_t colour) {
    drawFlatSpan<Lanes4>(frame, depth, zA, zB, xA, xB, y, colour);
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
void walkFlatTriangle(uint32_t* frame, int32_t* depth, const FlatVertex& pa, const FlatVertex& pb,
                      const FlatVertex& pc, uint32_t colour) {
    walkTriangle<FlatEdge>(pa, pb, pc, [&](int32_t y, const FlatEdge& sideA, const FlatEdge& sideB) {
        drawFlatSpan<L>(frame, depth, sideA.q[0], sideB.q[0], sideA.column(), sideB.column(), low16(y), colour);
    });
}
}  // namespace

void fillFlatTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c, int16_t za,
                      int16_t zb, int16_t zc, uint32_t colour) {
    auto vertex = [](ScreenPoint p, int16_t z) { return FlatVertex{screenPointX(p), screenPointY(p), {z}}; };
    const FlatVertex pa = vertex(a, za), pb = vertex(b, zb), pc = vertex(c, zc);
    if (spanPath == SpanPath::simd)
        walkFlatTriangle<Lanes4>(frame, depth, pa, pb, pc, colour);
    else
        walkFlatTriangle<Lane1>(frame, depth, pa, pb, pc, colour);
}
