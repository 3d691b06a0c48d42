#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "maps/textures.h"
#include "raster/screen.h"
#include "raster_calls.h"
#include "raster_canvas.h"

namespace {

// A 16 x 120 screen: a 20-row picture with the 100-row margin below it.
struct LineScreen : Canvas {
    LineScreen() : Canvas(16, 20) {}
    // (x, y) -> (pixel, depth) of every written place.
    std::map<std::pair<int, int>, std::pair<uint32_t, int32_t>> written() const {
        std::map<std::pair<int, int>, std::pair<uint32_t, int32_t>> out;
        for (auto [x, y] : covered()) out[{x, y}] = {pixel(x, y), depthAt(x, y)};
        return out;
    }
};

GouraudLineEnd red(int x, int y, int z, int r) {
    return {int16_t(x), int16_t(y), int16_t(z), uint16_t(r), 0, 0};
}

struct Pixel {
    int x, y;
    uint32_t colour;
};

// Both end orders give exactly the expected pixels and nothing else.
void expectGouraudLine(GouraudLineEnd e1, GouraudLineEnd e2, const std::vector<Pixel>& expected) {
    for (bool swapped : {false, true}) {
        LineScreen s;
        if (swapped) drawGouraudLine(s.frame.data(), s.depth.data(), e2, e1);
        else drawGouraudLine(s.frame.data(), s.depth.data(), e1, e2);
        auto got = s.written();
        EXPECT_EQ(got.size(), expected.size()) << "swapped " << swapped;
        for (const Pixel& p : expected) {
            auto it = got.find({p.x, p.y});
            ASSERT_NE(it, got.end()) << p.x << "," << p.y << " swapped " << swapped;
            EXPECT_EQ(it->second.first, p.colour) << p.x << "," << p.y << " swapped " << swapped;
        }
    }
}

std::vector<Pixel> reds(std::initializer_list<std::tuple<int, int, int>> list) {
    std::vector<Pixel> out;
    for (auto [x, y, r] : list) out.push_back({x, y, uint32_t(r) << 16});
    return out;
}

}  // namespace

TEST(GouraudLine, HorizontalCarriesDepth) {
    LineScreen s;
    drawGouraudLine(s.frame.data(), s.depth.data(), red(7, 3, 100, 0), red(2, 3, 150, 0));
    auto got = s.written();
    ASSERT_EQ(got.size(), 5u);
    int32_t expected[] = {150, 140, 130, 120, 110};
    for (int x = 2; x <= 6; ++x) EXPECT_EQ((got[{x, 3}].second), expected[x - 2] * 256) << x;
}

TEST(GouraudLine, WorkedCases) {
    expectGouraudLine(red(2, 3, 100, 100), red(2, 7, 100, 140),
                      reds({{2, 3, 100}, {2, 4, 110}, {2, 5, 120}, {2, 6, 130}}));
    expectGouraudLine(red(0, 0, 100, 0), red(4, 4, 100, 255), reds({{0, 0, 0}, {1, 1, 63}, {2, 2, 127}, {3, 3, 191}}));
    expectGouraudLine(red(0, 4, 100, 0), red(4, 0, 100, 255), reds({{0, 4, 0}, {1, 3, 63}, {2, 2, 127}, {3, 1, 191}}));
    expectGouraudLine(red(0, 0, 100, 0), red(3, 10, 100, 255),
                      reds({{0, 0, 0}, {0, 1, 25}, {0, 2, 51}, {0, 3, 76}, {1, 4, 102}, {1, 5, 127}, {1, 6, 153},
                            {2, 7, 178}, {2, 8, 204}, {2, 9, 229}}));
    expectGouraudLine(red(3, 0, 100, 0), red(0, 10, 100, 0),
                      reds({{3, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {1, 4, 0}, {1, 5, 0}, {1, 6, 0}, {0, 7, 0},
                            {0, 8, 0}, {0, 9, 0}}));
    expectGouraudLine(red(10, 0, 100, 0), red(0, 3, 100, 255),
                      reds({{0, 3, 255}, {1, 2, 229}, {2, 2, 204}, {3, 2, 178}, {4, 1, 153}, {5, 1, 127},
                            {6, 1, 102}, {7, 0, 76}, {8, 0, 51}, {9, 0, 25}}));
    // Coinciding ends draw nothing; one row apart in one column, the upper pixel.
    expectGouraudLine(red(5, 5, 100, 7), red(5, 5, 100, 7), {});
    expectGouraudLine(red(5, 6, 100, 7), red(5, 5, 100, 7), reds({{5, 5, 7}}));
}

TEST(GouraudLine, ChannelOrderTopByteAndSaturation) {
    GouraudLineEnd a{0, 1, 100, 10, 20, 30}, b{2, 1, 100, 10, 20, 30};
    expectGouraudLine(a, b, {{0, 1, 0x000A141Eu}, {1, 1, 0x000A141Eu}});
    // Channel values beyond 255 saturate.
    GouraudLineEnd c{0, 1, 100, 300, 0, 0}, d{1, 1, 100, 300, 0, 0};
    expectGouraudLine(c, d, {{0, 1, 0x00FF0000u}});
}

TEST(GouraudLine, RejectsEndsOffTheScreenAndAcceptsTheLastColumnAndRow) {
    // 16 columns, viewHeight 20.
    for (auto [e1, e2] : {std::pair{red(-1, 3, 100, 0), red(5, 3, 100, 0)}, {red(3, -1, 100, 0), red(3, 5, 100, 0)},
                          {red(17, 3, 100, 0), red(5, 3, 100, 0)}, {red(3, 21, 100, 0), red(3, 5, 100, 0)}}) {
        expectGouraudLine(e1, e2, {});
    }
    // A vertical line in column 16 lands in column 0 of the following rows.
    expectGouraudLine(red(16, 0, 100, 0), red(16, 2, 100, 0), reds({{0, 1, 0}, {0, 2, 0}}));
    // A horizontal line on row viewHeight is accepted but writes nothing: a
    // line writes the view's rows only, never the margin below the picture.
    expectGouraudLine(red(3, 20, 100, 0), red(5, 20, 100, 0), {});
    // A vertical line in the last column, down to row viewHeight, keeps to the view too.
    expectGouraudLine(red(16, 18, 100, 0), red(16, 20, 100, 0), reds({{0, 19, 0}}));
}

TEST(GouraudLine, DepthTestKeepsTheFirstOfEqualDepthsAndTheNearer) {
    LineScreen s;
    drawGouraudLine(s.frame.data(), s.depth.data(), red(0, 2, 100, 50), red(4, 2, 100, 50));
    drawGouraudLine(s.frame.data(), s.depth.data(), red(2, 0, 100, 90), red(2, 4, 100, 90));   // equal depth: loses
    EXPECT_EQ(s.frame[2 * 16 + 2], 50u << 16);
    drawGouraudLine(s.frame.data(), s.depth.data(), red(2, 0, 99, 90), red(2, 4, 99, 90));     // nearer: wins
    EXPECT_EQ(s.frame[2 * 16 + 2], 90u << 16);
    EXPECT_EQ(s.depth[2 * 16 + 2], 99 * 256);
}

TEST(GouraudLine, DepthDifferenceIsFormedIn16Bits) {
    // -30000 to 30000 over 4 pixels: the 16-bit difference 60000 is -5536.
    LineScreen s;
    drawGouraudLine(s.frame.data(), s.depth.data(), red(0, 0, -30000, 0), red(4, 0, 30000, 0));
    int32_t step = -5536 * 256 / 4;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.depth[x], -30000 * 256 + x * step) << x;
}

TEST(TexturedLine, CopiesTexelsUnchangedAndWrapsTheIndex) {
    // Every texel names its own index, with a top byte that must survive.
    std::vector<uint32_t> map(mapTexelCount);
    for (uint32_t i = 0; i < mapTexelCount; ++i) map[i] = 0xAB000000u | i;
    auto draw = [&](TexturedLineEnd e1, TexturedLineEnd e2) {
        LineScreen s;
        drawTexturedLine(s.frame.data(), s.depth.data(), map.data(), e1, e2);
        LineScreen t;
        drawTexturedLine(t.frame.data(), t.depth.data(), map.data(), e2, e1);
        EXPECT_EQ(s.written(), t.written());
        return s.written();
    };
    auto got = draw({1, 2, 100, 10, 20}, {5, 2, 100, 14, 24});
    ASSERT_EQ(got.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ((got[{1 + k, 2}].first), 0xAB000000u | ((20 + k) * 512 + 10 + k)) << k;

    // Coordinates past the map's last texel reduce modulo 512 x 512 rather than read past it.
    got = draw({0, 0, 100, 508, 511}, {8, 0, 100, 516, 511});
    ASSERT_EQ(got.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ((got[{k, 0}].first), 0xAB000000u | ((511 * 512 + 508 + k) & 0x3FFFF)) << k;
    got = draw({0, 0, 100, 0, 0}, {2, 0, 100, -2, -2});
    EXPECT_EQ((got[{1, 0}].first), 0xAB000000u | ((-1 * 512 - 1) & 0x3FFFF));
}
