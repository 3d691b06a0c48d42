#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "maps/random_source.h"
#include "maps/textures.h"
#include "mesh/mesh_store.h"
#include "shell/view_state.h"
#include "raster/simple_line.h"

namespace {

constexpr uint32_t textureSentinel = 0x12345678u;
constexpr uint8_t bumpSentinel = 0xA5;

void prefillTexture() { std::fill(std::begin(TextureMap), std::end(TextureMap), textureSentinel); }

uint32_t texel(uint32_t column, uint32_t row) { return TextureMap[row * mapSide + column]; }

}  // namespace

TEST(StripeTexture, BandsOf16StartingWhiteInEveryRow) {
    prefillTexture();
    buildStripeTexture();
    for (uint32_t row = 0; row < mapSide; ++row)
        for (uint32_t column = 0; column < mapSide; ++column)
            ASSERT_EQ(texel(column, row), (column / 16) % 2 ? stripeRed : stripeWhite) << column << "," << row;
    EXPECT_EQ(texel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(15, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(16, 0), 0x00FF0000u);
    EXPECT_EQ(texel(31, 0), 0x00FF0000u);
    EXPECT_EQ(texel(32, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(511, 511), 0x00FF0000u);
    EXPECT_EQ(0, std::memcmp(&TextureMap[0], &TextureMap[511 * mapSide], mapSide * sizeof(uint32_t)));
}

TEST(BumpMap, NoiseContinuesTheRandomSequenceAndNeverReaches255) {
    // 255 is the one height noise cannot give, so it doubles as the sentinel.
    randomState = 0;
    std::fill(std::begin(BumpMap), std::end(BumpMap), 255);
    fillBumpMap(0);
    const uint8_t first[] = {18, 52, 88, 124, 129, 161};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(BumpMap[k], first[k]) << k;
    EXPECT_EQ(*std::max_element(std::begin(BumpMap), std::end(BumpMap)), 254);

    viewState.bumpSource = 0;
    std::fill(std::begin(BumpMap), std::end(BumpMap), 255);
    buildBumpMap(viewState.bumpSource);
    EXPECT_EQ(std::count(std::begin(BumpMap), std::end(BumpMap), 255), 0);
}

TEST(BumpMap, GreyOfTheStripeTextureStartsAt255And85) {
    buildStripeTexture();
    std::fill(std::begin(BumpMap), std::end(BumpMap), bumpSentinel);
    fillBumpMap(1);
    for (uint32_t k = 0; k < mapTexelCount; ++k)
        ASSERT_EQ(BumpMap[k], ((k % mapSide) / 16) % 2 ? 85 : 255) << k;
}

TEST(BumpMap, GreyIgnoresTheTopByteAndRoundsDown) {
    std::fill(std::begin(TextureMap), std::end(TextureMap), 0xFF010203u);   // (1 + 2 + 3) / 3 = 2
    TextureMap[mapTexelCount - 1] = 0x00010100u;                            // 2 / 3 = 0
    fillBumpMap(1);
    EXPECT_EQ(BumpMap[0], 2);
    EXPECT_EQ(BumpMap[mapTexelCount - 1], 0);
}

TEST(BumpMap, SmoothingIsInPlaceAndWrapsLinearly) {
    // One raised texel at the very end: its neighbours are the first texel
    // (k + 1 wraps), texel 511 (k + 512 wraps) and the texels before and above it.
    std::fill(std::begin(BumpMap), std::end(BumpMap), 0);
    BumpMap[mapTexelCount - 1] = 100;
    smoothBumpMap();
    EXPECT_EQ(BumpMap[0], 25);     // left neighbour wraps to the last texel
    EXPECT_EQ(BumpMap[1], 6);      // left neighbour already holds this pass's 25
    EXPECT_EQ(BumpMap[2], 1);
    EXPECT_EQ(BumpMap[3], 0);
    EXPECT_EQ(BumpMap[511], 25);   // upper neighbour wraps to the last texel
    EXPECT_EQ(BumpMap[512], 12);   // new left (511) and new upper (0): (25 + 25) / 4
    EXPECT_EQ(BumpMap[mapTexelCount - 2], 25);         // old right neighbour, 100
    EXPECT_EQ(BumpMap[mapTexelCount - 1 - 512], 25);   // old lower neighbour, 100
    // Its own old value takes no part: all four neighbours hold new 25s.
    EXPECT_EQ(BumpMap[mapTexelCount - 1], 25);
}

TEST(WireTexture, HeartInGreenOnWhiteWithinItsBoxAndTheLineTargetRestored) {
    uint32_t elsewhere[4];
    setLineTarget(elsewhere, 2, panelLineGreen);
    prefillTexture();
    buildWireTexture();
    EXPECT_EQ(lineTarget.pixels, elsewhere);
    EXPECT_EQ(lineTarget.stride, 2u);
    EXPECT_EQ(lineTarget.pixelValue, panelLineGreen);

    uint32_t minColumn = mapSide, maxColumn = 0, minRow = mapSide, maxRow = 0, green = 0;
    for (uint32_t row = 0; row < mapSide; ++row)
        for (uint32_t column = 0; column < mapSide; ++column) {
            uint32_t t = texel(column, row);
            ASSERT_TRUE(t == wireBackground || t == lineGreen) << std::hex << t << " at " << column << "," << row;
            if (t != lineGreen) continue;
            ++green;
            minColumn = std::min(minColumn, column), maxColumn = std::max(maxColumn, column);
            minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
        }
    EXPECT_EQ(minColumn, 156u);
    EXPECT_EQ(maxColumn, 356u);
    EXPECT_EQ(minRow, 180u);
    EXPECT_EQ(maxRow, 332u);
    EXPECT_GT(green, 1000u);
}

TEST(WireTexture, LeavesTheMeshStoreAlone) {
    meshStore.vertexCount = 1;
    meshStore.vertices[0] = {7, 8, 9};
    buildWireTexture();
    EXPECT_EQ(meshStore.vertexCount, 1);
    EXPECT_EQ(meshStore.vertices[0].x, 7);
}
