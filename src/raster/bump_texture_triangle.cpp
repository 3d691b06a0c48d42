// The bump and texture triangle: every value, x and depth included, walked by
// the quotient rules (delta / (dy / 255) on the edges, both ends in single
// precision on the rows); the pixel is the bump look-up times the TextureMap
// texel, byte by byte (black off the map, as the look-up is).
#include "raster/triangle_walk.h"

namespace {

// bump u, v, normal u, v, texture u, v, depth: each map's coordinates side by
// side, as the mesh packs them; each row runs as soon as it is cut.
using BumpTextureWalk = Walk<7, SlopeRules{.quotients = true}, false, 6, false>;

auto bumpTexturePixel(const FaceMaps& m) {
    return readingMaps([m]<typename L>(const L* q) RASTER_INLINE_LAMBDA {
        return multiplyBytes(bumpedEnvironment(m.bumpSlopes, m.framedEnvironment, q[0], q[1], q[2], q[3]),
                             gather(m.texture, texelIndex(q[4], q[5])));
    });
}

RASTER_INLINE WalkVertex<BumpTextureWalk> bumpTextureVertex(const BumpTextureVertex& v) {
    return walkVertexOfPairs<BumpTextureWalk>(
        v.position, {v.bumpCoord, v.normalCoord, v.texCoord, static_cast<uint16_t>(v.z)});
}
// A row end holds depth, bump u, v, normal u, v, texture u, v: where the walk's attributes lie in it.
constexpr RowEndOrder bumpTextureRowEnd{{1, 2, 3, 4, 5, 6, 0}};

}  // namespace

void fillBumpTextureTriangle(const RasterTarget& t, const BumpTextureVertex& a, const BumpTextureVertex& b,
                             const BumpTextureVertex& c, const FaceMaps& maps) {
    drawTriangleOnPath<BumpTextureWalk>(t, bumpTextureVertex(a), bumpTextureVertex(b), bumpTextureVertex(c),
                                        bumpTexturePixel(maps));
}

void fillBumpTextureTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                              uint32_t end, const FaceMaps& maps) {
    auto vertex = [v](uint16_t i) RASTER_INLINE_LAMBDA {
        return bumpTextureVertex({v.points[i], v.depths[i], v.texCoords[i], v.normalCoords[i], v.texCoords[i]});
    };
    drawFacesOnPath<BumpTextureWalk>(t, faces, first, end, vertex, bumpTexturePixel(maps));
}

void fillBumpTextureRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                        const FaceMaps& maps) {
    drawRowOnPath<BumpTextureWalk, bumpTextureRowEnd>(t, path, y, a, b, bumpTexturePixel(maps));
}
