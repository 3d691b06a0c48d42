// The Gouraud-textured triangle: depth, the three colour channels and the
// texture coordinates walked linearly, the channels keeping their fractions
// into the row; the pixel is the TextureMap texel times the colour's integer
// parts, byte by byte (top byte 0xFF).
#include "raster/triangle_walk.h"

namespace {

// depth, red, green, blue, texture u, v; each row runs as soon as it is cut.
using GouraudTextureWalk = Walk<6, SlopeRules{}, false, 0, false>;

auto gouraudTexturePixel(const FaceMaps& m) {
    return readingMaps([texture = m.texture]<typename L>(const L* q) RASTER_INLINE_LAMBDA {
        const L colour =
            packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]), shiftRight<fixedShift>(q[3]), 0);
        return multiplyBytes(gather(texture, texelIndex(q[4], q[5])), colour) |
               L::splat(static_cast<int32_t>(0xFF000000u));
    });
}

RASTER_INLINE WalkVertex<GouraudTextureWalk> gouraudTextureVertex(const GouraudTextureVertex& v) {
    return walkVertex<GouraudTextureWalk>(v.position,
                                          {v.z, static_cast<int16_t>(v.red), static_cast<int16_t>(v.green),
                                           static_cast<int16_t>(v.blue), mapCoordU(v.texCoord), mapCoordV(v.texCoord)});
}

}  // namespace

void fillGouraudTextureTriangle(const RasterTarget& t, const GouraudTextureVertex& a, const GouraudTextureVertex& b,
                                const GouraudTextureVertex& c, const FaceMaps& maps) {
    drawTriangleOnPath<GouraudTextureWalk>(t, gouraudTextureVertex(a), gouraudTextureVertex(b),
                                           gouraudTextureVertex(c), gouraudTexturePixel(maps));
}

void fillGouraudTextureTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                                 uint32_t end, const FaceMaps& maps) {
    auto vertex = [v](uint16_t i) RASTER_INLINE_LAMBDA {
        const ColourChannels s = colourChannels(v.colours[i]);
        return gouraudTextureVertex({v.points[i], v.depths[i], s.blue, s.green, s.red, v.texCoords[i]});
    };
    drawFacesOnPath<GouraudTextureWalk>(t, faces, first, end, vertex, gouraudTexturePixel(maps));
}

void fillGouraudTextureRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                           const FaceMaps& maps) {
    drawRowOnPath<GouraudTextureWalk>(t, path, y, a, b, gouraudTexturePixel(maps));
}
