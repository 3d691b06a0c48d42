// The bump-mapped triangle: depth walked linearly, the texture and normal
// coordinates 255/256 of the way along the edges with rounded row slopes; the
// pixel is the bump look-up (raster_rules.h) of the EnvironmentMap.
#include "raster/triangle_walk.h"

namespace {

// texture u, v, normal u, v, depth: the four map coordinates a pixel reads
// travel in one Quad, by one rule, and each pair of them as the mesh packs it;
// each row runs as soon as it is cut.
using BumpWalk = Walk<5, SlopeRules{.mapCoordinates = 0b01111}, false, 4, false>;

auto bumpPixel(const FaceMaps& m) {
    return readingMaps([slopes = m.bumpSlopes, framed = m.framedEnvironment]<typename L>(const L* q) RASTER_INLINE_LAMBDA {
        return bumpedEnvironment(slopes, framed, q[0], q[1], q[2], q[3]);
    });
}

RASTER_INLINE WalkVertex<BumpWalk> bumpVertex(const TwoMapVertex& v) {
    return walkVertexOfPairs<BumpWalk>(v.position, {v.texCoord, v.normalCoord, static_cast<uint16_t>(v.z)});
}
// A row end holds depth, texture u, v, normal u, v: where the walk's attributes lie in it.
constexpr RowEndOrder bumpRowEnd{{1, 2, 3, 4, 0}};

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
    drawRowOnPath<BumpWalk, bumpRowEnd>(t, path, y, a, b, bumpPixel(maps));
}
