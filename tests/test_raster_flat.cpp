#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "raster_calls.h"
#include "raster_canvas.h"

namespace {

struct V {
    int x, y, z;
};

void drawFlat(Canvas& canvas, const std::array<V, 3>& v, uint32_t colour) {
    fillFlatTriangle(canvas.frame.data(), canvas.depth.data(), packScreenPoint(v[0].x, v[0].y),
                     packScreenPoint(v[1].x, v[1].y), packScreenPoint(v[2].x, v[2].y), static_cast<int16_t>(v[0].z),
                     static_cast<int16_t>(v[1].z), static_cast<int16_t>(v[2].z), colour);
}

PixelSet staircase(int rows, int right) {   // row k covers 0 .. right - k
    PixelSet out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x <= right - y; ++x) out.insert({x, y});
    return out;
}

}  // namespace

// The shape of each worked triangle, for all six orders of its vertices; every
// pixel drawn is the colour with top byte 0xFF.
TEST(FlatTriangle, WorkedShapesInEveryVertexOrder) {
    struct Case {
        std::string name;
        std::array<V, 3> v;
        PixelSet expected;
    };
    PixelSet rows2to10;   // (2, 1), (12, 5), (5, 11)
    {
        Canvas probe(32, 32);
        drawFlat(probe, {V{2, 1, 100}, V{12, 5, 100}, V{5, 11, 100}}, 0);
        rows2to10 = probe.covered();
    }
    const std::vector<Case> cases = {
        {"right triangle 55", {V{0, 0, 100}, V{10, 0, 100}, V{0, 10, 100}}, staircase(10, 9)},
        {"cut at the left edge", {V{-5, 0, 100}, V{5, 0, 100}, V{-5, 10, 100}}, staircase(5, 4)},
        {"three on one row", {V{1, 3, 100}, V{9, 3, 100}, V{20, 3, 100}}, {}},
        {"two coincide, third on their row", {V{4, 4, 100}, V{4, 4, 100}, V{12, 4, 100}}, {}},
        {"all x negative", {V{-1, 0, 100}, V{-10, 5, 100}, V{-3, 20, 100}}, {}},
        {"all y negative", {V{0, -1, 100}, V{20, -10, 100}, V{5, -3, 100}}, {}},
        {"wholly right of the screen", {V{32, 0, 100}, V{40, 0, 100}, V{32, 9, 100}}, {}},
        {"wholly below the view", {V{0, 32, 100}, V{9, 32, 100}, V{0, 40, 100}}, {}},
    };
    EXPECT_EQ(rows2to10.size(), 45u);
    for (const auto& [x, y] : rows2to10) EXPECT_TRUE(y >= 2 && y <= 10) << x << "," << y;

    for (const Case& c : cases) {
        std::array<int, 3> order = {0, 1, 2};
        do {
            Canvas canvas(32, 32);
            drawFlat(canvas, {c.v[order[0]], c.v[order[1]], c.v[order[2]]}, 0x00123456);
            EXPECT_EQ(canvas.covered(), c.expected) << c.name;
            for (const auto& [x, y] : c.expected) EXPECT_EQ(canvas.pixel(x, y), 0xFF123456u) << c.name;
        } while (std::next_permutation(order.begin(), order.end()));
    }
    EXPECT_EQ(staircase(10, 9).size(), 55u);
    EXPECT_EQ(staircase(5, 4).size(), 15u);
}

TEST(FlatTriangle, DepthsOfTheWorkedTriangle) {
    std::array<V, 3> v = {V{2, 1, 100}, V{12, 5, 200}, V{5, 11, 300}};
    std::array<int, 3> order = {0, 1, 2};
    do {
        Canvas canvas(32, 32);
        drawFlat(canvas, {v[order[0]], v[order[1]], v[order[2]]}, 0);
        for (int x = 0; x < 32; ++x) {
            if (x >= 3 && x <= 11)
                EXPECT_EQ(canvas.depthAt(x, 5), 46080 + 568 * (x - 3)) << x;
            else
                EXPECT_EQ(canvas.depthAt(x, 5), depthClear) << x;
        }
        for (int x = 0; x < 32; ++x) EXPECT_EQ(canvas.depthAt(x, 1), depthClear);
    } while (std::next_permutation(order.begin(), order.end()));
}

// The cut triangle stores at column 0 the depth its row has there uncut.
TEST(FlatTriangle, LeftCutKeepsTheRowsDepth) {
    Canvas cut(32, 32);   // each canvas sets the screen geometry: draw before the next one
    drawFlat(cut, {V{-5, 0, 100}, V{5, 0, 300}, V{-5, 10, 900}}, 0);
    Canvas shifted(64, 32);
    drawFlat(shifted, {V{0, 0, 100}, V{10, 0, 300}, V{0, 10, 900}}, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x <= 4 - y; ++x) EXPECT_EQ(cut.depthAt(x, y), shifted.depthAt(x + 5, y)) << x << "," << y;
}

TEST(FlatTriangle, DepthTestAndTopByte) {
    Canvas canvas(32, 32);
    std::array<V, 3> near = {V{0, 0, 100}, V{10, 0, 100}, V{0, 10, 100}};
    drawFlat(canvas, near, 0x00000011);
    drawFlat(canvas, near, 0xFF000022);    // equal depth: the first face keeps the place
    EXPECT_EQ(canvas.pixel(0, 0), 0xFF000011u);
    drawFlat(canvas, {V{0, 0, 99}, V{10, 0, 99}, V{0, 10, 99}}, 0x7F000033);   // nearer
    EXPECT_EQ(canvas.pixel(0, 0), 0xFF000033u);
    EXPECT_EQ(canvas.depthAt(0, 0), 99 * 256);
    drawFlat(canvas, {V{0, 0, 101}, V{10, 0, 101}, V{0, 10, 101}}, 0x00000044);   // farther
    EXPECT_EQ(canvas.pixel(0, 0), 0xFF000033u);
}

// Depths compare as signed words: a negative depth is nearer than the clear
// value and than any positive depth, and the nearer of two negatives wins.
TEST(FlatTriangle, DepthTestIsSigned) {
    for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
        const SpanPath saved = spanPath;
        spanPath = path;
        Canvas canvas(32, 32);
        auto face = [](int z) { return std::array<V, 3>{V{0, 0, z}, V{20, 0, z}, V{0, 20, z}}; };
        drawFlat(canvas, face(5), 0x01);
        drawFlat(canvas, face(-3), 0x02);   // nearer than 5
        EXPECT_EQ(canvas.depthAt(4, 4), -3 * 256);
        drawFlat(canvas, face(-2), 0x03);   // farther than -3
        EXPECT_EQ(canvas.pixel(4, 4), 0xFF000002u);
        drawFlat(canvas, face(-32768), 0x04);
        EXPECT_EQ(canvas.pixel(4, 4), 0xFF000004u);
        EXPECT_EQ(canvas.depthAt(4, 4), -32768 * 256);
        spanPath = saved;
    }
}

// Past the right edge every row stops at column screenWidth - 1; past the
// bottom nothing reaches row viewHeight.
TEST(FlatTriangle, CutAtTheRightAndBottomEdges) {
    Canvas canvas(16, 12);
    drawFlat(canvas, {V{8, 0, 100}, V{40, 0, 100}, V{8, 30, 100}}, 0);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = y < 12 && x >= 8;
            EXPECT_EQ(canvas.depthAt(x, y) != depthClear, inside) << x << "," << y;
        }
}

// Rows above the screen are stepped over in one go; the rows that remain hold
// exactly what a walk from the top vertex gives, as on a screen tall enough
// to show the whole triangle.
TEST(FlatTriangle, RowsAboveTheScreenAreSteppedExactly) {
    struct Case {
        std::array<V, 3> v;   // the triangle, its top above row 0
    };
    const Case cases[] = {
        {{V{3, -25, 100}, V{30, 4, 900}, V{9, 20, 2000}}},        // middle vertex on screen
        {{V{3, -25, 100}, V{30, -7, 900}, V{9, 20, 2000}}},       // middle vertex above too
        {{V{-700, -30000, 9}, V{25, 30, 31000}, V{-2, 31, 700}}},  // from far above, slope with a fraction
    };
    for (const Case& c : cases) {
        const int shift = -c.v[0].y;
        Canvas cut(32, 32);
        drawFlat(cut, c.v, 0x123);
        std::vector<uint32_t> cutFrame = cut.frame;
        std::vector<int32_t> cutDepth = cut.depth;
        Canvas tall(32, 32 + shift);
        std::array<V, 3> shifted = c.v;
        for (V& v : shifted) v.y += shift;
        drawFlat(tall, shifted, 0x123);
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(cutDepth[y * 32 + x], tall.depthAt(x, y + shift)) << x << "," << y;
                ASSERT_EQ(cutFrame[y * 32 + x], tall.pixel(x, y + shift)) << x << "," << y;
                drawn += cutDepth[y * 32 + x] != depthClear;
            }
        EXPECT_GT(drawn, 20);
    }
}
