// The mapped triangle: depth and the map coordinates u, v walked linearly;
// the pixel is the map's texel under them, copied whole. A face with a vertex
// coordinate outside 0..511 is not drawn.
#include "raster/triangle_walk.h"

namespace {

using MappedWalk = Walk<3>;   // depth, u, v

auto mappedPixel(const uint32_t* map) {
    return readingMaps([map]<typename L>(const L* q) RASTER_INLINE_LAMBDA { return gather(map, texelIndex(q[1], q[2])); });
}

RASTER_INLINE WalkVertex<MappedWalk> mappedVertex(const MappedVertex& v) {
    return walkVertex<MappedWalk>(v.position, {v.z, mapCoordU(v.coord), mapCoordV(v.coord)});
}

}  // namespace

void fillMappedTriangle(const RasterTarget& t, const MappedVertex& a, const MappedVertex& b, const MappedVertex& c,
                        const uint32_t* map) {
    // Order-independent, so tested before the sort; all three at once.
    if (!insideMap(a.coord | b.coord | c.coord)) return;
    drawTriangleOnPath<MappedWalk>(t, mappedVertex(a), mappedVertex(b), mappedVertex(c), mappedPixel(map));
}

void fillMappedRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                   const uint32_t* map) {
    drawRowOnPath<MappedWalk>(t, path, y, a, b, mappedPixel(map));
}
