// The flat triangle with float depth: x in 24.8 as every filler walks it, the
// depth as a float (slopes formed in double and rounded to float, each sum
// rounded to float) compared with the float the depth buffer holds there.
#include "raster/triangle_walk.h"

namespace {

using FloatDepthWalk = Walk<0, SlopeRules{}, true>;

auto floatDepthPixel(uint32_t colour) {
    const int32_t pixel = static_cast<int32_t>(colour | 0xFF000000u);
    return [pixel]<typename L>(const L*) RASTER_INLINE_LAMBDA { return L::splat(pixel); };
}

WalkVertex<FloatDepthWalk> floatDepthVertex(const FloatDepthVertex& v) {
    return walkVertex<FloatDepthWalk>(v.position, v.z);
}

}  // namespace

void fillFlatTriangleFloatDepth(const RasterTarget& t, const FloatDepthVertex& a, const FloatDepthVertex& b,
                                const FloatDepthVertex& c, uint32_t colour) {
    drawTriangleOnPath<FloatDepthWalk>(t, floatDepthVertex(a), floatDepthVertex(b), floatDepthVertex(c),
                                       floatDepthPixel(colour));
}

void fillFloatDepthRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                       uint32_t colour) {
    drawRowOnPath<FloatDepthWalk>(t, path, y, a, b, floatDepthPixel(colour));
}
