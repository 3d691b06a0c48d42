#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster_calls.h"
#include "raster_canvas.h"

namespace {

struct V {
    int x, y;
    GouraudVertexShade shade;
};

void drawGouraud(Canvas& canvas, const std::array<V, 3>& v) {
    fillGouraudTriangle(canvas.frame.data(), canvas.depth.data(), packScreenPoint(v[0].x, v[0].y),
                        packScreenPoint(v[1].x, v[1].y), packScreenPoint(v[2].x, v[2].y), v[0].shade, v[1].shade,
                        v[2].shade);
}

GouraudVertexShade shade(int red, int green, int blue, int z) {
    return {static_cast<uint16_t>(blue), static_cast<uint16_t>(green), static_cast<uint16_t>(red),
            static_cast<int16_t>(z)};
}

}  // namespace

// (0, 0) black, (8, 0) red, (0, 8) blue: row k holds 8 - k pixels; the reds
// along every row are those of row 0, the blue of row k is constant.
TEST(GouraudTriangle, WorkedColoursInEveryVertexOrder) {
    const int rowZeroReds[8] = {0, 31, 63, 95, 127, 159, 191, 223};
    const int rowBlues[8] = {0, 31, 63, 95, 127, 159, 191, 223};
    const std::array<V, 3> v = {V{0, 0, shade(0, 0, 0, 100)}, V{8, 0, shade(255, 0, 0, 100)},
                                V{0, 8, shade(0, 0, 255, 100)}};
    std::array<int, 3> order = {0, 1, 2};
    do {
        Canvas canvas(32, 32);
        drawGouraud(canvas, {v[order[0]], v[order[1]], v[order[2]]});
        PixelSet expected;
        for (int k = 0; k < 8; ++k)
            for (int x = 0; x < 8 - k; ++x) {
                expected.insert({x, k});
                uint32_t want = 0xFF000000u | static_cast<uint32_t>(rowZeroReds[x]) << 16 |
                                static_cast<uint32_t>(rowBlues[k]);
                EXPECT_EQ(canvas.pixel(x, k), want) << x << "," << k;
                EXPECT_EQ(canvas.depthAt(x, k), 25600);
            }
        EXPECT_EQ(canvas.covered(), expected);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(GouraudTriangle, OneColourIsFlat) {
    Canvas canvas(32, 32);
    GouraudVertexShade s = shade(0x12, 0x34, 0x56, 50);
    drawGouraud(canvas, {V{1, 1, s}, V{20, 4, s}, V{6, 19, s}});
    PixelSet covered = canvas.covered();
    EXPECT_FALSE(covered.empty());
    for (const auto& [x, y] : covered) EXPECT_EQ(canvas.pixel(x, y), 0xFF123456u) << x << "," << y;
}

// The cut adds the integer part of the channel advance, so column 0 holds the
// colour the uncut row has there within one unit; the depth is exact.
TEST(GouraudTriangle, LeftCutWithinOneUnit) {
    const std::array<V, 3> cutAt = {V{-7, 0, shade(10, 200, 0, 100)}, V{9, 2, shade(250, 0, 90, 300)},
                                    V{-7, 14, shade(0, 100, 255, 700)}};
    Canvas cut(32, 32);
    drawGouraud(cut, cutAt);
    Canvas whole(64, 32);
    std::array<V, 3> shifted = cutAt;
    for (V& v : shifted) v.x += 7;
    drawGouraud(whole, shifted);
    int compared = 0;
    for (int y = 0; y < 14; ++y) {
        if (whole.depthAt(7, y) == depthClear) continue;
        ++compared;
        EXPECT_EQ(cut.depthAt(0, y), whole.depthAt(7, y)) << y;
        for (int shift : {0, 8, 16}) {
            int a = cut.pixel(0, y) >> shift & 0xFF, b = whole.pixel(7, y) >> shift & 0xFF;
            EXPECT_LE(std::abs(a - b), 1) << "row " << y << " channel " << shift;
        }
    }
    EXPECT_GT(compared, 5);
}

// The cut moves each channel by the integer part of dc * n / 256 only: red 0
// to 255 over columns -3 .. 5 has dc = 8160 and starts at column 0 from 95
// (not 95.625), so column 1 shows 126 where the uncut row has 127.
TEST(GouraudSpan, LeftCutAdvancesChannelsByWholeUnits) {
    const int reds[] = {95, 126, 158, 190, 222};
    for (auto span : {fillGouraudSpanSimd, fillGouraudSpanScalar}) {
        Canvas canvas(16, 4);
        span(canvas.frame.data(), canvas.depth.data(), 100 * 256, 100 * 256, 1, -3, 0, 0, 0, 5, 255, 0, 0);
        for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.pixel(x, 1), 0xFF000000u | reds[x] << 16) << x;
        EXPECT_EQ(canvas.depthAt(5, 1), depthClear);
    }
}

TEST(GouraudTriangle, BottomOfTheViewAndDepthTies) {
    Canvas canvas(16, 6);
    GouraudVertexShade first = shade(1, 2, 3, 100), second = shade(4, 5, 6, 100);
    drawGouraud(canvas, {V{0, 0, first}, V{15, 0, first}, V{0, 30, first}});
    drawGouraud(canvas, {V{0, 0, second}, V{15, 0, second}, V{0, 30, second}});
    for (int x = 0; x < 16; ++x) EXPECT_EQ(canvas.depthAt(x, 6), depthClear) << "row viewHeight";
    EXPECT_EQ(canvas.pixel(0, 5), 0xFF010203u);
}

// The per-pixel depth slope is the 32-bit difference divided by the width,
// truncated toward zero, at every width and for differences on, beside and
// between multiples of it, up to the ends of the 32-bit range.
TEST(GouraudSpan, DepthSlopeTruncatesAtEveryWidth) {
    std::vector<int> widths;
    for (int w = 2; w <= 1100; ++w) widths.push_back(w);
    for (int w : {2047, 4096, 9999, 32767}) widths.push_back(w);
    for (int w : widths) {
        const int64_t most = INT32_MAX / w * int64_t{w};
        for (int64_t diff : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{w} - 1, int64_t{w}, int64_t{w} + 1,
                             -int64_t{w}, -int64_t{w} - 1, 7 * int64_t{w} - 1, most, most - 1, -most, -most + 1,
                             int64_t{INT32_MAX}, int64_t{INT32_MIN}, int64_t{INT32_MIN} + 1}) {
            // Every pixel below INT32_MAX passes: the start lies as far from the slope's side as it can.
            const int32_t zA = diff >= 0 ? INT32_MIN : 0;
            const int32_t zB = static_cast<int32_t>(zA + diff);
            const int32_t slope = static_cast<int32_t>(diff / w);
            for (auto span : {fillGouraudSpanSimd, fillGouraudSpanScalar}) {
                Canvas canvas(8, 2);
                std::fill(canvas.depth.begin(), canvas.depth.end(), INT32_MAX);
                span(canvas.frame.data(), canvas.depth.data(), zA, zB, 1, 0, 0, 0, 0, static_cast<int16_t>(w), 0, 0,
                     0);
                ASSERT_EQ(canvas.depthAt(1, 1), zA + slope) << "width " << w << " difference " << diff;
            }
        }
    }
}
