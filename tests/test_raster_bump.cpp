// The bump-mapped triangle, the pushed EnvironmentMap look-up it shares with
// the bump-texture triangle, and the single-precision slope rules of the
// map-coordinate fillers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combined_fillers.h"
#include "raster_calls.h"

namespace {

// Texel (u, v) names itself, top byte 0xFF as in every EnvironmentMap texel.
OwnMaps namedMaps(uint8_t height) {
    OwnMaps m;
    for (int v = 0; v < 512; ++v)
        for (int u = 0; u < 512; ++u) m.environment[texelAt(u, v)] = 0xFF000000u | v << 12 | u;
    std::fill(m.bump.begin(), m.bump.end(), height);
    return m;
}
uint32_t named(int u, int v) { return 0xFF000000u | static_cast<uint32_t>(v) << 12 | static_cast<uint32_t>(u); }

Face3 withCoords(std::array<std::array<int, 3>, 3> xyz, uint32_t tex, uint32_t normal) {
    Face3 f;
    for (int i = 0; i < 3; ++i) f[i] = {xyz[i][0], xyz[i][1], xyz[i][2], tex, normal};
    return f;
}

}  // namespace

TEST(MapSlopeRules, RoundedInSinglePrecision) {
    EXPECT_EQ(roundToInt32(2.5f), 2);  // ties to even
    EXPECT_EQ(roundToInt32(3.5f), 4);
    EXPECT_EQ(roundToInt32(-2.5f), -2);
    EXPECT_EQ(roundToInt32(-2147483648.0f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(roundToInt32(2147483648.0f), std::numeric_limits<int32_t>::min());  // out of range
    EXPECT_EQ(roundToInt32(std::nanf("")), std::numeric_limits<int32_t>::min());

    // Edges: delta * (255 * (1 / dy)), rounded.
    EXPECT_EQ(mapEdgeSlope(0, 256, mapSlopeFactor(256)), 255);  // not 256
    EXPECT_EQ(mapEdgeSlope(0, 1, mapSlopeFactor(2)), 128);      // 127.5
    EXPECT_EQ(mapEdgeSlope(0, 3, mapSlopeFactor(2)), 382);      // 382.5
    EXPECT_EQ(mapEdgeSlope(5, 4, mapSlopeFactor(2)), -128);
        EXPECT_EQ(mapEdgeSlope(-32768, 32767, mapSlopeFactor(1)), -255);  // the difference is formed in 16 bits
    // Edges: delta / (dy / 255), rounded.
    EXPECT_EQ(quotientEdgeSlope(0, 256, 256, quotientSlopeDivisor(256)), 255);
    EXPECT_EQ(quotientEdgeSlope(256, 0, 256, quotientSlopeDivisor(256)), -255);
    EXPECT_EQ(quotientEdgeSlope(0, 100, 0, quotientSlopeDivisor(0)), 0);
    // Spans: the 32-bit difference in single precision, or both ends there.
    EXPECT_EQ(mapSpanSlope(0, 5, 2), 2);  // 2.5, where truncation gives 2 too
    EXPECT_EQ(mapSpanSlope(0, 7, 2), 4);  // 3.5, where truncation gives 3
    EXPECT_EQ(mapSpanSlope(0, -7, 2), -4);
    EXPECT_EQ(mapSpanSlope(16777217, 16777218, 1), 1);
    EXPECT_EQ(floatSpanSlope(16777217, 16777218, 1), 2);  // 2^24 + 1 becomes 2^24, 2^24 + 2 stays
    EXPECT_EQ(floatSpanSlope(0, 7, 2), 4);
    EXPECT_EQ(mapSpanSlope(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1), -1);
    EXPECT_EQ(floatSpanSlope(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1),
              std::numeric_limits<int32_t>::min());  // 2^32 is out of range
}

// The four neighbours are taken on the linear index, wrapping modulo
// 512 * 512: left minus right pushes the column, upper minus lower the row.
TEST(BumpLookup, NeighboursWrapOnTheLinearIndex) {
    struct Case {
        int tu, tv;                     // 24.8
        int left, right, upper, lower;  // linear indices of the neighbours
    };
    const int last = 512 * 512 - 1;
    const Case cases[] = {
        {0, 0, last, 1, 511 * 512, 512},  // left: row 511 column 511; upper: row 511 column 0
        {511 * 256 + 255, 511 * 256 + 255, last - 1, 0, last - 512, 511},
        {512 * 256, 0, 511, 513, 0, 1024},        // u 512 is column 0 of the next row
        {0, 512 * 256, last, 1, 511 * 512, 512},  // v 512 is row 0
        {-1, 0, last - 1, 0, last - 512, 511},    // floor(-1 / 256) = -1
        {5 * 256 + 128, 7 * 256 + 255, 7 * 512 + 4, 7 * 512 + 6, 6 * 512 + 5, 8 * 512 + 5},
    };
    OwnMaps m = namedMaps(0);
    for (const Case& c : cases) {
        std::fill(m.bump.begin(), m.bump.end(), 0);
        m.bump[c.left] = 40;
        m.bump[c.right] = 10;
        m.bump[c.upper] = 3;
        m.bump[c.lower] = 50;
        uint32_t texel = 0;
        ASSERT_TRUE(
            bumpedEnvironmentTexel(m.bump.data(), m.environment.data(), c.tu, c.tv, 100 * 256 + 255, 200 * 256, texel));
        EXPECT_EQ(texel, named(130, 153)) << c.tu << "," << c.tv;
    }
}

// The look-up itself, both lane forms, at places on and just off each edge
// of the map and far off it, where the 16-bit forms saturate: a place off the
// map is black, one on it its texel.
TEST(BumpLookup, PlacesOffTheMapAreBlackInBothLaneForms) {
    const OwnMaps m = namedMaps(0);
    const uint32_t* framed = framedOf(m.environment.data());
    const int wholes[] = {-40000, -32768, -300, -256, -1, 0, 1, 255, 510, 511, 512, 766, 767, 32767, 40000};
    const int slopes[] = {-255, -1, 0, 1, 255};
    std::vector<uint32_t> slopeMap(mapTexelCount);
    for (int du : slopes)
        for (int dv : slopes) {
            const uint32_t word = static_cast<uint16_t>(du) | static_cast<uint32_t>(static_cast<uint16_t>(dv)) << 16;
            std::fill(slopeMap.begin(), slopeMap.end(), word);
            for (int u : wholes)
                for (int v : wholes) {
                    const int column = u + du, row = v + dv;
                    const bool onMap = column >= 0 && column < 512 && row >= 0 && row < 512;
                    const uint32_t want = onMap ? named(column, row) : 0u;
                    const int32_t nu = u * 256 + 255, nv = v * 256;
                    const auto got = [&]<typename L>() {
                        const L texel =
                            bumpedEnvironment(slopeMap.data(), framed, L::splat(0), L::splat(0), L::splat(nu), L::splat(nv));
                        if constexpr (L::width == 1)
                            return static_cast<uint32_t>(texel.v);
                        else
                            return static_cast<uint32_t>(texel.lane(0).v);
                    };
                    ASSERT_EQ(got.template operator()<Lane1>(), want) << u << "+" << du << ", " << v << "+" << dv;
#if KALVORIA_SIMD
                    ASSERT_EQ(got.template operator()<Lanes4>(), want) << u << "+" << du << ", " << v << "+" << dv;
#endif
                }
        }
}

// A flat height field pushes nothing: every pixel and depth is what the
// mapped triangle (mode 3) draws for the same normal coordinate, wherever the
// texture coordinates point.
TEST(BumpTriangle, FlatBumpMapShowsTheModeThreeTexel) {
    const OwnMaps m = namedMaps(77);
    for (uint32_t normal : {packMapCoord(0, 0), packMapCoord(255, 255), packMapCoord(510, 37), packMapCoord(3, 510)}) {
        Face3 f = withCoords({{{1, 2, 300}, {40, 9, 100}, {7, 33, 900}}}, 0, normal);
        f[0].texCoord = packMapCoord(-700, 5);  // any texture coordinate: nothing is rejected
        f[1].texCoord = packMapCoord(1300, 511);
        f[2].texCoord = packMapCoord(256, -2);
        Canvas bump(48, 40);
        drawBump(bump, m.maps(), f);
        Canvas mapped(48, 40);
        fillMappedTriangle(mapped.frame.data(), m.environment.data(), mapped.depth.data(), pointOf(f[0]), pointOf(f[1]),
                           pointOf(f[2]), normal, normal, normal, zOf(f[0]), zOf(f[1]), zOf(f[2]));
        EXPECT_EQ(bump.frame, mapped.frame);
        EXPECT_EQ(bump.depth, mapped.depth);
        EXPECT_EQ(bump.pixel(5, 10), named(mapCoordU(normal), mapCoordV(normal)));
    }
}

// Texture coordinate (0, 0) everywhere: the push comes from the neighbours
// (row 511, column 511) on the left and (row 511, column 0) above.
TEST(BumpTriangle, NeighboursAtTextureOrigin) {
    OwnMaps m = namedMaps(0);
    m.bump[texelAt(511, 511)] = 40;  // left
    m.bump[texelAt(1, 0)] = 10;      // right
    m.bump[texelAt(0, 511)] = 3;     // upper
    m.bump[texelAt(0, 1)] = 50;      // lower
    Canvas canvas(32, 32);
    drawBump(canvas, m.maps(), withCoords({{{0, 0, 100}, {20, 0, 100}, {0, 20, 100}}}, 0, packMapCoord(100, 200)));
    ASSERT_EQ(canvas.covered().size(), 210u);
    for (const auto& [x, y] : canvas.covered()) ASSERT_EQ(canvas.pixel(x, y), named(130, 153)) << x << "," << y;
}

// A pushed coordinate of -1 or 512 on either axis is black, its depth written;
// 0 and 511 are still on the map.
TEST(BumpTriangle, PushedOffTheMapIsBlackWithItsDepth) {
    struct Case {
        int nu, nv, du, dv;
        bool onMap;
    };
    const Case cases[] = {{0, 9, -1, 0, false}, {511, 9, 1, 0, false}, {9, 0, 0, -1, false}, {9, 511, 0, 1, false},
                          {1, 9, -1, 0, true},  {510, 9, 1, 0, true},  {9, 1, 0, -1, true},  {9, 510, 0, 1, true},
                          {0, 0, 0, 0, true},   {511, 511, 0, 0, true}};
    OwnMaps m = namedMaps(100);
    const int centre = static_cast<int>(texelAt(5, 5));
    for (const Case& c : cases) {
        std::fill(m.bump.begin(), m.bump.end(), 100);
        m.bump[centre - 1] = static_cast<uint8_t>(100 + c.du);    // left - right = du
        m.bump[centre - 512] = static_cast<uint8_t>(100 + c.dv);  // upper - lower = dv
        Canvas canvas(16, 16);
        std::fill(canvas.frame.begin(), canvas.frame.end(), 0x12345678u);
        drawBump(canvas, m.maps(),
                 withCoords({{{0, 0, 100}, {8, 0, 100}, {0, 8, 100}}}, packMapCoord(5, 5), packMapCoord(c.nu, c.nv)));
        EXPECT_EQ(canvas.pixel(2, 2), c.onMap ? named(c.nu + c.du, c.nv + c.dv) : 0u) << c.nu << "," << c.nv;
        EXPECT_EQ(canvas.depthAt(2, 2), 100 * 256);
        EXPECT_EQ(canvas.covered().size(), 36u);
    }
}

// An edge 256 rows high whose normal u goes from 0 to 256 steps by 255 a row:
// its pixel on row y shows column floor(255 y / 256), row 255 column 254
// (row 0 is the apex, empty).
TEST(BumpTriangle, MapCoordinatesWalk255Of256) {
    const OwnMaps m = namedMaps(0);
    Canvas canvas(300, 300);
    Face3 f = withCoords({{{0, 0, 100}, {0, 256, 100}, {200, 128, 100}}}, 0, 0);
    f[0].normalCoord = packMapCoord(0, 40);
    f[1].normalCoord = packMapCoord(256, 40);
    f[2].normalCoord = packMapCoord(0, 40);
    drawBump(canvas, m.maps(), f);
    for (int y = 1; y < 256; ++y) ASSERT_EQ(canvas.pixel(0, y), named(255 * y / 256, 40)) << y;
    EXPECT_EQ(canvas.pixel(0, 1), named(0, 40));
    EXPECT_EQ(canvas.pixel(0, 255), named(254, 40));
}
