#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "maps/lights.h"
#include "maps/random_source.h"

namespace {

uint32_t lightTexel(int column, int row) { return LightMap[row * mapSide + column]; }
uint32_t environmentTexel(int column, int row) { return EnvironmentMap[row * mapSide + column]; }

class StartLights : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lightSet = startLightSet;
        normaliseLights();
        buildEnvironmentMap();
        buildLightMap();
    }
};

}  // namespace

TEST_F(StartLights, KnownTexels) {
    struct Case {
        const char* map;
        int column, row;
        uint32_t expected;
    };
    const Case cases[] = {
        // Light 0 points along (0, 0, -1): t = 1 adds nothing; lights 1 and 2 give the colour.
        {"light", 256, 256, 0x005F8234u},
        // Just off the axis light 0's t falls below 1 and lifts blue and green to 255.
        {"light", 257, 256, 0x005FFFFFu},
        // t is 1, above 1 and exactly 0 for the three lights.
        {"light", 0, 0, 0x00000000u},
        {"environment", 256, 256, 0xFF37FFFFu},
        {"environment", 0, 0, 0xFF011701u},
    };
    for (const Case& c : cases) {
        uint32_t got = c.map[0] == 'l' ? lightTexel(c.column, c.row) : environmentTexel(c.column, c.row);
        EXPECT_EQ(got, c.expected) << c.map << " (" << c.column << ", " << c.row << ")";
    }
}

TEST_F(StartLights, TopBytesAreFixed) {
    for (uint32_t k = 0; k < mapTexelCount; ++k) {
        ASSERT_EQ(LightMap[k] >> 24, 0x00u) << k;
        ASSERT_EQ(EnvironmentMap[k] >> 24, 0xFFu) << k;
    }
}

// The bump look-up reads the EnvironmentMap through its framed copy: every
// build leaves the copy black on its frame and the map's texel inside, after
// new lights as at the start.
TEST_F(StartLights, FramedCopyFollowsEachBuild) {
    auto expectFramedCopy = [] {
        for (int row = -1; row <= 512; ++row)
            for (int column = -1; column <= 512; ++column) {
                const bool inside = row >= 0 && row < 512 && column >= 0 && column < 512;
                ASSERT_EQ(FramedEnvironmentMap[(row + 1) * framedSide + column + 1],
                          inside ? environmentTexel(column, row) : 0u)
                    << column << ", " << row;
            }
    };
    expectFramedCopy();
    const LightSet saved = lightSet;
    randomiseLights(0x1234);
    normaliseLights();
    buildEnvironmentMap();
    expectFramedCopy();
    lightSet = saved;
    buildEnvironmentMap();
    expectFramedCopy();
}

TEST_F(StartLights, RebuildIsBitForBit) {
    std::vector<uint32_t> light(LightMap, LightMap + mapTexelCount);
    std::vector<uint32_t> environment(EnvironmentMap, EnvironmentMap + mapTexelCount);
    std::memset(LightMap, 0xAB, sizeof LightMap);
    std::memset(EnvironmentMap, 0xAB, sizeof EnvironmentMap);
    buildLightMap();
    buildEnvironmentMap();
    EXPECT_TRUE(std::equal(light.begin(), light.end(), LightMap));
    EXPECT_TRUE(std::equal(environment.begin(), environment.end(), EnvironmentMap));
}

TEST(LightColour, EndsOfTheIntensityRange) {
    const Light& light = startLightSet.lights[2];   // peak 25, 255, 255; diffuse 13, 1, 1; ambient 70, 30, 70
    EXPECT_EQ(lightColour(light, 1.0), 0x00FFFF19u);
    // At t = 0 the ambient level s * a / (d + a + s): 25*70/108 = 16.2, 255*30/286 = 26.7, 255*70/326 = 54.8.
    EXPECT_EQ(lightColour(light, 0.0), 0x00371B10u);
}

TEST(Lights, NormaliseKeepsAZeroDirection) {
    LightSet saved = lightSet;
    lightSet = startLightSet;
    lightSet.lights[1].direction = {0.0f, 0.0f, 0.0f};
    normaliseLights();
    EXPECT_EQ(lightSet.lights[1].direction.x, 0.0f);
    EXPECT_EQ(lightSet.lights[1].direction.z, 0.0f);
    EXPECT_FLOAT_EQ(lightSet.lights[0].direction.z, -1.0f);
    EXPECT_FLOAT_EQ(lightSet.lights[2].direction.x, 0.5f / std::sqrt(1.5f));
    lightSet = saved;
}

// From state 0 the draws follow the random source's sequence, in the order
// direction x, y, z, then peak, diffuse and ambient blue, green, red.
TEST(Lights, RandomiseDrawsInOrder) {
    LightSet saved = lightSet;
    randomiseLights(0x12340000u);   // low 16 bits 0
    uint16_t state = 0;
    auto draw = [&](int lo, int hi) {
        uint16_t s = static_cast<uint16_t>(state + 0x9248u);
        state = static_cast<uint16_t>((s >> 3) | (s << 13));
        return lo + static_cast<int>((static_cast<uint32_t>(hi - lo) * state) >> 16);
    };
    for (const Light& light : lightSet.lights) {
        EXPECT_EQ(light.direction.x, (draw(0, 800) - 400) / 400.0f);
        EXPECT_EQ(light.direction.y, (draw(0, 800) - 400) / 400.0f);
        EXPECT_EQ(light.direction.z, -draw(0, 1000) / 500.0f);
        int peak[3], diffuse[3];
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(light.peakColour[ch], peak[ch] = draw(220, 255));
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(light.diffuseWeight[ch], diffuse[ch] = draw(100, peak[ch]));
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(light.ambientWeight[ch], draw(1, diffuse[ch]));
            EXPECT_GE(light.ambientWeight[ch], 1);
            EXPECT_LT(light.ambientWeight[ch], light.diffuseWeight[ch]);
            EXPECT_LT(light.diffuseWeight[ch], light.peakColour[ch]);
        }
    }
    EXPECT_EQ(randomState, state);
    lightSet = saved;
}
