#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "raster/simple_line.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels draw(int x1, int y1, int x2, int y2) {
    static uint32_t image[32 * 32];
    for (uint32_t& p : image) p = 0;
    setLineTarget(image, 32, lineGreen);
    drawSimpleLine(x1, y1, x2, y2);
    Pixels out;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (image[y * 32 + x]) {
                EXPECT_EQ(image[y * 32 + x], lineGreen);
                out.insert({x, y});
            }
    return out;
}

Pixels rows(std::initializer_list<std::tuple<int, int, int>> runs) {   // (y, xFrom, xTo inclusive)
    Pixels out;
    for (auto [y, a, b] : runs)
        for (int x = a; x <= b; ++x) out.insert({x, y});
    return out;
}

}  // namespace

TEST(SimpleLine, WorkedCases) {
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    const std::vector<Case> cases = {
        {4, 4, 4, 4, rows({{4, 4, 4}})},
        {0, 5, 10, 5, rows({{5, 0, 9}})},
        {10, 5, 0, 5, rows({{5, 0, 9}})},
        {5, 0, 5, 3, rows({{0, 5, 5}, {1, 5, 5}, {2, 5, 5}, {3, 5, 5}})},
        {0, 0, 10, 3, rows({{0, 0, 1}, {1, 2, 4}, {2, 5, 6}, {3, 7, 9}})},
        {0, 0, 3, 10, rows({{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}, {5, 1, 1},
                            {6, 2, 2}, {7, 2, 2}, {8, 2, 2}, {9, 2, 2}, {10, 3, 3}})},
        {0, 0, 4, 4, rows({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 2, 2}, {4, 3, 3}})},
        {4, 0, 0, 4, rows({{0, 3, 3}, {1, 2, 2}, {2, 2, 2}, {3, 1, 1}, {4, 0, 0}})},
        {10, 0, 0, 3, rows({{0, 7, 9}, {1, 5, 6}, {2, 2, 4}, {3, 0, 1}})},
        {0, 0, 6, 10, {}},
    };
    for (const Case& c : cases) {
        Pixels got = draw(c.x1, c.y1, c.x2, c.y2);
        if (c.expected.empty()) {
            // (0, 0) to (6, 10) ends at (5, 10).
            EXPECT_TRUE(got.count({5, 10})) << "0,0-6,10";
            EXPECT_FALSE(got.count({6, 10}));
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(SimpleLine, SwappingEndsDrawsTheSamePixels) {
    for (int x1 = 0; x1 < 20; x1 += 3)
        for (int y1 = 0; y1 < 20; y1 += 4)
            for (int x2 = 0; x2 < 20; x2 += 5)
                for (int y2 = 0; y2 < 20; y2 += 3)
                    EXPECT_EQ(draw(x1, y1, x2, y2), draw(x2, y2, x1, y1));
}

TEST(SimpleLine, UsesTheTargetsPixelValueAndStride) {
    uint32_t panel[8 * 400] = {};
    setLineTarget(panel, 400, panelLineGreen);
    drawSimpleLine(0, 2, 3, 2);
    EXPECT_EQ(panel[2 * 400 + 0], panelLineGreen);
    EXPECT_EQ(panel[2 * 400 + 2], panelLineGreen);
    EXPECT_EQ(panel[2 * 400 + 3], 0u);
}

// Each band's thread draws only its rows; together the bands give every word
// the writes of the line drawn with all rows open, down to the word a run on
// a row's end spills into the next row. Lines cross one band, several or
// none; ends lie anywhere in columns 0 .. width and rows -2 .. height + 1.
TEST(SimpleLine, BandsTogetherDrawTheOpenRowsPicture) {
    constexpr int width = 24, height = 40;
    constexpr int bandStarts[] = {0, 1, 7, 8, 20, 33, height + 2};
    std::vector<uint32_t> open((height + 4) * width), banded(open.size());
    auto line = [&](std::vector<uint32_t>& image, int x1, int y1, int x2, int y2, LineRows rows) {
        setLineTarget(image.data() + 2 * width, width, lineGreen);   // rows -2 .. height+1 exist
        lineRows = rows;
        drawSimpleLine(x1, y1, x2, y2);
        lineRows = allLineRows;
    };
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int(seed >> 8) % n;
    };
    for (int i = 0; i < 3000; ++i) {
        const int x1 = next(width + 1), x2 = i % 7 == 0 ? width : next(width + 1);
        const int y1 = next(height + 2), y2 = next(height + 2);
        std::fill(open.begin(), open.end(), 0u);
        std::fill(banded.begin(), banded.end(), 0u);
        line(open, x1, y1, x2, y2, {-2, height + 2});
        for (size_t b = 0; b + 1 < std::size(bandStarts); ++b)
            line(banded, x1, y1, x2, y2, {b == 0 ? -2 : bandStarts[b], bandStarts[b + 1]});
        ASSERT_EQ(open, banded) << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
}
