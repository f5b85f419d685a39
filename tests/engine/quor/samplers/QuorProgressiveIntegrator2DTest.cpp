/*
 * Tests how pixel, lane and pass numbers are turned into stratified samples, from the permutation
 * tables of Scrambler up to the ray-query overloads of ProgressiveIntegrator2D. The integrator
 * picks a stratum for the pass through scrambled tables and places the sample inside it with a
 * jitter pair, given directly or read from the RenderContext. Tests that depend on table contents
 * seed std::rand before the tables are created, so their results repeat. The statistical test then
 * measures the error this stratification leaves, and the last test covers the plain Integrator2D
 * loop over its strata.
 */
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/samplers/QuorScrambler.h"

namespace {

using namespace Quor;

// Takes the values by copy because it sorts them. A duplicate, a gap, a value outside 0 to n - 1
// or a wrong count all make the comparison with 0, 1, …, n - 1 fail.
bool IsPermutation(std::vector<int> values, int n) {
    std::sort(values.begin(), values.end());
    std::vector<int> identity(static_cast<std::size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    return values == identity;
}

TEST(Scrambler, RowsAndFullRangeTablesArePermutations) {
    // 64 is a power of two and the other two sizes are not, so both kinds of index reduction are
    // covered.
    for (int n : {64, 36, 12}) {
        std::srand(3);
        Scrambler scrambler;
        scrambler.createTables(n, 256);
        EXPECT_EQ(scrambler.isPowerOfTwo(), n == 64);
        // The last value of a, and 256 and 1000 for c, lie beyond the table sizes; 1000 has to act
        // like 232.
        for (int a : {0, 5, n - 1, n + 3}) {
            for (int c : {0, 1, 255, 256, 1000}) {
                std::vector<int> answers;
                for (int b = 0; b < n; ++b)
                    answers.push_back(scrambler.scramble(a, b, c));
                EXPECT_TRUE(IsPermutation(answers, n)) << n << " " << a << " " << c;
                // Reductions are modulo the sizes.
                EXPECT_EQ(scrambler.scramble(a + n, 3 + n, c + 256), scrambler.scramble(a, 3, c));
            }
        }
        std::vector<int> fullRange;
        // Starting at 7n checks the reduction as well: for n = 12 the inputs 84 to 95 hit each
        // remainder once.
        for (int i = 0; i < n; ++i)
            fullRange.push_back(scrambler.scrambleFullRange(7 * n + i));
        EXPECT_TRUE(IsPermutation(fullRange, n));
    }
}

TEST(Scrambler, SameSizesKeepTheTables) {
    std::srand(5);
    Scrambler scrambler;
    scrambler.createTables(16, 4);
    const int before = scrambler.scramble(3, 4, 1);
    // With a new seed, rebuilt tables would most likely give another answer, so an equal one shows
    // that the second call kept them.
    std::srand(99);
    scrambler.createTables(16, 4);
    EXPECT_EQ(scrambler.scramble(3, 4, 1), before);
}

class ProgressiveIntegrator2DTest : public ::testing::TestWithParam<int> {};

// Each pixel and lane, negative pixels included, visits every stratum once per cycle of N
// passes, in a new order each cycle.
TEST_P(ProgressiveIntegrator2DTest, EveryCycleOfPassesVisitsEveryStratumOnce) {
    const int n = GetParam();
    std::srand(17);
    ProgressiveIntegrator2D integrator;
    integrator.setNumberOfSamples(n);
    ASSERT_EQ(integrator.totalSamples(), n);
    // Both pixel ranges cross zero, so negative coordinates have to be reduced to valid table
    // indices too.
    for (int y = -21; y < 19; y += 3) {
        for (int x = -37; x < 40; x += 5) {
            for (int lane = 0; lane < 4; ++lane) {
                std::vector<int> first;
                std::vector<int> second;
                // Pass d belongs to the first cycle and d + n to the second; they are collected
                // separately because each cycle must be complete by itself.
                for (int d = 0; d < n; ++d) {
                    float u = 0;
                    float v = 0;
                    // A jitter of 0.5 puts the sample at the centre of its stratum, so truncation
                    // recovers the cell without trouble from rounding. With 8 rows, stratum 3
                    // gives 0.4375, and 0.4375 · 8 = 3.5 becomes 3.
                    integrator.stratifiedUV(x, y, lane, d, 0.5f, 0.5f, &u, &v);
                    ASSERT_TRUE(u > 0 && u < 1 && v > 0 && v < 1);
                    const int i = static_cast<int>(u * integrator.uSamples());
                    const int j = static_cast<int>(v * integrator.vSamples());
                    // Numbers the strata row by row; in an 8 × 8 grid i = 3, j = 2 is stratum 19.
                    // getScrambledRaySample has to use the same numbering.
                    first.push_back(j * integrator.uSamples() + i);
                    integrator.stratifiedUV(x, y, lane, d + n, 0.5f, 0.5f, &u, &v);
                    second.push_back(static_cast<int>(v * integrator.vSamples()) *
                                         integrator.uSamples() +
                                     static_cast<int>(u * integrator.uSamples()));
                    EXPECT_EQ(integrator.getScrambledRaySample(x, y, lane, d), first.back());
                }
                ASSERT_TRUE(IsPermutation(first, n)) << x << ", " << y << " lane " << lane;
                ASSERT_TRUE(IsPermutation(second, n)) << x << ", " << y << " lane " << lane;
                EXPECT_NE(first, second) << x << ", " << y << " lane " << lane;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, ProgressiveIntegrator2DTest, ::testing::Values(64, 36));

// The share of cosine-weighted directions (cos θ = √(1 − v)) with cos θ < 0.75 is 0.5625.
// After 64 stratified passes only the stratum row that straddles the threshold is left to
// chance: its 8 jittered samples give an RMS error of √8 · 0.5 / 64 ≈ 0.0221, and √16 · 0.5 /
// 128 ≈ 0.0156 after 128; plain random numbers give √(0.5625 · 0.4375 / 64) ≈ 0.0620.
TEST(ProgressiveIntegrator2D, StratifiedCosineDirectionsConvergeAtTheStratifiedRate) {
    std::srand(23);
    ProgressiveIntegrator2D integrator;
    integrator.setNumberOfSamples(64);
    RenderContext context;
    // The cosine is below 0.75 exactly when v exceeds 0.4375. With 8 rows that is 3.5 rows up, the
    // middle of row 3, so each of that row's 8 samples counts with probability one half while the
    // other rows are certain.
    const auto below = [](float v) {
        const float cosTheta = std::sqrt(1.0f - v);
        return cosTheta < 0.75f ? 1.0 : 0.0;
    };
    double squared64 = 0;
    double squared128 = 0;
    double squaredRandom = 0;
    double mean128 = 0;
    int estimates = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            for (int lane = 0; lane < 4; ++lane) {
                double hits = 0;
                double randomHits = 0;
                for (int pass = 0; pass < 128; ++pass) {
                    // The pair has to change with every pass. With a fixed one the 8 samples of
                    // the straddling row would fall on the same side together, and the estimate
                    // would be off by 4 / 64 = 0.0625 every time.
                    context.drawJitter();
                    float u = 0;
                    float v = 0;
                    integrator.generateUV(x, y, lane, pass, context, &u, &v);
                    hits += below(v);
                    // The plain random estimate stops at 64 draws so that it is compared with the
                    // stratified one at an equal count.
                    if (pass < 64) randomHits += below(context.nextRandomFloat());
                    // Takes the 64-pass error at the end of the first cycle, while the hits go on
                    // adding up for the 128-pass estimate.
                    if (pass == 63) squared64 += std::pow(hits / 64 - 0.5625, 2);
                }
                squared128 += std::pow(hits / 128 - 0.5625, 2);
                squaredRandom += std::pow(randomHits / 64 - 0.5625, 2);
                mean128 += hits / 128;
                ++estimates;
            }
        }
    }
    // Root mean square over 24 · 24 · 4 = 2304 estimates, measured from the exact share and not
    // from their own mean. The bounds below allow a tenth of each predicted error.
    const double rms64 = std::sqrt(squared64 / estimates);
    const double rms128 = std::sqrt(squared128 / estimates);
    const double rmsRandom = std::sqrt(squaredRandom / estimates);
    RecordProperty("rms64", std::to_string(rms64));
    RecordProperty("rms128", std::to_string(rms128));
    RecordProperty("rmsRandom", std::to_string(rmsRandom));
    EXPECT_NEAR(mean128 / estimates, 0.5625, 0.002);
    EXPECT_NEAR(rms64, 0.0221, 0.00221);
    EXPECT_NEAR(rms128, 0.0156, 0.00156);
    EXPECT_NEAR(rmsRandom, 0.0620, 0.0062);
    EXPECT_GT(rmsRandom, 1.1 * 0.0221);  // unstratified sampling misses the stratified rate
}

TEST(ProgressiveIntegrator2D, RayTreeFormsReadTheirSampleIndex) {
    std::srand(29);
    ProgressiveIntegrator2D integrator;
    integrator.setNumberOfSamples(64);
    RenderContext context;
    context.setJitter(0.25f, 0.75f);
    const int n = integrator.totalSamples();
    // The fields are named after the bit position at which each is packed into mnKindBits.
    struct Case {
        unsigned c4, c12, c20;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{2, 0, 1}, Case{1, 3, 2}}) {
        RayQueryContext query;
        query.mnPixelX = -3;
        query.mnPixelY = 5;
        query.mnLane = 2;
        query.mnPass = 9;
        query.mnKindBits = 2u | (c.c4 << 4) | (c.c12 << 12) | (c.c20 << 20);
        float u = 0;
        float v = 0;
        integrator.generateUV(query, context, &u, &v);
        // The ray kind adds whole cycles to the pass, so the place within the cycle stays 9 while
        // the order changes. For (1, 3, 2) the factor is 17 · 3 + 11 · 2 + 5 · 1 = 78, and the
        // index is 78 · 64 + 9 = 5001.
        const int d2 = static_cast<int>((17 * c.c12 + 11 * c.c20 + 5 * c.c4) * n) + 9;
        float eu = 0;
        float ev = 0;
        integrator.stratifiedUV(-3, 5, 2, d2, 0.25f, 0.75f, &eu, &ev);
        EXPECT_EQ(u, eu);
        EXPECT_EQ(v, ev);

        // The one-dimensional form uses a different index, in which c12 plays no part: (1, 3, 2)
        // gives 3 · 64 + 9 = 201.
        const int d1 = static_cast<int>((c.c4 + c.c20) * n) + 9;
        float one = 0;
        integrator.generateU(query, context, &one);
        const int stratum = integrator.getScrambledRaySample(-3, 5, 2, d1);
        // Here the 64 strata divide the unit interval directly, not as an 8 × 8 grid. Stratum 10
        // allows 0.15625 to 0.171875, and only this interval is checked, not the position inside
        // it.
        EXPECT_GE(one, stratum / 64.0f);
        EXPECT_LE(one, (stratum + 1) / 64.0f);
    }
    // The packet form takes the lane as an argument. Pass 70 already lies in the second cycle of
    // 64.
    RayPacketQueryContext packet;
    packet.mnPixelX = 4;
    packet.mnPixelY = -7;
    packet.mnPass = 70;
    float u = 0;
    float v = 0;
    integrator.generateUV(packet, 3, context, &u, &v);
    float eu = 0;
    float ev = 0;
    integrator.stratifiedUV(4, -7, 3, 70, 0.25f, 0.75f, &eu, &ev);
    EXPECT_EQ(u, eu);
    EXPECT_EQ(v, ev);
}

TEST(ProgressiveIntegrator2D, OneSampleFallsBackToTheJitterPairAndPlainRandoms) {
    ProgressiveIntegrator2D integrator;  // the layout of one sample
    RenderContext context;
    context.setJitter(0.125f, 0.625f);
    float u = 0;
    float v = 0;
    integrator.generateUV(100, 200, 1, 5, context, &u, &v);
    EXPECT_EQ(u, 0.125f);
    EXPECT_EQ(v, 0.625f);
    // The pair form returned the jitter unchanged, but generateU has to draw anew: more than 8
    // distinct values in 16 calls rules out a constant answer.
    std::set<float> draws;
    for (int i = 0; i < 16; ++i) {
        integrator.generateU(100, 200, 1, i, context, &u);
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
        draws.insert(u);
    }
    EXPECT_GT(draws.size(), 8u);
}

TEST(Integrator2D, StrataLoopFillsTheHalvesThatLaneAndPassSelect) {
    RenderContext context;
    Integrator2D integrator;
    integrator.setNumberOfSamples(12);  // 4 × 3
    // Bit 0 of the parity selects the half along u and bit 1 the half along v; parity 2 means the
    // lower half in u and the upper half in v.
    for (int parity = 0; parity < 4; ++parity) {
        std::set<std::pair<int, int>> visited;
        integrator.forEachStratum(parity, context, [&](float u, float v) {
            const float halfU = u * integrator.uSamples() * 2.0f;
            const float halfV = v * integrator.vSamples() * 2.0f;
            // The grid has 8 × 6 half cells. The limit keeps a coordinate of exactly 1 in the last
            // of them; half cell 5 is the upper half of stratum 2.
            const int cellU = static_cast<int>(std::min(halfU, 7.999f));
            const int cellV = static_cast<int>(std::min(halfV, 5.999f));
            EXPECT_EQ(cellU & 1, parity & 1);
            EXPECT_EQ(cellV & 1, (parity >> 1) & 1);
            visited.insert({cellU / 2, cellV / 2});
        });
        EXPECT_EQ(visited.size(), 12u);
    }
}

}  // namespace
