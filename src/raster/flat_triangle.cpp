// The flat-shaded triangle: one colour, integer depth test. It walks the
// depth alone; its pixel is the face colour with the top byte forced to 0xFF.
#include "raster/triangle_walk.h"

namespace {

using FlatWalk = Walk<1>;   // depth

auto flatPixel(uint32_t colour) {
    const int32_t pixel = static_cast<int32_t>(colour | 0xFF000000u);
    return [pixel]<typename L>(const L*) RASTER_INLINE_LAMBDA { return L::splat(pixel); };
}

RASTER_INLINE WalkVertex<FlatWalk> flatVertex(const FlatVertex& v) { return walkVertex<FlatWalk>(v.position, {v.z}); }

}  // namespace

void fillFlatTriangle(const RasterTarget& t, const FlatVertex& a, const FlatVertex& b, const FlatVertex& c,
                      uint32_t colour) {
    drawTriangleOnPath<FlatWalk>(t, flatVertex(a), flatVertex(b), flatVertex(c), flatPixel(colour));
}

void fillFlatRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b, uint32_t colour) {
    drawRowOnPath<FlatWalk>(t, path, y, a, b, flatPixel(colour));
}
