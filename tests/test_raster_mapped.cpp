#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "raster_calls.h"
#include "raster_canvas.h"

namespace {

struct V {
    int x, y, u, v, z;
};

// Texel (u, v) names itself; the top byte varies too, to show it is copied.
std::vector<uint32_t> namedMap() {
    std::vector<uint32_t> map(512 * 512);
    for (uint32_t v = 0; v < 512; ++v)
        for (uint32_t u = 0; u < 512; ++u) map[v * 512 + u] = (u & 0xFF) << 24 | v << 12 | u;
    return map;
}
const std::vector<uint32_t> map = namedMap();
uint32_t texel(int u, int v) { return map[static_cast<size_t>(v) * 512 + u]; }

void drawMapped(Canvas& canvas, const std::array<V, 3>& v) {
    fillMappedTriangle(canvas.frame.data(), map.data(), canvas.depth.data(), packScreenPoint(v[0].x, v[0].y),
                       packScreenPoint(v[1].x, v[1].y), packScreenPoint(v[2].x, v[2].y),
                       packMapCoord(v[0].u, v[0].v), packMapCoord(v[1].u, v[1].v), packMapCoord(v[2].u, v[2].v),
                       static_cast<int16_t>(v[0].z), static_cast<int16_t>(v[1].z), static_cast<int16_t>(v[2].z));
}

}  // namespace

TEST(MappedTriangle, TexelsFollowScreenPositionsInEveryVertexOrder) {
    const std::array<V, 3> v = {V{0, 0, 0, 0, 100}, V{8, 0, 8, 0, 100}, V{0, 8, 0, 8, 100}};
    std::array<int, 3> order = {0, 1, 2};
    do {
        Canvas canvas(32, 32);
        drawMapped(canvas, {v[order[0]], v[order[1]], v[order[2]]});
        PixelSet covered = canvas.covered();
        EXPECT_EQ(covered.size(), 36u);
        for (const auto& [x, y] : covered) {
            EXPECT_LT(x + y, 8);
            EXPECT_EQ(canvas.pixel(x, y), texel(x, y)) << x << "," << y;
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(MappedTriangle, CoordinateOutsideTheMapDropsTheFace) {
    struct Case {
        int u, v;
        bool drawn;
    };
    for (Case c : {Case{511, 511, true}, Case{512, 0, false}, Case{0, 512, false}, Case{-1, 0, false},
                   Case{0, -1, false}, Case{-32768, 100, false}, Case{100, 32767, false}}) {
        // The coordinate at each vertex in turn, the others inside.
        for (int at = 0; at < 3; ++at) {
            std::array<V, 3> face = {V{0, 0, 10, 10, 100}, V{8, 0, 30, 5, 100}, V{0, 8, 20, 20, 100}};
            face[at].u = c.u;
            face[at].v = c.v;
            Canvas canvas(32, 32);
            drawMapped(canvas, face);
            EXPECT_EQ(!canvas.covered().empty(), c.drawn) << c.u << "," << c.v << " at vertex " << at;
        }
    }
}

// Left of the screen the coordinates advance by n slopes: column 0 shows the
// texel the uncut row has there.
TEST(MappedTriangle, LeftCutKeepsTheRowsTexel) {
    const std::array<V, 3> cutAt = {V{-9, 0, 3, 40, 100}, V{12, 3, 200, 10, 200}, V{-9, 20, 90, 300, 900}};
    Canvas cut(32, 32);
    drawMapped(cut, cutAt);
    Canvas whole(64, 32);
    std::array<V, 3> shifted = cutAt;
    for (V& v : shifted) v.x += 9;
    drawMapped(whole, shifted);
    int compared = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x + 9 < 64 && x < 32; ++x) {
            if (whole.depthAt(x + 9, y) == depthClear) continue;
            ++compared;
            EXPECT_EQ(cut.pixel(x, y), whole.pixel(x + 9, y)) << x << "," << y;
            EXPECT_EQ(cut.depthAt(x, y), whole.depthAt(x + 9, y)) << x << "," << y;
        }
    EXPECT_GT(compared, 50);
}

TEST(MappedTriangle, CutAtTheViewAndDepthTies) {
    Canvas canvas(10, 6);
    drawMapped(canvas, {V{2, 0, 0, 0, 100}, V{40, 0, 400, 0, 100}, V{2, 40, 0, 400, 100}});
    drawMapped(canvas, {V{2, 0, 5, 5, 100}, V{40, 0, 405, 5, 100}, V{2, 40, 5, 405, 100}});   // tie: keeps the first
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(canvas.depthAt(x, y) != depthClear, y < 6 && x >= 2) << x << "," << y;
    EXPECT_EQ(canvas.pixel(2, 0), texel(0, 0));
    EXPECT_EQ(canvas.pixel(3, 0), texel(10, 0));
}
