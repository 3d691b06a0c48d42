#include <gtest/gtest.h>

#include "maps/random_source.h"

TEST(RandomSource, KnownSequences) {
    randomState = 0;
    EXPECT_EQ(nextRandom(0, 255), 18);
    EXPECT_EQ(randomState, 0x1249);
    EXPECT_EQ(nextRandom(0, 255), 52);
    EXPECT_EQ(randomState, 0x3492);
    EXPECT_EQ(nextRandom(0, 255), 88);
    EXPECT_EQ(nextRandom(0, 255), 124);
    EXPECT_EQ(nextRandom(0, 255), 129);
    EXPECT_EQ(nextRandom(0, 255), 161);
    randomState = 0;
    for (int expected : {28, 81, 138, 195}) EXPECT_EQ(nextRandom(0, 399), expected);
}

TEST(RandomSource, NeverReturnsHiAndSeedsFromLow16Bits) {
    seedRandom(0x123456789ABCDEFull);
    EXPECT_EQ(randomState, 0xCDEF);
    for (int i = 0; i < 70000; ++i) {
        int32_t r = nextRandom(0, 255);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 255);
    }
    for (int i = 0; i < 70000; ++i) {
        int32_t r = nextRandom(220, 255);
        ASSERT_GE(r, 220);
        ASSERT_LT(r, 255);
    }
}
