#include "pipeline/render_frame.h"

#include <cstdint>
#include <cstring>

#include "maps/lights.h"
#include "maps/textures.h"
#include "maths/rotation.h"
#include "mesh/mesh_store.h"
#include "pipeline/projection.h"
#include "pipeline/render_modes.h"
#include "pipeline/selection_box.h"
#include "procedural/generators.h"
#include "raster/raster.h"
#include "raster/screen.h"
#include "raster/simple_line.h"
#include "raster/span_simd.h"

namespace {

// The depth clear: as fast as the memory takes it, 64 bytes per step.
void fillWords(uint32_t* words, uint32_t count, uint32_t value) {
    uint32_t i = 0;
#if KALVORIA_SIMD
    // Single words up to a 16-byte boundary, then four stores of four words a step.
    for (; i < count && (reinterpret_cast<uintptr_t>(words + i) & 15u); ++i) words[i] = value;
    const Lanes4 v = Lanes4::splat(static_cast<int32_t>(value));
    for (; i + 16 <= count; i += 16) {
        storeLanes(words + i, v);
        storeLanes(words + i + 4, v);
        storeLanes(words + i + 8, v);
        storeLanes(words + i + 12, v);
    }
#endif
    for (; i < count; ++i) words[i] = value;
}

// The group count and the first pixel of the row cleared after the groups.
struct FadeExtent {
    uint32_t groups;
    uint32_t width;
};

FadeExtent fadeExtent() {
    uint32_t w = screen.screenWidth;
    uint32_t rows = screen.viewHeight >= 4 ? screen.viewHeight - 4u : 0u;
    return {w * rows / 4, w};
}

// One pass over groups of four pixels in order, each taking the lane type's
// width at a time: a pixel reads the pixels four to its left (already faded)
// and right and one row above (already faded) and below, never one of its own
// group, so every width gives the same bits.
template <typename L> void fadeOnePass() {
    uint32_t* p = FrameBuffer;
    const FadeExtent e = fadeExtent();
    const uint32_t w = e.width;
    std::memset(p, 0, w * 4);
    for (uint32_t g = 0; g < e.groups; ++g)
        for (int k = 0; k < 4; k += L::width) {
            uint32_t* x = p + w + 4 * g + k;
            const L vertical = averageBytes(L::load(x + w), L::load(x - w));
            const L horizontal = averageBytes(L::load(x - 4), L::load(x + 4));
            storeLanes(x, decrementBytes(averageBytes(vertical, horizontal)));
        }
    std::memset(p + w + 4 * e.groups, 0, w * 4);
}

// The LightMap colour of a normal, looked up at its NormalCoord.
uint32_t lightMapColour(const Float3& n) { return mapTexelAt(LightMap, normalCoordOf(n)); }

// Modes 1 and 10: the LightMap texel of the face's mean vertex normal, top byte 0xFF.
uint32_t faceColour(const Face& face) {
    const Float3* vn = meshStore.viewNormals;
    const Float3 mean = {(vn[face.a].x + vn[face.b].x + vn[face.c].x) / 3.0f,
                         (vn[face.a].y + vn[face.b].y + vn[face.c].y) / 3.0f,
                         (vn[face.a].z + vn[face.b].z + vn[face.c].z) / 3.0f};
    return lightMapColour(mean) | 0xFF000000u;
}

// The rounded values of every vertex of this frame, worked out once per vertex
// rather than once for each face that uses it, and the flat modes' face
// colours; only the ones the current mode reads are filled.
struct FrameVertexValues {
    uint32_t points[maxMeshVertices];         // ScreenPoint
    int16_t depths[maxMeshVertices];          // z16
    uint32_t normalCoords[maxMeshVertices];   // NormalCoord
    uint32_t colours[maxMeshVertices];        // vertexColour, the LightMap texel at the NormalCoord
    uint32_t faceColours[maxMeshFaces];       // faceColour, for the flat modes
};
FrameVertexValues frameVertexValues;

void computeFrameVertexValues(RenderMode mode) {
    FrameVertexValues& fv = frameVertexValues;
    const uint32_t n = meshStore.vertexCount;
    const Float3* vv = meshStore.viewVertices;
    for (uint32_t i = 0; i < n; ++i) {
        fv.points[i] = screenPointOf(vv[i]);
        fv.depths[i] = z16Of(vv[i]);
    }
    const uint8_t needs = renderModeInfo(mode).needs;
    // A loop of its own, so that the faces' colours are worked out side by
    // side rather than each waiting in front of its triangle.
    if (needs & needsFaceColour)
        for (uint32_t f = 0; f < meshStore.faceCount; ++f) fv.faceColours[f] = faceColour(meshStore.faces[f]);
    if (!(needs & (needsNormalCoord | needsVertexColour))) return;
    const Float3* vn = meshStore.viewNormals;
    for (uint32_t i = 0; i < n; ++i) fv.normalCoords[i] = normalCoordOf(vn[i]);
    if (!(needs & needsVertexColour)) return;
    for (uint32_t i = 0; i < n; ++i) fv.colours[i] = mapTexelAt(LightMap, fv.normalCoords[i]);
}

// Mode 0: the face's vertices in order, stopping at the first one off the
// picture; row 0 and column 0 are never plotted.
void plotFaceVertices(const Face& face) {
    const uint16_t idx[3] = {face.a, face.b, face.c};
    for (uint16_t i : idx) {
        uint32_t sp = frameVertexValues.points[i];
        int32_t x = screenPointX(sp), y = screenPointY(sp);
        if (y <= 0 || y >= screen.viewHeight || x <= 0 || x >= screen.screenWidth) return;
        FrameBuffer[static_cast<uint32_t>(y) * screen.screenWidth + static_cast<uint32_t>(x)] = 0xFFFFFFFFu;
    }
}

// Mode 13: the edge a-b, skipped when any end is off the picture; an end on
// x = screenWidth or y = viewHeight is still drawn.
void drawFaceEdge(uint32_t pa, uint32_t pb) {
    int32_t xa = screenPointX(pa), ya = screenPointY(pa);
    int32_t xb = screenPointX(pb), yb = screenPointY(pb);
    if (xa < 0 || ya < 0 || xb < 0 || yb < 0) return;
    if (ya > screen.viewHeight || yb > screen.viewHeight) return;
    if (xa > screen.screenWidth || xb > screen.screenWidth) return;
    setLineTarget(FrameBuffer, screen.screenWidth, lineGreen);
    drawSimpleLine(xa, ya, xb, yb);
}

// Faces first .. end-1 through fill(faceIndex, a, b, c), each vertex made as
// the filler of the current mode takes it.
template <typename Make, typename Fill>
void forEachFace(uint32_t first, uint32_t end, Make&& make, Fill&& fill) {
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        fill(f, make(face.a), make(face.b), make(face.c));
    }
}

// A vertex's LightMap colour (its vertexColour) split into channels.
struct Channels {
    uint16_t blue, green, red;
};
Channels vertexChannels(uint16_t i) {
    const uint32_t colour = frameVertexValues.colours[i];
    return {static_cast<uint16_t>(colour & 0xFFu), static_cast<uint16_t>(colour >> 8 & 0xFFu),
            static_cast<uint16_t>(colour >> 16 & 0xFFu)};
}
uint32_t pointOf(uint16_t i) { return frameVertexValues.points[i]; }
int16_t depthOf(uint16_t i) { return frameVertexValues.depths[i]; }
uint32_t normalCoordAt(uint16_t i) { return frameVertexValues.normalCoords[i]; }
uint32_t texCoordAt(uint16_t i) { return meshStore.texCoords[i]; }
FaceMaps faceMaps() { return {EnvironmentMap, TextureMap, BumpSlopeMap}; }
const uint32_t* environmentMap() { return EnvironmentMap; }
const uint32_t* textureMap() { return TextureMap; }

void drawNodes(const RasterTarget&, uint32_t first, uint32_t end) {
    for (uint32_t f = first; f < end; ++f) plotFaceVertices(meshStore.faces[f]);
}

void drawFlat(const RasterTarget& t, uint32_t first, uint32_t end) {
    forEachFace(
        first, end, [](uint16_t i) { return FlatVertex{pointOf(i), depthOf(i)}; },
        [&t](uint32_t f, const FlatVertex& a, const FlatVertex& b, const FlatVertex& c) {
            fillFlatTriangle(t, a, b, c, frameVertexValues.faceColours[f]);
        });
}
void drawGouraud(const RasterTarget& t, uint32_t first, uint32_t end) {
    forEachFace(
        first, end,
        [](uint16_t i) {
            const Channels s = vertexChannels(i);
            return GouraudVertex{pointOf(i), depthOf(i), s.blue, s.green, s.red};
        },
        [&t](uint32_t, const GouraudVertex& a, const GouraudVertex& b, const GouraudVertex& c) {
            fillGouraudTriangle(t, a, b, c);
        });
}
template <uint32_t (*coordAt)(uint16_t), const uint32_t* map()>
void drawMapped(const RasterTarget& t, uint32_t first, uint32_t end) {
    forEachFace(
        first, end, [](uint16_t i) { return MappedVertex{pointOf(i), depthOf(i), coordAt(i)}; },
        [&t](uint32_t, const MappedVertex& a, const MappedVertex& b, const MappedVertex& c) {
            fillMappedTriangle(t, a, b, c, map());
        });
}
TwoMapVertex twoMapVertex(uint16_t i) { return {pointOf(i), depthOf(i), texCoordAt(i), normalCoordAt(i)}; }
void drawBump(const RasterTarget& t, uint32_t first, uint32_t end) {
    const FaceMaps maps = faceMaps();
    forEachFace(first, end, twoMapVertex,
                [&](uint32_t, const TwoMapVertex& a, const TwoMapVertex& b, const TwoMapVertex& c) {
                    fillBumpTriangle(t, a, b, c, maps);
                });
}
void drawGouraudTexture(const RasterTarget& t, uint32_t first, uint32_t end) {
    const FaceMaps maps = faceMaps();
    forEachFace(
        first, end,
        [](uint16_t i) {
            const Channels s = vertexChannels(i);
            return GouraudTextureVertex{pointOf(i), depthOf(i), s.blue, s.green, s.red, texCoordAt(i)};
        },
        [&](uint32_t, const GouraudTextureVertex& a, const GouraudTextureVertex& b, const GouraudTextureVertex& c) {
            fillGouraudTextureTriangle(t, a, b, c, maps);
        });
}
void drawDoubleTexture(const RasterTarget& t, uint32_t first, uint32_t end) {
    const FaceMaps maps = faceMaps();
    forEachFace(first, end, twoMapVertex,
                [&](uint32_t, const TwoMapVertex& a, const TwoMapVertex& b, const TwoMapVertex& c) {
                    fillDoubleTextureTriangle(t, a, b, c, maps);
                });
}
// The texture coordinates twice: once for the BumpMap, once for the TextureMap.
void drawBumpTexture(const RasterTarget& t, uint32_t first, uint32_t end) {
    const FaceMaps maps = faceMaps();
    forEachFace(
        first, end,
        [](uint16_t i) { return BumpTextureVertex{pointOf(i), depthOf(i), texCoordAt(i), normalCoordAt(i), texCoordAt(i)}; },
        [&](uint32_t, const BumpTextureVertex& a, const BumpTextureVertex& b, const BumpTextureVertex& c) {
            fillBumpTextureTriangle(t, a, b, c, maps);
        });
}
// The depth buffer holds floats in this mode: the projected z, not rounded.
void drawFloatDepthFlat(const RasterTarget& t, uint32_t first, uint32_t end) {
    forEachFace(
        first, end, [](uint16_t i) { return FloatDepthVertex{pointOf(i), meshStore.viewVertices[i].z}; },
        [&t](uint32_t f, const FloatDepthVertex& a, const FloatDepthVertex& b, const FloatDepthVertex& c) {
            fillFlatTriangleFloatDepth(t, a, b, c, frameVertexValues.faceColours[f]);
        });
}

// The line modes draw the edge a-b, handing over end b first. The ends: x
// before y, then z16 and the vertex's LightMap colour or its map coordinate.
GouraudLineEnd gouraudLineEnd(uint16_t i) {
    const Channels s = vertexChannels(i);
    const uint32_t p = pointOf(i);
    return {screenPointX(p), screenPointY(p), depthOf(i), s.red, s.green, s.blue};
}
void drawGouraudLines(const RasterTarget& t, uint32_t first, uint32_t end) {
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        drawGouraudLine(t, gouraudLineEnd(face.b), gouraudLineEnd(face.a));
    }
}
template <uint32_t (*coordAt)(uint16_t), const uint32_t* map()>
void drawTexturedLines(const RasterTarget& t, uint32_t first, uint32_t end) {
    auto lineEnd = [](uint16_t i) {
        const uint32_t p = pointOf(i), coord = coordAt(i);
        return TexturedLineEnd{screenPointX(p), screenPointY(p), depthOf(i), mapCoordU(coord), mapCoordV(coord)};
    };
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        drawTexturedLine(t, lineEnd(face.b), lineEnd(face.a), map());
    }
}
void drawSimpleLines(const RasterTarget&, uint32_t first, uint32_t end) {
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        drawFaceEdge(pointOf(face.a), pointOf(face.b));
    }
}

}  // namespace

const RenderModeInfo renderModes[renderModeCount] = {
    {"Nodes of object                     ", 0, DepthKind::none, drawNodes},
    {"Flat Shading                        ", needsFaceColour, DepthKind::integer, drawFlat},
    {"Gouraud Shading                     ", needsVertexColour, DepthKind::integer, drawGouraud},
    {"Spherical Environment Mapping       ", needsNormalCoord, DepthKind::integer,
     drawMapped<normalCoordAt, environmentMap>},
    {"Bump Mapping                        ", needsNormalCoord | needsTexCoord, DepthKind::integer, drawBump},
    {"Texture Maping                      ", needsTexCoord, DepthKind::integer, drawMapped<texCoordAt, textureMap>},
    {"Gouraud Shading and Texture Mapping ", needsVertexColour | needsTexCoord, DepthKind::integer,
     drawGouraudTexture},
    {"Double Texture Mapping              ", needsNormalCoord | needsTexCoord, DepthKind::integer, drawDoubleTexture},
    {"Bump and Texture Mapping Pararell   ", needsNormalCoord | needsTexCoord, DepthKind::integer, drawBumpTexture},
    {"Gouraud Shaded Line                 ", needsVertexColour, DepthKind::integer, drawGouraudLines},
    {"Flat Shading with Float zBuffer     ", needsFaceColour, DepthKind::floating, drawFloatDepthFlat},
    {"Textured Line - Env. Mapping        ", needsNormalCoord, DepthKind::integer,
     drawTexturedLines<normalCoordAt, environmentMap>},
    {"Textured Line                       ", needsTexCoord, DepthKind::integer,
     drawTexturedLines<texCoordAt, textureMap>},
    {"Simple line without z coord. interp.", 0, DepthKind::none, drawSimpleLines},
};

void fadeTrailsScalar(int passes) {
    for (int i = 0; i < passes; ++i) fadeOnePass<Lane1>();
}

void fadeTrails(int passes) {
#if KALVORIA_SIMD
    for (int i = 0; i < passes; ++i) fadeOnePass<Lanes4>();
#else
    fadeTrailsScalar(passes);
#endif
}

void renderFrame(const FrameView& view) {
    const uint32_t shownWords = static_cast<uint32_t>(screen.screenWidth) * screen.viewHeight;
    if (!view.trailsEnabled)
        std::memset(FrameBuffer, 0, shownWords * 4);
    else
        fadeTrails(1);
    fillWords(reinterpret_cast<uint32_t*>(DepthBuffer), shownWords,
              renderModeInfo(view.renderMode).depth == DepthKind::floating ? floatDepthClear : integerDepthClear);

    const Matrix3 rotation = buildRotationMatrix(view.rotationAngles);
    transformPoints(rotation, meshStore.vertexNormals, meshStore.viewNormals, meshStore.vertexCount);
    const Float3 offset = {static_cast<float>(screen.centreX), static_cast<float>(screen.centreY), depthOffset};
    transformAndShiftPoints(scaleMatrix(rotation, view.viewScale), meshStore.vertices, meshStore.viewVertices,
                            meshStore.vertexCount, offset);
    computeFrameVertexValues(view.renderMode);

    const RasterTarget whole = wholeTarget(FrameBuffer, DepthBuffer, screen.screenWidth, screen.viewHeight);
    renderModeInfo(view.renderMode).drawFaces(whole, 0, meshStore.faceCount);

    if (isProceduralSource(view.objectSource)) selectionBox(view.objectSource, view.selectedProfile);
}

void renderFrameWithLanes(const FrameView& view, SpanPath lanes) {
    const SpanPath kept = spanPath;
    spanPath = lanes;
    renderFrame(view);
    spanPath = kept;
}
