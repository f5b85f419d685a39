/*
 * Compares MersenneTwister with known outputs and with std::mt19937, draw by draw. It also pins
 * down the conversion to floats in the closed range 0 to 1 and the moment at which a new seed
 * takes effect.
 */
#include "engine/quor/src/Core/QuorMersenneTwister.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Quor::MersenneTwister;

TEST(QuorMersenneTwister, Seed5489GivesThePublishedReferenceOutputs) {
    MersenneTwister generator(5489u);
    EXPECT_EQ(generator.nextUInt(), 3499211612u);
    // Skips draws 2 to 9999, so the next value is the ten thousandth.
    for (int i = 2; i < 10000; ++i)
        generator.nextUInt();
    EXPECT_EQ(generator.nextUInt(), 4123659995u);
}

// The block refill is vectorised with the wrap-round groups apart; the library's
// sequential generator is the reference across many refills and several seeds.
TEST(QuorMersenneTwister, MatchesTheSequentialAlgorithmAcrossRefills) {
    for (unsigned int seed : {0u, 1u, 5489u, 0xFFFFFFFFu, 123456789u}) {
        MersenneTwister generator(seed);
        std::mt19937 reference(seed);
        // 3127 draws are five full blocks of 624 and seven more, so every block boundary on the
        // way is crossed.
        for (int i = 0; i < 5 * 624 + 7; ++i)
            ASSERT_EQ(generator.nextUInt(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(QuorMersenneTwister, FloatsAreTheTopBitsOverTwoToTheTwentyFourMinusOne) {
    MersenneTwister generator(0u);
    std::mt19937 reference(0u);
    const uint32_t first = reference();
    EXPECT_EQ(generator.nextFloat(), static_cast<float>(first >> 8) / 16777215.0f);
    EXPECT_EQ(MersenneTwister::ToUnitFloat(0xFFFFFFFFu), 1.0f);
    // The low eight bits are dropped: 255 >> 8 is 0, while 256 >> 8 is 1 and gives the smallest
    // positive result.
    EXPECT_EQ(MersenneTwister::ToUnitFloat(255u), 0.0f);
    EXPECT_GT(MersenneTwister::ToUnitFloat(256u), 0.0f);
    for (int i = 0; i < 10000; ++i) {
        const float f = generator.nextFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

TEST(QuorMersenneTwister, InitializeTakesEffectAtTheNextRefill) {
    MersenneTwister generator(5489u);
    std::mt19937 old(5489u);
    EXPECT_EQ(generator.initialize(42u), 624u);
    // The block made from the old seed is still served in full, even though nothing had been drawn
    // before reseeding.
    for (int i = 0; i < 624; ++i)
        ASSERT_EQ(generator.nextUInt(), old());
    std::mt19937 reseeded(42u);
    for (int i = 0; i < 624; ++i)
        ASSERT_EQ(generator.nextUInt(), reseeded());
}

}  // namespace
