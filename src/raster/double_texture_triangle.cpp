// The double-textured triangle: the walk of the bump filler (texture and
// normal coordinates 255/256 of the way); the pixel is the TextureMap texel
// times the EnvironmentMap texel, byte by byte, both indices wrapping.
#include "raster/triangle_walk.h"

namespace {

// texture u, v, normal u, v, depth: the four map coordinates the pixel reads
// travel in one Quad, by one rule, each pair of them as the mesh packs it;
// each row runs as soon as it is cut.
using DoubleTextureWalk = Walk<5, SlopeRules{.mapCoordinates = 0b01111}, false, 4, false>;

auto doubleTexturePixel(const FaceMaps& m) {
    return readingMaps([texture = m.texture, environment = m.environment]<typename L>(const L* q) RASTER_INLINE_LAMBDA {
        return multiplyBytes(gather(texture, texelIndex(q[0], q[1])), gather(environment, texelIndex(q[2], q[3])));
    });
}

RASTER_INLINE WalkVertex<DoubleTextureWalk> doubleTextureVertex(const TwoMapVertex& v) {
    return walkVertexOfPairs<DoubleTextureWalk>(v.position, {v.texCoord, v.normalCoord, static_cast<uint16_t>(v.z)});
}
// A row end holds depth, texture u, v, normal u, v: where the walk's attributes lie in it.
constexpr RowEndOrder doubleTextureRowEnd{{1, 2, 3, 4, 0}};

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
    drawRowOnPath<DoubleTextureWalk, doubleTextureRowEnd>(t, path, y, a, b, doubleTexturePixel(maps));
}
