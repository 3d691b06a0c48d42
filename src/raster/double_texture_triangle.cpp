// The double-textured triangle: the walk of the bump filler (texture and
// normal coordinates 255/256 of the way); the pixel is the TextureMap texel
// times the EnvironmentMap texel, byte by byte, both indices wrapping.
#include "raster/triangle_walk.h"

namespace {

// depth, texture u, v, normal u, v
using DoubleTextureWalk = Walk<5, SlopeRules{.mapCoordinates = 0b11110}>;

auto doubleTexturePixel(const FaceMaps& m) {
    return readingMaps([texture = m.texture, environment = m.environment]<typename L>(const L* q) RASTER_INLINE_LAMBDA {
        return multiplyBytes(gather(texture, texelIndex(q[1], q[2])), gather(environment, texelIndex(q[3], q[4])));
    });
}

RASTER_INLINE WalkVertex<DoubleTextureWalk> doubleTextureVertex(const TwoMapVertex& v) {
    return walkVertex<DoubleTextureWalk>(v.position, {v.z, mapCoordU(v.texCoord), mapCoordV(v.texCoord),
                                                      mapCoordU(v.normalCoord), mapCoordV(v.normalCoord)});
}

}  // namespace

void fillDoubleTextureTriangle(const RasterTarget& t, const TwoMapVertex& a, const TwoMapVertex& b,
                               const TwoMapVertex& c, const FaceMaps& maps) {
    drawTriangleOnPath<DoubleTextureWalk>(t, doubleTextureVertex(a), doubleTextureVertex(b), doubleTextureVertex(c),
                                          doubleTexturePixel(maps));
}

void fillDoubleTextureTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                                uint32_t end, const FaceMaps& maps) {
    auto vertex = [v](uint16_t i) RASTER_INLINE_LAMBDA {
        return doubleTextureVertex({v.points[i], v.depths[i], v.texCoords[i], v.normalCoords[i]});
    };
    drawFacesOnPath<DoubleTextureWalk>(t, faces, first, end, vertex, doubleTexturePixel(maps));
}

void fillDoubleTextureRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                          const FaceMaps& maps) {
    drawRowOnPath<DoubleTextureWalk>(t, path, y, a, b, doubleTexturePixel(maps));
}
