// The bump and combined render modes (4, 6, 7, 8) as the frame pipeline
// dispatches them: which maps each face reaches, at which coordinates, and
// the same frame from the four-wide and one-wide spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "maps/lights.h"
#include "maps/random_source.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"
#include "pipeline/projection.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "raster/screen.h"
#include "raster/span_simd.h"

#include "screen_buffers.h"

namespace {

struct Scene : ScreenBuffers {
    Scene(int w, int h, RenderMode mode) : ScreenBuffers(w, h) {
        resetViewState(screen.viewHeight);
        viewState.renderMode = mode;
    }
};

void buildStartMaps() {
    lightSet = startLightSet;
    normaliseLights();
    buildEnvironmentMap();
    buildLightMap();
}

uint32_t times(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(multiplyBytes(Lane1{static_cast<int32_t>(a)}, Lane1{static_cast<int32_t>(b)}).v);
}
uint32_t at(const uint32_t* map, int u, int v) { return map[v * 512 + u]; }

}  // namespace

// One face towards the viewer (NormalCoord (255, 255) at every vertex) with
// TexCoord (10, 20) at every vertex, and a BumpMap whose neighbours of texel
// (10, 20) push the normal coordinate by (+3, -2).
TEST(CombinedModes, EachModeReadsItsMapsAtItsCoordinates) {
    buildStartMaps();
    for (uint32_t i = 0; i < mapTexelCount; ++i) TextureMap[i] = 0xA5000000u | (i * 0x9E3779B9u >> 8);
    std::fill(BumpMap, BumpMap + mapTexelCount, 90);
    const uint32_t centre = 20 * 512 + 10;
    BumpMap[centre - 1] = 93;    // left - right = 3
    BumpMap[centre + 512] = 92;  // upper - lower = -2
    buildBumpSlopes(BumpMap, BumpSlopeMap);
    const uint32_t pushed = at(EnvironmentMap, 258, 253), light = at(LightMap, 255, 255);
    const uint32_t texel = at(TextureMap, 10, 20), environment = at(EnvironmentMap, 255, 255);
    struct Case {
        RenderMode mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {RenderMode::bumpMapping, pushed},
        {RenderMode::gouraudTexture, times(texel, light & 0x00FFFFFFu) | 0xFF000000u},
        {RenderMode::doubleTexture, times(texel, environment)},
        {RenderMode::bumpTexture, times(pushed, texel)},
    };
    for (const Case& c : cases) {
        Scene s(200, 300, c.mode);
        meshStore.vertexCount = 3;
        meshStore.faceCount = 1;
        meshStore.vertices[0] = {-1, -1, 0};
        meshStore.vertices[1] = {1, -1, 0};
        meshStore.vertices[2] = {0, 1, 0};
        for (int i = 0; i < 3; ++i) {
            meshStore.vertexNormals[i] = {0, 0, -1};
            meshStore.texCoords[i] = packMapCoord(10, 20);
        }
        meshStore.faces[0] = {0, 1, 2};
        viewState.viewScale = 50.0f;
        renderFrame(viewState);
        EXPECT_EQ(s.pixel(100, 150), c.expected) << "mode " << int(c.mode);
        EXPECT_EQ(s.depthAt(100, 150), 1000 * 256) << "mode " << int(c.mode);
        EXPECT_EQ(s.pixel(100, 90), 0u) << "mode " << int(c.mode);  // above the top edge at y = 100
    }
}

// The heart object with the start maps in a few poses: the four-wide and the
// one-wide spans draw the same frame and depth buffer, word for word.
TEST(CombinedModes, FourWideAndOneWideSpansDrawTheSameFrame) {
    buildStartMaps();
    const SpanPath saved = spanPath;
    for (RenderMode mode : {RenderMode::bumpMapping, RenderMode::gouraudTexture, RenderMode::doubleTexture,
                            RenderMode::bumpTexture}) {
        for (uint32_t angle : {0u, 37u, 101u, 200u}) {
            std::vector<uint32_t> frames[2];
            std::vector<int32_t> depths[2];
            for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
                Scene s(331, 357, mode);
                loadHeartObject();
                prepareMesh();
                generateTexCoords(viewState.texCoordKind);
                seedRandom(1234);
                buildBumpMap(viewState.bumpSource);
                buildStripeTexture();
                viewState.rotationAngles[0] = angle;
                viewState.rotationAngles[1] = angle / 2;
                spanPath = path;
                renderFrame(viewState);
                frames[path == SpanPath::simd] = s.frame;
                depths[path == SpanPath::simd] = s.depth;
            }
            EXPECT_EQ(frames[0], frames[1]) << "mode " << int(mode) << " angle " << angle;
            EXPECT_EQ(depths[0], depths[1]) << "mode " << int(mode) << " angle " << angle;
            EXPECT_GT(std::count_if(frames[0].begin(), frames[0].end(), [](uint32_t p) { return p != 0; }), 5000);
        }
    }
    spanPath = saved;
}
