/*
 * Tests a lens-shaped sampler against an independent description of its density, a Gaussian cut
 * off by a rotated heptagon centred at (0.5, 0.5). BeyondHeptagon supplies the geometry in
 * coordinates relative to that centre, so table points are shifted or rescaled before they reach
 * it. CameraIris prepares the 512 × 512 table that the two sampling tests draw from, while the
 * density test queries an iris without a table.
 */
#include "engine/quor/src/samplers/QuorProceduralIrisSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"

namespace {

using namespace Quor;

constexpr double kApothem = 0.49 * 0.9009688679;  // 0.49 · cos(π / 7) ≈ 0.4415

// The largest signed distance of (x, y) beyond the heptagon's side lines, from the centre.
double BeyondHeptagon(double x, double y) {
    // The largest of the seven distances is never below minus the apothem, about -0.4415, so -1 is
    // a low enough start.
    double worst = -1;
    for (int i = 0; i < 7; ++i) {
        // The outward normal of side i is (sin a, -cos a). The 0.125 turns the heptagon by an
        // eighth of a side step, so no side is parallel to an axis.
        const double a = (i + 0.125) * 2.0 * std::numbers::pi / 7.0;
        worst = std::max(worst, x * std::sin(a) - y * std::cos(a) - kApothem);
    }
    return worst;
}

// The order matters: the size comes first, then the density values, then the sums over those
// values that mapping a point relies on.
Ref<ProceduralIrisSampler> CameraIris() {
    Ref<ProceduralIrisSampler> iris(new ProceduralIrisSampler);
    iris->createIntegralTable(512, 512);
    iris->initializeValuesFromDensity();
    iris->computeIntegralTable();
    return iris;
}

TEST(ProceduralIrisSampler, DensityIsAGaussianInsideTheHeptagon) {
    const ProceduralIrisSampler iris;
    EXPECT_FLOAT_EQ(iris.density(0.5f, 0.5f), 1.0f);
    // An offset of 0.49 is as long as the corner radius but misses the corners: along the nearest
    // side's normal it measures about 0.4625, more than the apothem of 0.4415.
    EXPECT_EQ(iris.density(0.5f, 0.99f), 0.0f);
    EXPECT_EQ(iris.density(0.99f, 0.5f), 0.0f);
    // The offset is 0.3, so the value is exp(-0.09 / 0.32) ≈ 0.755.
    EXPECT_NEAR(iris.density(0.5f, 0.8f), std::exp(-0.09 / 0.32), 1e-5);
    // Just inside and just outside each side line, at its foot.
    for (int i = 0; i < 7; ++i) {
        const double a = (i + 0.125) * 2.0 * std::numbers::pi / 7.0;
        const double nx = std::sin(a);
        const double ny = -std::cos(a);
        const float inside = iris.density(static_cast<float>(0.5 + nx * (kApothem - 1e-3)),
                                          static_cast<float>(0.5 + ny * (kApothem - 1e-3)));
        const float outside = iris.density(static_cast<float>(0.5 + nx * (kApothem + 1e-3)),
                                           static_cast<float>(0.5 + ny * (kApothem + 1e-3)));
        EXPECT_NEAR(inside, std::exp(-(kApothem - 1e-3) * (kApothem - 1e-3) / 0.32), 1e-4) << i;
        EXPECT_EQ(outside, 0.0f) << i;
    }
}

TEST(ProceduralIrisSampler, LensSamplesFillTheHeptagonWithTheGaussianFalloff) {
    const Ref<ProceduralIrisSampler> iris = CameraIris();
    constexpr int kBins = 10;
    constexpr double kMaxRadius = 0.5;
    std::vector<double> sampled(kBins, 0.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    constexpr int kSamples = 400'000;
    const double cell = 1.0 / 512.0;
    for (int i = 0; i < kSamples; ++i) {
        const float4 p = iris->mapPoint(uniform(random), uniform(random));
        const double x = p[0] - 0.5;
        const double y = p[1] - 0.5;
        // A mapped point may overshoot a side by one cell diagonal, about 0.0028, because the
        // table resolves the edge only to whole cells.
        ASSERT_LE(BeyondHeptagon(x, y), cell * std::sqrt(2.0)) << x << ", " << y;
        const double r = std::sqrt(x * x + y * y);
        // A radius of 0.32 goes to bin 6; the clamp keeps a radius of 0.5 or more in the last bin.
        sampled[std::min(kBins - 1, static_cast<int>(r / kMaxRadius * kBins))] += 1;
    }

    // The same radial histogram integrated over the heptagon on a fine grid.
    std::vector<double> expected(kBins, 0.0);
    double weight = 0;
    constexpr int kGrid = 2000;
    for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
            const double x = (i + 0.5) / kGrid - 0.5;
            const double y = (j + 0.5) / kGrid - 0.5;
            if (BeyondHeptagon(x, y) > 0) continue;
            const double r2 = x * x + y * y;
            const double w = std::exp(-r2 / 0.32);
            expected[std::min(kBins - 1, static_cast<int>(std::sqrt(r2) / kMaxRadius * kBins))] +=
                w;
            // Dividing by this sum turns the bins into shares, so the Gaussian needs no
            // normalising factor and the grid spacing cancels.
            weight += w;
        }
    }
    for (int b = 0; b < kBins; ++b) {
        const double share = expected[b] / weight;
        const double measured = sampled[b] / kSamples;
        // Several standard errors, plus the table's cell-corner discretisation.
        EXPECT_NEAR(measured, share, 5.0 * std::sqrt(share / kSamples) + 0.004) << "bin " << b;
    }
}

TEST(ProceduralIrisSampler, SampleTableHoldsQuadrantPointsInMinusOneToOne) {
    const Ref<ProceduralIrisSampler> iris = CameraIris();
    std::srand(11);
    iris->createSampleTable(4);
    iris->computeSampleTable();
    ASSERT_EQ(iris->sampleTableSize(), 16);
    // An argument of 4 gives 16 points per block, and the four blocks lie one after another, so
    // block 2 starts at entry 32.
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < 16; ++i) {
            const float4& p = iris->sampleTable()[block * 16 + i];
            EXPECT_GE(p[0], -1.0f);
            EXPECT_LE(p[0], 1.0f);
            EXPECT_EQ(p[2], -1.0f);
            EXPECT_EQ(p[3], -1.0f);
            // Rescaled to [−1, 1]², the points still lie inside the heptagon.
            EXPECT_LE(BeyondHeptagon(p[0] * 0.5, p[1] * 0.5), 2.0 / 512.0);
        }
    }
}

}  // namespace
