// The Gouraud triangle: depth and the three colour channels walked linearly;
// the channels cross from the edges into the row as integer parts (the edges
// keep their fractions) and are cut by whole units. The pixel packs the
// channels' integer parts, saturated, under a top byte of 0xFF.
#include "raster/triangle_walk.h"

namespace {

using GouraudWalk = Walk<4, SlopeRules{.wholeUnits = 0b1110}>;   // depth, red, green, blue

constexpr auto gouraudPixel = blendingEveryGroup([]<typename L>(const L* q) RASTER_INLINE_LAMBDA {
    return packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]), shiftRight<fixedShift>(q[3]),
                     0xFF000000u);
});

RASTER_INLINE WalkVertex<GouraudWalk> gouraudVertex(const GouraudVertex& v) {
    return walkVertex<GouraudWalk>(
        v.position, {v.z, static_cast<int16_t>(v.red), static_cast<int16_t>(v.green), static_cast<int16_t>(v.blue)});
}

}  // namespace

void fillGouraudTriangle(const RasterTarget& t, const GouraudVertex& a, const GouraudVertex& b,
                         const GouraudVertex& c) {
    drawTriangleOnPath<GouraudWalk>(t, gouraudVertex(a), gouraudVertex(b), gouraudVertex(c), gouraudPixel);
}

void fillGouraudTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                          uint32_t end) {
    auto vertex = [v](uint16_t i) RASTER_INLINE_LAMBDA {
        const ColourChannels s = colourChannels(v.colours[i]);
        return gouraudVertex({v.points[i], v.depths[i], s.blue, s.green, s.red});
    };
    drawFacesOnPath<GouraudWalk>(t, faces, first, end, vertex, gouraudPixel);
}

void fillGouraudRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b) {
    drawRowOnPath<GouraudWalk>(t, path, y, a, b, gouraudPixel);
}
