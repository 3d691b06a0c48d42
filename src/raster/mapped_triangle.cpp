#include "raster/mapped_triangle.h"

#include "maps/map_geometry.h"
#include "raster/packed_walk.h"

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
    runSpan<L, mappedMinGrouped>(s, y, frame, depth, [map]<typename Lane>(const Lane (&q)[3], uint32_t* f, int32_t* d) {
        auto pass = depthPasses(q[0], d);
        if (!anyLane(pass)) return;
        storeMasked(d, pass, q[0]);
        storeMasked(f, pass, gather(map, texelIndex(q[1], q[2])));
    });
}

#if defined(__SSE2__)
// The four-wide walk of depth, u and 2 v (lanes 0, 1, 2). Walking 2 v
// (modulo 2^32, the same lanes doubled) makes floor(v) * 512 the value with
// its low nine bits cleared, one operation instead of two shifts.
PackedVertex packedMappedVertex(ScreenPoint p, uint32_t coord, int16_t z) {
    return {screenPointX(p), screenPointY(p), packWords(z, mapCoordU(coord), mapCoordV(coord), 0)};
}
PackedRow doublingV(PackedRow r) {
    const __m128i v = _mm_set_epi32(0, -1, 0, 0);
    r.start = _mm_add_epi32(r.start, _mm_and_si128(r.start, v));
    r.slope = _mm_add_epi32(r.slope, _mm_and_si128(r.slope, v));
    return r;
}
RASTER_INLINE void runMappedRow(uint32_t* frame, int32_t* depth, const uint32_t* map, const PackedRow& row) {
    runPackedRow(frame, depth, doublingV(row), [map](const Lanes4 (&q)[4], Mask4 inside, uint32_t* f, int32_t* d) {
        const Lanes4 stored = Lanes4::load(d);
        const Mask4 pass = groupPasses(inside, q[0], stored);
        const Lanes4 index = ((q[2] & Lanes4::splat(~int32_t{mapSide - 1})) + shiftRight<fixedShift>(q[1])) &
                             Lanes4::splat(static_cast<int32_t>(mapIndexMask));
        // Inside a face every lane passes: one test, and neither store reads what it replaces.
        if (allLanes(pass)) [[likely]] {
            storeLanes(d, q[0]);
            storeLanes(f, gather(map, index));
            return;
        }
        if (!anyLane(pass)) return;
        storeGroupBlended(f, d, pass, q[0], stored, gather(map, index));
    });
}
#endif

bool insideMap(uint32_t coord) {
    auto inside = [](int32_t t) { return t >= 0 && t < static_cast<int32_t>(mapSide); };
    return inside(mapCoordU(coord)) && inside(mapCoordV(coord));
}

}  // namespace

void fillMappedSpanSimd(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                        int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
#if defined(__SSE2__)
    runMappedRow(frame, depth, map,
                 cutPackedRow<0>(y, xA, _mm_set_epi32(0, vA, uA, zA), xB, _mm_set_epi32(0, vB, uB, zB)));
#else
    drawMappedSpan<Lanes4>(frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
#endif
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
    if (spanPath == SpanPath::simd) {
#if defined(__SSE2__)
        walkPackedTriangle<0>(packedMappedVertex(a, coordA, za), packedMappedVertex(b, coordB, zb),
                              packedMappedVertex(c, coordC, zc),
                              [&](const PackedRow& row) RASTER_INLINE_LAMBDA { runMappedRow(frame, depth, map, row); });
#else
        walkMappedTriangle<Lanes4>(frame, map, depth, vertex(a, coordA, za), vertex(b, coordB, zb),
                                   vertex(c, coordC, zc));
#endif
        return;
    }
    walkMappedTriangle<Lane1>(frame, map, depth, vertex(a, coordA, za), vertex(b, coordB, zb), vertex(c, coordC, zc));
}
