// The flat-shaded triangle: one colour, integer depth test. It walks the
// depth alone; its pixel is the face colour with the top byte forced to 0xFF.
#include "mesh/mesh_store.h"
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

void fillFlatTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                       uint32_t end, const uint32_t* faceColours) {
    auto vertex = [v](uint16_t i) RASTER_INLINE_LAMBDA { return flatVertex({v.points[i], v.depths[i]}); };
    auto face = [vertex, faces, faceColours](uint32_t f, const auto& draw) RASTER_INLINE_LAMBDA {
        draw(vertex(faces[f].a), vertex(faces[f].b), vertex(faces[f].c), flatPixel(faceColours[f]));
    };
    drawTrianglesOnPath<FlatWalk>(t, first, end, face);
}

void fillFlatRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b, uint32_t colour) {
    drawRowOnPath<FlatWalk>(t, path, y, a, b, flatPixel(colour));
}
