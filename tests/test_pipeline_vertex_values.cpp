// Every render mode hands each vertex its own values, in the order its
// rasteriser takes them. Two faces of three vertices whose positions, depths,
// normals and texture coordinates all differ are drawn through renderFrame,
// and again by calling each mode's rasteriser directly with the values worked
// out here by hand: the unturned view at scale 1 puts model (x, y, z) on
// pixel (250 + x, 250 + y) at depth 1000 + z.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "maps/lights.h"
#include "maps/textures.h"
#include "mesh/mesh_store.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "raster_calls.h"
#include "raster/screen.h"

#include "screen_buffers.h"

namespace {

constexpr int width = 500, height = 500;   // viewHeight 400

struct Expected {
    int16_t x, y, z;         // ScreenPoint and z16
    int16_t nu, nv;          // NormalCoord
    int16_t tu, tv;          // TexCoord
};
// (0, 0, 5) with normal (0, 0, -1); (40, 3, 9) with (0.6, 0, -0.8); (7, 35, 2) with (0, -0.6, -0.8).
constexpr Expected vertex[3] = {{250, 250, 1005, 255, 255, 10, 20},
                                {290, 253, 1009, 408, 255, 300, 40},
                                {257, 285, 1002, 255, 102, 50, 400}};
// The mean normal (0.2, -0.2, ...) of every face: NormalCoord (306, 204).
constexpr int16_t faceU = 306, faceV = 204;
constexpr Face faces[] = {{0, 1, 2}, {2, 0, 1}};   // lines a-b: shallow, then steep

void setScene() {
    const Float3 positions[3] = {{0, 0, 5}, {40, 3, 9}, {7, 35, 2}};
    const Float3 normals[3] = {{0, 0, -1}, {0.6f, 0, -0.8f}, {0, -0.6f, -0.8f}};
    meshStore.vertexCount = 3;
    for (int i = 0; i < 3; ++i) {
        meshStore.vertices[i] = positions[i];
        meshStore.vertexNormals[i] = normals[i];
        meshStore.texCoords[i] = packMapCoord(vertex[i].tu, vertex[i].tv);
    }
    meshStore.faceCount = 2;
    meshStore.faces[0] = faces[0];
    meshStore.faces[1] = faces[1];
}

void buildMaps() {
    lightSet = startLightSet;
    normaliseLights();
    buildEnvironmentMap();
    buildLightMap();
    std::mt19937 rng(8);
    for (uint32_t& t : TextureMap) t = static_cast<uint32_t>(rng());
    for (uint8_t& h : BumpMap) h = static_cast<uint8_t>(100 + rng() % 8);
    buildBumpSlopes(BumpMap, BumpSlopeMap);
}

ScreenPoint point(int i) { return packScreenPoint(vertex[i].x, vertex[i].y); }
uint32_t normalCoord(int i) { return packMapCoord(vertex[i].nu, vertex[i].nv); }
uint32_t texCoord(int i) { return packMapCoord(vertex[i].tu, vertex[i].tv); }
uint32_t vertexColour(int i) { return LightMap[vertex[i].nv * 512 + vertex[i].nu]; }
uint32_t faceColour() { return LightMap[faceV * 512 + faceU] | 0xFF000000u; }
GouraudVertexShade shade(int i) {
    const uint32_t c = vertexColour(i);
    return {static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF), static_cast<uint16_t>(c >> 16 & 0xFF),
            vertex[i].z};
}
GouraudLineEnd gouraudEnd(int i) {
    const uint32_t c = vertexColour(i);
    return {vertex[i].x, vertex[i].y, vertex[i].z, static_cast<uint16_t>(c >> 16 & 0xFF),
            static_cast<uint16_t>(c >> 8 & 0xFF), static_cast<uint16_t>(c & 0xFF)};
}
TexturedLineEnd texturedEnd(int i, uint32_t coord) {
    return {vertex[i].x, vertex[i].y, vertex[i].z, mapCoordU(coord), mapCoordV(coord)};
}

// One face of `mode` drawn by its rasteriser with the hand-made values.
void drawDirectly(RenderMode mode, uint32_t* frame, int32_t* depth, int a, int b, int c) {
    const int16_t za = vertex[a].z, zb = vertex[b].z, zc = vertex[c].z;
    switch (mode) {
        case RenderMode::flat: fillFlatTriangle(frame, depth, point(a), point(b), point(c), za, zb, zc, faceColour()); break;
        case RenderMode::gouraud: fillGouraudTriangle(frame, depth, point(a), point(b), point(c), shade(a), shade(b), shade(c)); break;
        case RenderMode::environmentMapping:
            fillMappedTriangle(frame, EnvironmentMap, depth, point(a), point(b), point(c), normalCoord(a),
                               normalCoord(b), normalCoord(c), za, zb, zc);
            break;
        case RenderMode::bumpMapping:
            fillBumpTriangle(frame, EnvironmentMap, BumpMap, point(a), point(b), point(c), texCoord(a), texCoord(b),
                             texCoord(c), normalCoord(a), normalCoord(b), normalCoord(c), za, zb, zc, depth);
            break;
        case RenderMode::textureMapping:
            fillMappedTriangle(frame, TextureMap, depth, point(a), point(b), point(c), texCoord(a), texCoord(b),
                               texCoord(c), za, zb, zc);
            break;
        case RenderMode::gouraudTexture:
            fillGouraudTextureTriangle(frame, depth, TextureMap, point(a), point(b), point(c), shade(a), shade(b),
                                       shade(c), texCoord(a), texCoord(b), texCoord(c));
            break;
        case RenderMode::doubleTexture:
            fillDoubleTextureTriangle(frame, EnvironmentMap, TextureMap, point(a), point(b), point(c), texCoord(a),
                                      texCoord(b), texCoord(c), normalCoord(a), normalCoord(b), normalCoord(c), za,
                                      zb, zc, depth);
            break;
        case RenderMode::bumpTexture:
            fillBumpTextureTriangle(frame, EnvironmentMap, BumpMap, point(a), point(b), point(c), texCoord(a),
                                    texCoord(b), texCoord(c), normalCoord(a), normalCoord(b), normalCoord(c), za, zb,
                                    zc, depth, TextureMap, texCoord(a), texCoord(b), texCoord(c));
            break;
        case RenderMode::gouraudLine: drawGouraudLine(frame, depth, gouraudEnd(b), gouraudEnd(a)); break;
        case RenderMode::floatDepthFlat:
            fillFlatTriangleFloatDepth(frame, reinterpret_cast<float*>(depth), point(a), point(b), point(c), za, zb,
                                       zc, faceColour());
            break;
        case RenderMode::environmentLine:
            drawTexturedLine(frame, depth, EnvironmentMap, texturedEnd(b, normalCoord(b)),
                             texturedEnd(a, normalCoord(a)));
            break;
        case RenderMode::textureLine:
            drawTexturedLine(frame, depth, TextureMap, texturedEnd(b, texCoord(b)), texturedEnd(a, texCoord(a)));
            break;
        default:
            break;
    }
}

}  // namespace

TEST(VertexValues, EveryModeHandsEachVertexItsOwnValues) {
    buildMaps();
    // Every mode that hands a face to a rasteriser.
    for (int m = static_cast<int>(RenderMode::flat); m <= static_cast<int>(RenderMode::textureLine); ++m) {
        const RenderMode mode = static_cast<RenderMode>(m);
        std::vector<uint32_t> frame, expectedFrame(size_t(width) * height);
        std::vector<int32_t> depth, expectedDepth(expectedFrame.size());
        {
            ScreenBuffers drawn(width, height);
            resetViewState(screen.viewHeight);
            viewState.viewScale = 1.0f;
            viewState.renderMode = mode;
            setScene();
            renderFrame(viewState);
            frame = drawn.frame;
            depth = drawn.depth;
        }

        const uint32_t clear = renderModeInfo(mode).depth == DepthKind::floating ? floatDepthClear : integerDepthClear;
        std::fill(expectedDepth.begin(), expectedDepth.begin() + width * screen.viewHeight,
                  static_cast<int32_t>(clear));
        for (const Face& f : faces) drawDirectly(mode, expectedFrame.data(), expectedDepth.data(), f.a, f.b, f.c);

        EXPECT_GT(std::count_if(expectedFrame.begin(), expectedFrame.end(), [](uint32_t p) { return p != 0; }), 20)
            << "mode " << m;
        EXPECT_TRUE(frame == expectedFrame) << "mode " << m;
        EXPECT_TRUE(depth == expectedDepth) << "mode " << m;
    }
}
