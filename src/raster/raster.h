// The rasterisers' interface: one draw function per kind of face or line, each
// taking a target, the three vertex records (position, depth, attributes) in
// face order a, b, c, and then what the face shares (its colour or its maps).
//
// A target is the two buffers with their geometry and the band of rows a call
// may write: drawing with rows [rowBegin, rowEnd) writes exactly the words of
// those rows that the same call with [0, viewHeight) writes, and no others.
// So a frame may be drawn band by band, each band by whoever owns it.
//
// Pixels are 0xAARRGGBB; depth words are 24.8 integers (smaller is nearer), or
// floats for fillFlatTriangleFloatDepth. Pixel (x, y) of either buffer is
// element y * width + x. The rules the fillers share: raster_rules.h.
#pragma once
#include <cstdint>

#include "raster/packed_coords.h"
#include "raster/span_simd.h"

struct RasterTarget {
    uint32_t* frame;
    int32_t* depth;
    int32_t width;                // pixels a row, the row stride of both buffers
    int32_t viewHeight;           // rows 0 .. viewHeight-1 may be drawn
    int32_t rowBegin, rowEnd;     // the band drawn by a call: rows rowBegin .. rowEnd-1
};
// The whole view of a width x viewHeight pair of buffers.
inline RasterTarget wholeTarget(uint32_t* frame, int32_t* depth, int32_t width, int32_t viewHeight) {
    return {frame, depth, width, viewHeight, 0, viewHeight};
}

// ---- vertex records ----

struct FlatVertex {
    ScreenPoint position;
    int16_t z;
};
struct FloatDepthVertex {
    ScreenPoint position;
    float z;   // the projected depth, not rounded
};
struct GouraudVertex {
    ScreenPoint position;
    int16_t z;
    uint16_t blue, green, red;   // 0..255, the vertex colour's channels
};
// A vertex colour, 0x00RRGGBB (its top byte ignored), as the channels the
// Gouraud records take.
struct ColourChannels {
    uint16_t blue, green, red;
};
inline ColourChannels colourChannels(uint32_t colour) {
    return {static_cast<uint16_t>(colour & 0xFFu), static_cast<uint16_t>(colour >> 8 & 0xFFu),
            static_cast<uint16_t>(colour >> 16 & 0xFFu)};
}
// NormalCoord and TexCoord share one layout: u in the low 16 bits, v in the high 16 bits.
struct MappedVertex {
    ScreenPoint position;
    int16_t z;
    uint32_t coord;   // NormalCoord (environment mapping) or TexCoord (texture mapping)
};
// Bump mapping (texCoord addresses the BumpMap) and double texturing (the TextureMap).
struct TwoMapVertex {
    ScreenPoint position;
    int16_t z;
    uint32_t texCoord, normalCoord;
};
struct BumpTextureVertex {
    ScreenPoint position;
    int16_t z;
    uint32_t bumpCoord, normalCoord, texCoord;
};
struct GouraudTextureVertex {
    ScreenPoint position;
    int16_t z;
    uint16_t blue, green, red;
    uint32_t texCoord;
};

// The 512 x 512 maps a face reads. The BumpMap is read through its slope
// map (buildBumpSlopes, raster_rules.h), built whenever the heights change,
// and the bump look-up reads the EnvironmentMap through its framed copy
// (buildFramedMap), built with it.
struct FaceMaps {
    const uint32_t* environment;
    const uint32_t* texture;
    const uint32_t* bumpSlopes;
    const uint32_t* framedEnvironment;   // the framed copy's origin (framedOrigin)
};

// ---- triangles ----

// Writes colour | 0xFF000000.
void fillFlatTriangle(const RasterTarget& t, const FlatVertex& a, const FlatVertex& b, const FlatVertex& c,
                      uint32_t colour);
// The depth buffer holds floats; writes colour | 0xFF000000.
void fillFlatTriangleFloatDepth(const RasterTarget& t, const FloatDepthVertex& a, const FloatDepthVertex& b,
                                const FloatDepthVertex& c, uint32_t colour);
// 0xFF000000 | R << 16 | G << 8 | B of the interpolated channels.
void fillGouraudTriangle(const RasterTarget& t, const GouraudVertex& a, const GouraudVertex& b,
                         const GouraudVertex& c);
// The map's texel, copied whole; a face with a coordinate outside 0..511 is not drawn.
void fillMappedTriangle(const RasterTarget& t, const MappedVertex& a, const MappedVertex& b, const MappedVertex& c,
                        const uint32_t* map);
// The EnvironmentMap texel pushed by the BumpMap's slope (black off the map).
void fillBumpTriangle(const RasterTarget& t, const TwoMapVertex& a, const TwoMapVertex& b, const TwoMapVertex& c,
                      const FaceMaps& maps);
// The bump-mapped texel times the TextureMap texel, byte by byte.
void fillBumpTextureTriangle(const RasterTarget& t, const BumpTextureVertex& a, const BumpTextureVertex& b,
                             const BumpTextureVertex& c, const FaceMaps& maps);
// The TextureMap texel times the EnvironmentMap texel, byte by byte.
void fillDoubleTextureTriangle(const RasterTarget& t, const TwoMapVertex& a, const TwoMapVertex& b,
                               const TwoMapVertex& c, const FaceMaps& maps);
// The TextureMap texel times the interpolated colour, byte by byte.
void fillGouraudTextureTriangle(const RasterTarget& t, const GouraudTextureVertex& a, const GouraudTextureVertex& b,
                                const GouraudTextureVertex& c, const FaceMaps& maps);

// ---- runs of faces ----
//
// Faces first .. end-1 of a mesh, drawn in order as the draw functions above
// draw them one at a time: vertex k of face f is vertex faces[f].k (a, b, c),
// whose record is made of element i of each array its filler reads.
struct Face;   // mesh/mesh_store.h: the indices of a face's three vertices
struct VertexArrays {
    const ScreenPoint* points;
    const int16_t* depths;
    const uint32_t* colours;        // vertex colours (0x00RRGGBB), split by colourChannels
    const uint32_t* normalCoords;   // NormalCoord
    const uint32_t* texCoords;      // TexCoord
};
// Face f in faceColours[f].
void fillFlatTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first, uint32_t end,
                       const uint32_t* faceColours);
void fillGouraudTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                          uint32_t end);
// MappedVertex's coord from `coords`: v.normalCoords or v.texCoords.
void fillMappedTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                         uint32_t end, const uint32_t* coords, const uint32_t* map);
void fillGouraudTextureTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                                 uint32_t end, const FaceMaps& maps);
void fillDoubleTextureTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                                uint32_t end, const FaceMaps& maps);
void fillBumpTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first, uint32_t end,
                       const FaceMaps& maps);
// The texture coordinates serve as both the BumpMap's and the TextureMap's.
void fillBumpTextureTriangles(const RasterTarget& t, const VertexArrays& v, const Face* faces, uint32_t first,
                              uint32_t end, const FaceMaps& maps);

// ---- one row, for tests and benchmarks ----

// A row end as the walk hands it over: the column and the filler's values in
// 24.8, in the order of its walk (depth first, then the attributes in the
// order of its vertex record; Gouraud channels as whole units), or the float depth.
struct RowEnd {
    int32_t x;
    int32_t q[8];
    float z;
};
// Draws row y from end A to end B through `path`'s lanes, as the filler's walk would.
void fillFlatRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b, uint32_t colour);
void fillFloatDepthRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                       uint32_t colour);
void fillGouraudRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b);
void fillMappedRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                   const uint32_t* map);
void fillBumpRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                 const FaceMaps& maps);
void fillBumpTextureRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                        const FaceMaps& maps);
void fillDoubleTextureRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                          const FaceMaps& maps);
void fillGouraudTextureRow(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                           const FaceMaps& maps);

// ---- depth-tested lines ----

struct GouraudLineEnd {
    int16_t x, y, z;
    uint16_t red, green, blue;   // 0..255, the vertex colour's channels
};
struct TexturedLineEnd {
    int16_t x, y, z;
    int16_t u, v;   // map column and row in texels
};
static_assert(sizeof(GouraudLineEnd) == 12 && sizeof(TexturedLineEnd) == 10);

// The line from end B to end A (the same pixels either way), dropped whole if
// an end lies off the view; the far end is not drawn. Writes 0x00RRGGBB.
void drawGouraudLine(const RasterTarget& t, const GouraudLineEnd& endB, const GouraudLineEnd& endA);
// Writes the map texel, its index reduced modulo 512 * 512.
void drawTexturedLine(const RasterTarget& t, const TexturedLineEnd& endB, const TexturedLineEnd& endA,
                      const uint32_t* map);
