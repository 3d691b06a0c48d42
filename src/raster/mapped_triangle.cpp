#include "raster/mapped_triangle.h"

#include "maps/map_geometry.h"

namespace {

// Walks depth, u, v, in this order.
using MappedVertex = TriangleVertex<3>;
using MappedEdge = LinearEdge<3>;
// Four texel reads a group: the groups pay off from longer spans than the plain fillers'.
constexpr int32_t mappedMinGrouped = 16;


template <typename L>
void drawMappedSpan(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA, int32_t vA,
                    int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    LinearSpan<3> s;
    if (!cutSpan<3>(y, xA, {zA, uA, vA}, xB, {zB, uB, vB}, s)) return;
    if constexpr (L::width == 1) {
        runSpan<L, mappedMinGrouped>(s, y, frame, depth, [map]<typename Lane>(const Lane (&q)[3], uint32_t* f, int32_t* d) {
            auto pass = depthPasses(q[0], d);
            if (!anyLane(pass)) return;
            storeMasked(d, pass, q[0]);
            storeMasked(f, pass, gather(map, texelIndex(q[1], q[2])));
        });
    } else {
        // The four-wide span walks 2 v (modulo 2^32, the same lanes doubled):
        // floor(v) * 512 is then 2 v with its low nine bits cleared, one
        // operation instead of two shifts.
        s.q[2] = wrapShiftLeft(s.q[2], 1);
        s.dq[2] = wrapShiftLeft(s.dq[2], 1);
        runSpan<L, mappedMinGrouped>(s, y, frame, depth, [map]<typename Lane>(const Lane (&q)[3], uint32_t* f, int32_t* d) {
            auto pass = depthPasses(q[0], d);
            const Lane index = ((q[2] & Lane::splat(~int32_t{mapSide - 1})) + shiftRight<fixedShift>(q[1])) &
                               Lane::splat(static_cast<int32_t>(mapIndexMask));
            // Inside a face every lane passes: one test, and neither store reads what it replaces.
            if (allLanes(pass)) {
                storeLanes(d, q[0]);
                storeLanes(f, gather(map, index));
                return;
            }
            if (!anyLane(pass)) return;
            storeMasked(d, pass, q[0]);
            storeMasked(f, pass, gather(map, index));
        });
    }
}

bool insideMap(uint32_t coord) {
    auto inside = [](int32_t t) { return t >= 0 && t < static_cast<int32_t>(mapSide); };
    return inside(mapCoordU(coord)) && inside(mapCoordV(coord));
}

}  // namespace

void fillMappedSpanSimd(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                        int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    drawMappedSpan<Lanes4>(frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
}

void fillMappedSpanScalar(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                          int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    drawMappedSpan<Lane1>(frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
}

void fillMappedSpan(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA, int32_t vA,
                    int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    if (spanPath == SpanPath::simd)
        fillMappedSpanSimd(frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
    else
        fillMappedSpanScalar(frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
}

namespace {
// The span path is chosen once per triangle, and the span inlined into the walk.
template <typename L>
void walkMappedTriangle(uint32_t* frame, const uint32_t* map, int32_t* depth, const MappedVertex& pa,
                        const MappedVertex& pb, const MappedVertex& pc) {
    walkTriangle<MappedEdge>(pa, pb, pc, [&](int32_t y, const MappedEdge& sideA, const MappedEdge& sideB) {
        drawMappedSpan<L>(frame, sideA.column(), sideB.column(), low16(y), map, sideA.q[1], sideA.q[2], sideB.q[1],
                          sideB.q[2], sideB.q[0], sideA.q[0], depth);
    });
}
}  // namespace

void fillMappedTriangle(uint32_t* frame, const uint32_t* map, int32_t* depth, ScreenPoint a, ScreenPoint b,
                        ScreenPoint c, uint32_t coordA, uint32_t coordB, uint32_t coordC, int16_t za, int16_t zb,
                        int16_t zc) {
    // Order-independent, so tested before the sort: the map is never addressed
    // outside 0..511 at a vertex.
    if (!insideMap(coordA) || !insideMap(coordB) || !insideMap(coordC)) return;
    auto vertex = [](ScreenPoint p, uint32_t coord, int16_t z) {
        return MappedVertex{screenPointX(p), screenPointY(p), {z, mapCoordU(coord), mapCoordV(coord)}};
    };
    const MappedVertex pa = vertex(a, coordA, za), pb = vertex(b, coordB, zb), pc = vertex(c, coordC, zc);
    if (spanPath == SpanPath::simd)
        walkMappedTriangle<Lanes4>(frame, map, depth, pa, pb, pc);
    else
        walkMappedTriangle<Lane1>(frame, map, depth, pa, pb, pc);
}
