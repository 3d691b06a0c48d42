#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mesh/mesh_store.h"
#include "pipeline/render_frame.h"
#include "pipeline/selection_box.h"
#include "shell/view_state.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"
#include "raster/simple_line.h"

#include "screen_buffers.h"

namespace {

constexpr int width = 64, height = 110;   // viewHeight 10; limits (1, 1) to (61, 107)

struct Corners {
    int x0, y0, x1, y1;
};

// The box as it must look: top and bottom rows x0..x1-1 (the simple line
// leaves a horizontal line's right end out, or draws one pixel when x0 = x1),
// and three-pixel-wide sides from x0 and from x1, rows y0..y1.
std::vector<uint32_t> expectedBox(Corners c) {
    std::vector<uint32_t> image(width * height, 0);
    auto put = [&](int x, int y) { image[y * width + x] = lineGreen; };
    for (int y : {c.y0, c.y1}) {
        if (c.x0 == c.x1) put(c.x0, y);
        for (int x = c.x0; x < c.x1; ++x) put(x, y);
    }
    for (int y = std::min(c.y0, c.y1); y <= std::max(c.y0, c.y1); ++y)
        for (int dx = 0; dx < 3; ++dx) {
            put(c.x0 + dx, y);
            put(c.x1 + dx, y);
        }
    return image;
}

class SelectionBox : public ::testing::Test {
protected:
    void SetUp() override {
        viewState.objectSource = 3;
        viewState.selectedProfile = 1;
        meshStore.vertexCount = 1200;
        for (int i = 0; i < 1200; ++i) meshStore.viewVertices[i] = {30, 5, 1000};
    }

    // Gives profile 1's run (vertices 400..799 of source 3) the x and y extent.
    void setRun(float minX, float maxX, float minY, float maxY) {
        for (int i = 400; i < 800; ++i) meshStore.viewVertices[i] = {(minX + maxX) / 2, (minY + maxY) / 2, 1000};
        meshStore.viewVertices[431] = {minX, maxY, 990};
        meshStore.viewVertices[612] = {maxX, minY, 1010};
    }

    ScreenBuffers buffers{width, height};
    std::vector<uint32_t>& frame = buffers.frame;
};

}  // namespace

TEST_F(SelectionBox, RoundsTheRunExtentAndDrawsEightLines) {
    // 20.5 and 5.5 are ties: to even, 20 and 6.
    setRun(10.4f, 20.5f, 5.5f, 8.2f);
    selectionBox(viewState.objectSource, viewState.selectedProfile);
    EXPECT_EQ(frame, expectedBox({10, 6, 20, 8}));
    EXPECT_EQ(lineTarget.pixels, FrameBuffer);
    EXPECT_EQ(lineTarget.stride, static_cast<uint32_t>(width));
}

TEST_F(SelectionBox, StaysInsideTheLimitsAtAnyZoom) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float minX, maxX, minY, maxY;
        Corners want;
    };
    const Case cases[] = {
        {-40.0f, 200.0f, -3.0f, 500.0f, {1, 1, 61, 107}},        // zoomed in round the run
        {5000.0f, 6000.0f, 50.0f, 60.0f, {61, 50, 61, 60}},      // wholly to the right
        {-6000.0f, -5000.0f, 3.0f, 4.0f, {1, 3, 1, 4}},          // wholly to the left
        {20.0f, 30.0f, 1e9f, 2e9f, {20, 107, 30, 107}},          // wholly below
        {20.0f, 30.0f, -2e9f, -1e9f, {20, 1, 30, 1}},            // wholly above
        {-inf, inf, -3e38f, 3e38f, {1, 1, 61, 107}},             // beyond any integer
        {61.6f, 62.0f, 106.5f, 107.5f, {61, 106, 61, 107}},      // at the limits; 106.5 ties to 106
    };
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 0u);
        setRun(c.minX, c.maxX, c.minY, c.maxY);
        selectionBox(viewState.objectSource, viewState.selectedProfile);
        ASSERT_EQ(frame, expectedBox(c.want)) << c.minX << ".." << c.maxX << " x " << c.minY << ".." << c.maxY;
    }

    // A run of NaN (an overflowed zoom) still draws only inside the limits.
    for (int i = 400; i < 800; ++i) meshStore.viewVertices[i] = {nan, nan, nan};
    std::fill(frame.begin(), frame.end(), 0u);
    selectionBox(viewState.objectSource, viewState.selectedProfile);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (frame[y * width + x]) {
                EXPECT_GE(x, 1);
                EXPECT_GE(y, 1);
                EXPECT_LE(y, height - 3);
            }
}

TEST(SelectionBoxRun, FollowsTheGeneratorLayout) {
    struct Case {
        uint8_t source, profile;
        int32_t runLength;
        uint32_t first, count;
    };
    const Case cases[] = {
        {3, 0, 380, 0, 400},   {3, 2, 380, 800, 400},  {4, 0, 380, 0, 380},   {4, 1, 380, 380, 380},
        {4, 2, 380, 760, 380}, {5, 1, 380, 380, 380},  {5, 2, 380, 760, 400}, {4, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VertexRun run = selectedProfileRun(c.source, c.profile, c.runLength);
        EXPECT_EQ(run.first, c.first) << int(c.source) << "/" << int(c.profile);
        EXPECT_EQ(run.count, c.count) << int(c.source) << "/" << int(c.profile);
    }
}

TEST_F(SelectionBox, RunPastTheMeshDrawsNothing) {
    meshStore.vertexCount = 760;   // profile 1 of source 3 would need vertices up to 799
    selectionBox(viewState.objectSource, viewState.selectedProfile);
    for (uint32_t p : frame) ASSERT_EQ(p, 0u);
}

TEST(SelectionBoxInFrame, DrawnLastForProceduralSourcesOnly) {
    const int w = 640, h = 500;
    ScreenBuffers buffers(w, h);
    const std::vector<uint32_t>& frame = buffers.frame;
    resetViewState(screen.viewHeight);
    initControlPoints(0xBEEF);
    redrawPanel();
    generateRevolutions(generatorInputsOf(viewState));
    viewState.selectedProfile = 1;

    auto greenPixels = [&] {
        int n = 0;
        for (uint32_t p : frame) n += p == lineGreen;
        return n;
    };
    viewState.objectSource = 2;
    renderFrame(viewState);
    EXPECT_EQ(greenPixels(), 0);

    viewState.objectSource = 3;
    renderFrame(viewState);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    float leftmostY = 0;
    for (int i = 400; i < 800; ++i) {
        Float3 v = meshStore.viewVertices[i];
        if (v.x < minX) leftmostY = v.y;
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    int x0 = static_cast<int>(std::nearbyint(minX)), x1 = static_cast<int>(std::nearbyint(maxX));
    int y0 = static_cast<int>(std::nearbyint(minY)), y1 = static_cast<int>(std::nearbyint(maxY));
    ASSERT_GT(x0, 0);
    ASSERT_LT(x1 + 2, w);
    // The box's corners and sides are green, and the leftmost vertex, which
    // mode 0 plots white on the left side, is painted over.
    int leftmost = static_cast<int>(std::nearbyint(leftmostY));
    for (auto [x, y] : {std::pair{x0, y0}, {x1 - 1, y0}, {x0, y1}, {x1 + 2, y1}, {x0 + 2, (y0 + y1) / 2}, {x0, leftmost}})
        EXPECT_EQ(frame[y * w + x], lineGreen) << x << ", " << y;
}
