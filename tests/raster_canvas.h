// A small screen with its own frame and depth buffers for the filler tests.
#pragma once
#include <cstdint>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "raster/screen.h"
#include "raster_calls.h"

constexpr int32_t depthClear = 0x13880000;

struct Canvas {
    int width, viewHeight, height;
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;

    Canvas(int w, int viewH) : width(w), viewHeight(viewH), height(viewH + 100) {
        setScreenGeometry(w, height);
        frame.assign(static_cast<size_t>(w) * height, 0);
        depth.assign(static_cast<size_t>(w) * height, depthClear);
    }
    uint32_t pixel(int x, int y) const { return frame[static_cast<size_t>(y) * width + x]; }
    int32_t depthAt(int x, int y) const { return depth[static_cast<size_t>(y) * width + x]; }
    void setDepth(int x, int y, int32_t z) { depth[static_cast<size_t>(y) * width + x] = z; }
    // Every place whose depth word changed from the clear value.
    std::set<std::pair<int, int>> covered() const {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (depthAt(x, y) != depthClear) out.insert({x, y});
        return out;
    }
};

using PixelSet = std::set<std::pair<int, int>>;

// Rows given as (y, first x, last x inclusive).
inline PixelSet runs(std::initializer_list<std::tuple<int, int, int>> rows) {
    PixelSet out;
    for (auto [y, a, b] : rows)
        for (int x = a; x <= b; ++x) out.insert({x, y});
    return out;
}
