// The shaded render modes through the frame pipeline: which map texel a face
// or vertex gets, and the same frame from the four-wide and one-wide spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "maps/lights.h"
#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "raster/screen.h"
#include "raster/span_simd.h"

#include "screen_buffers.h"

namespace {

struct Screen : ScreenBuffers {
    Screen(int w, int h) : ScreenBuffers(w, h) { resetViewState(screen.viewHeight); }
};

void buildStartMaps() {
    lightSet = startLightSet;
    normaliseLights();
    buildEnvironmentMap();
    buildLightMap();
}

// One triangle facing the viewer, every vertex normal (0, 0, -1).
void facingTriangle() {
    meshStore.vertexCount = 3;
    meshStore.faceCount = 1;
    meshStore.vertices[0] = {-1, -1, 0};
    meshStore.vertices[1] = {1, -1, 0};
    meshStore.vertices[2] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) meshStore.vertexNormals[i] = {0, 0, -1};
    meshStore.faces[0] = {0, 1, 2};
}

}  // namespace

// The normal (0, 0, -1) selects row 255, column 255 of the LightMap (modes 1
// and 2) or of the EnvironmentMap (mode 3).
TEST(ShadedModes, AFaceTowardsTheViewerTakesTexel255_255) {
    buildStartMaps();
    const uint32_t light = LightMap[255 * 512 + 255], environment = EnvironmentMap[255 * 512 + 255];
    struct Case {
        RenderMode mode;
        uint32_t expected;
    };
    for (Case c : {Case{RenderMode::flat, light | 0xFF000000u}, Case{RenderMode::gouraud, light | 0xFF000000u},
                   Case{RenderMode::environmentMapping, environment}}) {
        Screen s(200, 300);
        facingTriangle();
        viewState.renderMode = c.mode;
        viewState.viewScale = 50.0f;
        renderFrame(viewState);
        EXPECT_EQ(s.pixel(100, 150), c.expected) << "mode " << int(c.mode);
        EXPECT_EQ(s.depth[150 * 200 + 100], 1000 * 256) << "mode " << int(c.mode);
        EXPECT_EQ(s.pixel(100, 90), 0u) << "mode " << int(c.mode);   // above the top edge at y = 100
    }
}

// The whole heart object in every shaded mode and a few poses: the SSE2 spans
// and the scalar spans give the same frame and depth buffer word for word.
TEST(ShadedModes, FourWideAndOneWideSpansDrawTheSameFrame) {
    buildStartMaps();
    const SpanPath saved = spanPath;
    for (RenderMode mode : {RenderMode::flat, RenderMode::gouraud, RenderMode::environmentMapping}) {
        for (uint32_t angle : {0u, 37u, 101u, 200u}) {
            std::vector<uint32_t> frames[2];
            std::vector<int32_t> depths[2];
            for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
                Screen s(331, 357);
                loadHeartObject();
                prepareMesh();
                viewState.renderMode = mode;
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
