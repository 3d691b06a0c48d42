// The bump-mapped triangle: depth walked linearly, the texture and normal
// coordinates 255/256 of the way along the edges with rounded row slopes; the
// pixel is the bump look-up (raster_rules.h) of the EnvironmentMap.
#include "raster/triangle_walk.h"

namespace {

// depth, texture u, v, normal u, v
using BumpWalk = Walk<5, SlopeRules{.mapCoordinates = 0b11110}>;

auto bumpPixel(const FaceMaps& m) {
    return readingMaps([slopes = m.bumpSlopes, environment = m.environment]<typename L>(const L* q) RASTER_INLINE_LAMBDA {
        return bumpedEnvironment(slopes, environment, q[1], q[2], q[3], q[4]);
    });
}

RASTER_INLINE WalkVertex<BumpWalk> bumpVertex(const TwoMapVertex& v) {
    return walkVertex<BumpWalk>(v.position, {v.z, mapCoordU(v.texCoord), mapCoordV(v.texCoord),
                                             mapCoordU(v.normalCoord), mapCoordV(v.normalCoord)});
}

}  // namespace

void fillBumpTriangle(const RasterTarget& t, const TwoMapVertex& a, const TwoMapVertex& b, const TwoMapVertex& c,
                      const FaceMaps& maps) {
    drawTriangleOnPath<BumpWalk>(t, bumpVertex(a), bumpVertex(b), bumpVertex(c), bumpPixel(maps));
}

void fillBumpTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first, uint32_t end,
                       const FaceMaps& maps) {
    auto vertex = [v](uint16_t i) RASTER_INLINE_LAMBDA {
        return bumpVertex({v.points[i], v.depths[i], v.texCoords[i], v.normalCoords[i]});
    };
    drawFacesOnPath<BumpWalk>(t, faces, first, end, vertex, bumpPixel(maps));
}

void fillBumpRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                 const FaceMaps& maps) {
    drawRowOnPath<BumpWalk>(t, path, y, a, b, bumpPixel(maps));
}
