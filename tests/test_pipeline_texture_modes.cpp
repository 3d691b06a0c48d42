// The texture and line modes as the frame pipeline dispatches them: which
// rasteriser each face reaches, with which map, coordinates and depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "maps/lights.h"
#include "maps/textures.h"
#include "mesh/mesh_store.h"
#include "pipeline/projection.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "raster/screen.h"

#include "screen_buffers.h"

namespace {

constexpr int width = 500, height = 500;   // centre (250, 250), viewHeight 400

// A 500 x 500 screen, the view unturned at scale 1: model (x, y, z) lands on
// pixel (250 + x, 250 + y) at depth 1000 + z.
struct ModeScene : ScreenBuffers {
    explicit ModeScene(RenderMode mode) : ScreenBuffers(width, height) {
        resetViewState(screen.viewHeight);
        viewState.viewScale = 1.0f;
        viewState.renderMode = mode;
        // Every texel names its own index, top byte included.
        for (uint32_t i = 0; i < mapTexelCount; ++i) TextureMap[i] = 0xA5000000u | i;
    }
    size_t drawn() const { return size_t(std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return p; })); }
};

struct Vertex {
    Float3 p;
    int16_t u, v;
};

void setMesh(std::initializer_list<Vertex> vertices, std::initializer_list<Face> faces) {
    meshStore.vertexCount = 0;
    for (const Vertex& v : vertices) {
        meshStore.vertexNormals[meshStore.vertexCount] = {0, 0, -1};   // NormalCoord (255, 255)
        meshStore.texCoords[meshStore.vertexCount] = packMapCoord(v.u, v.v);
        meshStore.vertices[meshStore.vertexCount++] = v.p;
    }
    meshStore.faceCount = 0;
    for (Face f : faces) meshStore.faces[meshStore.faceCount++] = f;
}

}  // namespace

TEST(TextureModes, Mode5MapsTheTextureAtTheTexCoords) {
    ModeScene s(RenderMode::textureMapping);
    setMesh({{{0, 0, 0}, 0, 0}, {{8, 0, 0}, 8, 0}, {{0, 8, 0}, 0, 8}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(s.drawn(), 36u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8 - y; ++x) EXPECT_EQ(s.pixel(250 + x, 250 + y), TextureMap[y * 512 + x]) << x << "," << y;
    EXPECT_EQ(s.depthAt(250, 250), 1000 * 256);
}

TEST(TextureModes, Mode12DrawsEdgeABWithTheTexture) {
    ModeScene s(RenderMode::textureLine);
    setMesh({{{0, 0, 0}, 0, 5}, {{10, 0, 0}, 10, 5}, {{0, 9, 0}, 0, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(s.drawn(), 10u);   // a to b only, its far end not drawn
    for (int k = 0; k < 10; ++k) EXPECT_EQ(s.pixel(250 + k, 250), 0xA5000000u | (5 * 512 + k)) << k;
    EXPECT_EQ(s.depthAt(250, 250), 1000 * 256);
}

TEST(TextureModes, Mode11DrawsEdgeABWithTheEnvironmentAtTheNormals) {
    ModeScene s(RenderMode::environmentLine);
    const uint32_t kept = EnvironmentMap[255 * 512 + 255];
    EnvironmentMap[255 * 512 + 255] = 0xFF123456u;
    setMesh({{{0, 0, 0}, 0, 0}, {{0, 6, 0}, 0, 0}, {{9, 0, 0}, 0, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(s.drawn(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(s.pixel(250, 250 + k), 0xFF123456u) << k;
    EnvironmentMap[255 * 512 + 255] = kept;
}

TEST(TextureModes, Mode9DrawsEdgeABInTheLightMapColoursOfItsEnds) {
    ModeScene s(RenderMode::gouraudLine);
    const uint32_t kept = LightMap[255 * 512 + 255];
    LightMap[255 * 512 + 255] = 0xAB405060u;
    setMesh({{{0, 0, 0}, 0, 0}, {{4, 4, 0}, 0, 0}, {{9, 0, 0}, 0, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(s.drawn(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.pixel(250 + k, 250 + k), 0x00405060u) << k;
    LightMap[255 * 512 + 255] = kept;
}

TEST(TextureModes, Mode10KeepsFloatDepthsAndDrawsNothingBeyond6000Point1) {
    ModeScene s(RenderMode::floatDepthFlat);
    const uint32_t kept = LightMap[255 * 512 + 255];
    LightMap[255 * 512 + 255] = 0x00405060u;
    // Depth 1000.25 is kept as a float; a face at 6000.5 is behind the cleared depth.
    setMesh({{{0, 0, 0.25f}, 0, 0}, {{10, 0, 0.25f}, 0, 0}, {{0, 10, 0.25f}, 0, 0},
             {{20, 0, 5000.5f}, 0, 0}, {{30, 0, 5000.5f}, 0, 0}, {{20, 10, 5000.5f}, 0, 0}},
            {{0, 1, 2}, {3, 4, 5}});
    renderFrame(viewState);
    EXPECT_EQ(s.drawn(), 55u);
    EXPECT_EQ(s.pixel(250, 250), 0xFF405060u);
    float z;
    std::memcpy(&z, &s.depth[250 * width + 250], sizeof z);
    EXPECT_EQ(z, 1000.25f);
    LightMap[255 * 512 + 255] = kept;
}
