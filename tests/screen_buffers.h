// The screen fixture of the pipeline and procedural tests: the screen
// geometry of a w x h screen and a frame and depth buffer of exactly that
// size (so a write past the screen is an overflow under ASan), installed as
// FrameBuffer and DepthBuffer for the fixture's life and taken away after.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/render_frame.h"
#include "raster/screen.h"

struct ScreenBuffers {
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;

    ScreenBuffers(int w, int h) : frame(size_t(w) * h), depth(size_t(w) * h) {
        setScreenGeometry(w, h);
        FrameBuffer = frame.data();
        DepthBuffer = depth.data();
        forgetLastFrame();
    }
    ~ScreenBuffers() {
        FrameBuffer = nullptr;
        DepthBuffer = nullptr;
    }
    ScreenBuffers(const ScreenBuffers&) = delete;
    ScreenBuffers& operator=(const ScreenBuffers&) = delete;

    uint32_t pixel(int x, int y) const { return frame[size_t(y) * screen.screenWidth + x]; }
    int32_t depthAt(int x, int y) const { return depth[size_t(y) * screen.screenWidth + x]; }
};
