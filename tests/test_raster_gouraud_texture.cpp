#include <gtest/gtest.h>

#include <random>

#include "combined_fillers.h"

namespace {

// Texel (u, v) names itself in its channels; the top byte varies too.
OwnMaps namedTexture() {
    OwnMaps m;
    for (int v = 0; v < 512; ++v)
        for (int u = 0; u < 512; ++u)
            m.texture[texelAt(u, v)] = static_cast<uint32_t>(u * 0x9E37 ^ v * 0x79B9) * 0x01000193u;
    return m;
}
const OwnMaps textured = namedTexture();

// floor(T.X * colour.X / 256) for blue, green and red; the filler writes top byte 0xFF.
uint32_t scaled(uint32_t texel, uint32_t colour) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((texel >> shift & 0xFF) * (colour >> shift & 0xFF) >> 8) << shift;
    return out;
}

Face3 coloured(std::array<std::array<int, 2>, 3> xy, std::array<uint32_t, 3> colours, std::array<uint32_t, 3> tex) {
    Face3 f;
    for (int i = 0; i < 3; ++i) f[i] = {xy[i][0], xy[i][1], 100, tex[i], 0, colours[i]};
    return f;
}

}  // namespace

// One colour at all three vertices: every texel scaled by exactly it. With
// texture coordinates equal to the screen positions, pixel (x, y) shows texel (x, y).
TEST(GouraudTextureTriangle, EqualColoursScaleEveryTexel) {
    for (uint32_t colour : {0x00C86432u, 0x00FFFFFFu, 0x00000000u, 0x00FF0080u}) {
        Canvas canvas(32, 32);
        drawGouraudTexture(canvas, textured.maps(),
                           coloured({{{0, 0}, {8, 0}, {0, 8}}}, {colour, colour, colour},
                                    {packMapCoord(0, 0), packMapCoord(8, 0), packMapCoord(0, 8)}));
        ASSERT_EQ(canvas.covered().size(), 36u);
        for (const auto& [x, y] : canvas.covered())
            ASSERT_EQ(canvas.pixel(x, y), scaled(textured.texture[texelAt(x, y)], colour)) << x << "," << y;
    }
}

// A white channel under 255 gives 254, under 0 gives 0.
TEST(GouraudTextureTriangle, WhiteUnderFullColourIs254) {
    OwnMaps white;
    std::fill(white.texture.begin(), white.texture.end(), 0xFFFFFFFFu);
    Canvas canvas(16, 16);
    const uint32_t colour = 0x00FF0080;
    drawGouraudTexture(canvas, white.maps(), coloured({{{0, 0}, {8, 0}, {0, 8}}}, {colour, colour, colour}, {0, 0, 0}));
    EXPECT_EQ(canvas.pixel(3, 3), 0xFFFE007Fu);
}

// The index wraps on the linear index: v 512 reads row 0, u 512 column 0 of the next row.
TEST(GouraudTextureTriangle, TextureIndexWraps) {
    struct Case {
        int u, v, readU, readV;
    };
    for (Case c : {Case{7, 512, 7, 0}, Case{512, 3, 0, 4}, Case{511, 511, 511, 511}, Case{-1, 0, 511, 511}}) {
        Canvas canvas(16, 16);
        const uint32_t t = packMapCoord(c.u, c.v), white = 0x00FFFFFF;
        drawGouraudTexture(canvas, textured.maps(),
                           coloured({{{0, 0}, {8, 0}, {0, 8}}}, {white, white, white}, {t, t, t}));
        EXPECT_EQ(canvas.pixel(2, 3), scaled(textured.texture[texelAt(c.readU, c.readV)], white)) << c.u << "," << c.v;
    }
}

// The channels cross to the span with their fractions: red 200.5 .. 202.5 over
// four pixels is 200, 201, 201, 202 (dropping them would give 200, 200, 201, 201).
TEST(GouraudTextureTriangle, SpanKeepsColourFractions) {
    OwnMaps white;
    std::fill(white.texture.begin(), white.texture.end(), 0xFFFFFFFFu);
    Canvas canvas(16, 16);
    fillGouraudTextureSpan(canvas.frame.data(), canvas.depth.data(), white.texture.data(), 2, 0, 4, 200 * 256 + 128, 0,
                           0, 100 * 256, 0, 0, 202 * 256 + 128, 0, 0, 100 * 256, 0, 0);
    const uint32_t reds[] = {200, 201, 201, 202};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.pixel(x, 2), scaled(0xFFFFFFFFu, reds[x] << 16)) << x;
    EXPECT_EQ(canvas.depthAt(4, 2), depthClear);
}

// Truncated slopes keep every channel inside the range of the vertex colours.
TEST(GouraudTextureTriangle, ChannelsStayWithinTheVertexColours) {
    OwnMaps white;
    std::fill(white.texture.begin(), white.texture.end(), 0xFFFFFFFFu);
    std::mt19937 rng(4);
    for (int n = 0; n < 200; ++n) {
        std::array<std::array<int, 2>, 3> xy;
        std::array<uint32_t, 3> colours;
        uint32_t lo = 0xFF, hi = 0;
        for (int i = 0; i < 3; ++i) {
            xy[i] = {static_cast<int>(rng() % 60) - 10, static_cast<int>(rng() % 60) - 10};
            uint32_t green = 100 + rng() % 50;
            colours[i] = green << 8;
            lo = std::min(lo, green);
            hi = std::max(hi, green);
        }
        Canvas canvas(40, 40);
        drawGouraudTexture(canvas, white.maps(), coloured(xy, colours, {0, 0, 0}));
        for (const auto& [x, y] : canvas.covered()) {
            uint32_t g = canvas.pixel(x, y) >> 8 & 0xFF;  // floor(255 * s / 256) = s - 1 for s >= 1
            ASSERT_GE(g + 1, lo);
            ASSERT_LE(g + 1, hi);
            ASSERT_EQ(canvas.pixel(x, y) & 0x00FF00FFu, 0u);
        }
    }
}
