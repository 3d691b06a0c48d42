#include <gtest/gtest.h>

#include "combined_fillers.h"

namespace {

OwnMaps whiteMaps() {
    OwnMaps m;
    std::fill(m.environment.begin(), m.environment.end(), 0xFFFFFFFFu);
    std::fill(m.texture.begin(), m.texture.end(), 0xFFFFFFFFu);
    std::fill(m.bump.begin(), m.bump.end(), 60);
    return m;
}

Face3 withCoords(std::array<std::array<int, 2>, 3> xy, uint32_t tex, uint32_t normal) {
    Face3 f;
    for (int i = 0; i < 3; ++i) f[i] = {xy[i][0], xy[i][1], 100, tex, normal};
    return f;
}

}  // namespace

// x too walks 255/256 of the way: the long edge from (0, 0) to (256, 256)
// stands at 255 * y / 256 on row y, so its last pixel on row y is column
// floor(255 y / 256) - 1: column 253 on row 255, where the exact slope would draw 254.
TEST(BumpTextureTriangle, LongEdgeWalks255Of256) {
    const OwnMaps m = whiteMaps();
    Canvas canvas(300, 300);
    drawBumpTexture(canvas, m.maps(),
                    withCoords({{{0, 0}, {0, 200}, {256, 256}}}, packMapCoord(9, 9), packMapCoord(256, 256)));
    for (int y = 3; y < 256; ++y) {      // rows 1 and 2 are still empty
        const int edge = 255 * y / 256;  // the right end, not drawn
        ASSERT_NE(canvas.depthAt(edge - 1, y), depthClear) << y;
        ASSERT_EQ(canvas.depthAt(edge, y), depthClear) << y;
    }
    EXPECT_NE(canvas.depthAt(253, 255), depthClear);
    EXPECT_EQ(canvas.depthAt(254, 255), depthClear);
    EXPECT_EQ(canvas.depthAt(0, 256), depthClear);
}

TEST(BumpTextureTriangle, WhiteOverWhiteIsFE) {
    const OwnMaps m = whiteMaps();
    Canvas canvas(16, 16);
    drawBumpTexture(canvas, m.maps(),
                    withCoords({{{0, 0}, {8, 0}, {0, 8}}}, packMapCoord(30, 30), packMapCoord(200, 300)));
    ASSERT_EQ(canvas.covered().size(), 36u);
    for (const auto& [x, y] : canvas.covered()) ASSERT_EQ(canvas.pixel(x, y), 0xFEFEFEFEu);
}

// Pushed off the map the pixel is black however bright the texture, and its
// depth is written.
TEST(BumpTextureTriangle, PushedOffTheMapIsBlackOverABrightTexture) {
    OwnMaps m = whiteMaps();
    const size_t centre = texelAt(5, 5);
    m.bump[centre + 1] = 59;  // left - right = 1: column 511 + 1
    Canvas canvas(16, 16);
    std::fill(canvas.frame.begin(), canvas.frame.end(), 0x12345678u);
    drawBumpTexture(canvas, m.maps(),
                    withCoords({{{0, 0}, {8, 0}, {0, 8}}}, packMapCoord(5, 5), packMapCoord(511, 40)));
    EXPECT_EQ(canvas.covered().size(), 36u);
    for (const auto& [x, y] : canvas.covered()) {
        ASSERT_EQ(canvas.pixel(x, y), 0u);
        ASSERT_EQ(canvas.depthAt(x, y), 100 * 256);
    }
}

// The bump set and the texture set are walked apart: the push comes from the
// BumpMap at the bump coordinates, the texel from the texture coordinates.
TEST(BumpTextureTriangle, BumpAndTextureCoordinatesApart) {
    OwnMaps m = whiteMaps();
    for (int v = 0; v < 512; ++v)
        for (int u = 0; u < 512; ++u) m.environment[texelAt(u, v)] = 0xFF000000u | v << 12 | u;
    m.texture[texelAt(300, 301)] = 0x80FF40C0u;
    const size_t bumped = texelAt(20, 30);
    m.bump[bumped - 1] = 64;    // du = 4
    m.bump[bumped + 512] = 63;  // dv = -3
    Canvas canvas(16, 16);
    drawBumpTextureApart(canvas, m.maps(),
                         withCoords({{{0, 0}, {8, 0}, {0, 8}}}, packMapCoord(20, 30), packMapCoord(100, 200)),
                         {packMapCoord(300, 301), packMapCoord(300, 301), packMapCoord(300, 301)});
    const uint32_t light = 0xFF000000u | 197 << 12 | 104;
    EXPECT_EQ(canvas.pixel(2, 2),
              static_cast<uint32_t>(
                  multiplyBytes(Lane1{static_cast<int32_t>(light)}, Lane1{static_cast<int32_t>(0x80FF40C0u)}).v));
}
