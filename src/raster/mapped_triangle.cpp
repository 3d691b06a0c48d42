// The mapped triangle: depth and the map coordinates u, v walked linearly;
// the pixel is the map's texel under them, copied whole. A face with a vertex
// coordinate outside 0..511 is not drawn.
#include "raster/triangle_walk.h"

namespace {

// depth, u, v; each row runs as soon as it is cut.
using MappedWalk = Walk<3, SlopeRules{}, false, 0, false>;

auto mappedPixel(const uint32_t* map) {
    return readingMaps([map]<typename L>(const L* q) RASTER_INLINE_LAMBDA { return gather(map, texelIndex(q[1], q[2])); });
}

RASTER_INLINE WalkVertex<MappedWalk> mappedVertex(const MappedVertex& v) {
    return walkVertex<MappedWalk>(v.position, {v.z, mapCoordU(v.coord), mapCoordV(v.coord)});
}

// Draws the face through draw(a, b, c, pixel) if its coordinates lie on the
// map. The test is order-independent, so it comes before the sort; all
// three at once.
template <typename Draw>
RASTER_INLINE void mappedFace(const MappedVertex& a, const MappedVertex& b, const MappedVertex& c, const uint32_t* map,
                              const Draw& draw) {
    if (!insideMap(a.coord | b.coord | c.coord)) return;
    draw(mappedVertex(a), mappedVertex(b), mappedVertex(c), mappedPixel(map));
}

}  // namespace

void fillMappedTriangle(const RasterTarget& t, const MappedVertex& a, const MappedVertex& b, const MappedVertex& c,
                        const uint32_t* map) {
    drawTrianglesOnPath<MappedWalk>(t, 0, 1, [&](uint32_t, const auto& draw) RASTER_INLINE_LAMBDA {
        mappedFace(a, b, c, map, draw);
    });
}

void fillMappedTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                         uint32_t end, const uint32_t* coords, const uint32_t* map) {
    auto vertex = [v, coords](uint16_t i) RASTER_INLINE_LAMBDA {
        return MappedVertex{v.points[i], v.depths[i], coords[i]};
    };
    auto face = [vertex, faces, map](uint32_t f, const auto& draw) RASTER_INLINE_LAMBDA {
        mappedFace(vertex(faces[f].a), vertex(faces[f].b), vertex(faces[f].c), map, draw);
    };
    drawTrianglesOnPath<MappedWalk>(t, first, end, face);
}

void fillMappedRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                   const uint32_t* map) {
    drawRowOnPath<MappedWalk>(t, path, y, a, b, mappedPixel(map));
}
