/*
 * Projects light into nine spherical harmonic coefficients and checks the diffuse irradiance read
 * back from them. Samples are added with incrementSphericalHarmonics, and
 * computeDiffuseSphericalHarmonicMatrix then turns the sums into 4×4 matrices. One evaluation
 * reads the coefficients directly and the other reads the matrices, so the second shows new
 * samples only after that compute step. The tests compare both with each other and with values
 * known in closed form.
 */
#include "engine/quor/src/Math/QuorSphericalHarmonics9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/quor/src/asset/QuorRef.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"

namespace {

using Quor::float4;
using Quor::Ref;
using Quor::SphericalHarmonics9;

constexpr float kPi = std::numbers::pi_v<float>;

// Skips the fourth lane, where the two evaluations differ: the matrix one gives 1, the direct one
// carries the light's own fourth lane.
void ExpectRgbNear(const float4& actual, float expected, float tolerance) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected, tolerance) << "lane " << i;
}

// Equal-area quadrature of the sphere: cells uniform in z = cos θ and in φ, each of solid
// angle 4π / (rings · sectors), sampled at its centre.
template <class Radiance>
void Project(SphericalHarmonics9& sh, Radiance radiance, int rings = 200, int sectors = 400) {
    const float weight = 4.0f * kPi / static_cast<float>(rings * sectors);
    for (int r = 0; r < rings; ++r) {
        // Ring centres run from −0.995 to 0.995 for 200 rings. With an even count none falls on z
        // = 0, so a light that covers just the upper half gets exactly half of the samples.
        const float z = -1.0f + (2.0f * static_cast<float>(r) + 1.0f) / static_cast<float>(rings);
        const float s = std::sqrt(1.0f - z * z);
        for (int k = 0; k < sectors; ++k) {
            const float phi = 2.0f * kPi * (static_cast<float>(k) + 0.5f) / sectors;
            const float4 direction(s * std::cos(phi), s * std::sin(phi), z, 0.0f);
            sh.incrementSphericalHarmonics(radiance(direction), direction, weight);
        }
    }
}

// Three independent Gaussian values, normalised, give directions spread evenly over the sphere.
// Drawing them in separate initialisers fixes their order, which the arguments of a single call
// would not.
float4 RandomNormal(std::mt19937& generator) {
    std::normal_distribution<float> gauss;
    const float x = gauss(generator), y = gauss(generator), z = gauss(generator);
    const float r = 1.0f / std::sqrt(x * x + y * y + z * z);
    return float4(x * r, y * r, z * r, 0.0f);
}

TEST(QuorSphericalHarmonics9, UniformRadianceOneGivesIrradiancePiByBothEvaluations) {
    // Declared first so that it is destroyed last: the reference must hand its block back before
    // the allocator checks that none is left.
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    Ref<SphericalHarmonics9> sh(new SphericalHarmonics9());
    ASSERT_TRUE(sh);
    EXPECT_TRUE(quor_test::IsAligned(sh.get(), 16));
    sh->clearSphericalHarmonics();
    // Only band 0 carries uniform light: its coefficient is 0.282095 · 4π ≈ 3.545, and 3.545 ·
    // 0.282095 · π gives π.
    Project(*sh, [](const float4&) { return float4(1, 1, 1, 1); });
    sh->computeDiffuseSphericalHarmonicMatrix();

    std::mt19937 generator(3);
    for (int i = 0; i < 100; ++i) {
        const float4 n = RandomNormal(generator);
        ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColor(n), kPi, 2e-3f);
        ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColorWithMatrix(n), kPi, 2e-3f);
    }
}

TEST(QuorSphericalHarmonics9, SkyAboveGivesTheOrderTwoCosineLobe) {
    // Radiance 1 from the upper half of the sky. The exact irradiance for a normal at angle
    // θ from +z is π(1 + cos θ)/2: linear in cos θ, so bands 0 and 1 carry all of it.
    Ref<SphericalHarmonics9> sh(new SphericalHarmonics9());
    // Adds samples without clearing first, so it depends on a new object starting with zero
    // coefficients.
    Project(*sh,
            [](const float4& d) { return d.z() > 0.0f ? float4(1, 1, 1, 1) : float4(0, 0, 0, 0); });
    sh->computeDiffuseSphericalHarmonicMatrix();
    // The expected value falls from π at θ = 0 to 0 at θ = π. Band 2 adds nothing, since 3z² − 1
    // integrates to zero over the upper half.
    for (float theta : {0.0f, 0.5f, 1.2f, 2.0f, kPi}) {
        const float4 n(std::sin(theta), 0.0f, std::cos(theta), 0.0f);
        const float expected = kPi / 2 + kPi / 2 * std::cos(theta);
        ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColor(n), expected, 5e-3f);
        ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColorWithMatrix(n), expected, 5e-3f);
    }
}

TEST(QuorSphericalHarmonics9, OneSampleStraightUpGivesThePublishedCoefficients) {
    Ref<SphericalHarmonics9> sh(new SphericalHarmonics9());
    sh->clearSphericalHarmonics();
    sh->incrementSphericalHarmonics(float4(1, 1, 1, 1), float4(0, 0, 1, 0), 1.0f);
    // Entries 0, 2 and 6 are the basis functions that don't vanish at z = 1: the constant,
    // 0.488603·z and 0.315392·(3z² − 1) = 0.630784.
    const float expected[9] = {0.282095f, 0, 0.488603f, 0, 0, 0, 0.630784f, 0, 0};
    for (int i = 0; i < 9; ++i)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(sh->getCoefficient(i)[lane], expected[i], 1e-6f) << i;
    sh->computeDiffuseSphericalHarmonicMatrix();

    const float4 up(0, 0, 1, 0), down(0, 0, -1, 0);
    // Bands 0, 1 and 2 are weighted by π, 2π/3 and π/4, giving 0.25 + 0.5 + 0.3125 = 1.0625.
    // Looking down flips the sign of band 1 alone: 0.25 − 0.5 + 0.3125 = 0.0625.
    ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColor(up), 1.0625f, 1e-5f);
    ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColorWithMatrix(up), 1.0625f, 1e-5f);
    ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColor(down), 0.0625f, 1e-5f);
    ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColorWithMatrix(down), 0.0625f, 1e-5f);
    EXPECT_EQ(sh->getUnoccludedDiffuseWeightedColorWithMatrix(up).w(), 1.0f);
    EXPECT_NEAR(sh->getUnoccludedDiffuseWeightedColor(up).w(), 1.0625f, 1e-5f);

    // Clearing leaves the matrix: the last computed light still shows through it.
    sh->clearSphericalHarmonics();
    ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColorWithMatrix(up), 1.0625f, 1e-5f);
    ExpectRgbNear(sh->getUnoccludedDiffuseWeightedColor(up), 0.0f, 0.0f);
}

TEST(QuorSphericalHarmonics9, BothEvaluationsAgreeOnAnyLightAndGivenMatricesAreQuadraticForms) {
    Ref<SphericalHarmonics9> sh(new SphericalHarmonics9());
    std::mt19937 generator(19);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 50; ++i)
        sh->incrementSphericalHarmonics(
            float4(unit(generator), unit(generator), unit(generator), 1), RandomNormal(generator),
            unit(generator));
    sh->computeDiffuseSphericalHarmonicMatrix();
    for (int i = 0; i < 50; ++i) {
        const float4 n = RandomNormal(generator);
        const float4 direct = sh->getUnoccludedDiffuseWeightedColor(n);
        const float4 viaMatrix = sh->getUnoccludedDiffuseWeightedColorWithMatrix(n);
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_NEAR(direct[lane], viaMatrix[lane], 1e-4f);
    }

    // Arbitrary matrices, not symmetric ones, so the evaluation has to use all sixteen entries of
    // each.
    float red[16], green[16], blue[16];
    for (int i = 0; i < 16; ++i) {
        red[i] = unit(generator);
        green[i] = -unit(generator);
        blue[i] = static_cast<float>(i);
    }
    // Setting three colour channels must leave the fourth lane of the stored entries as it was.
    const float4 laneThreeBefore = sh->getMatrixEntry(3, 3);
    sh->setSphericalHarmonicsMatrices(red, green, blue);
    EXPECT_EQ(sh->getMatrixEntry(3, 3).w(), laneThreeBefore.w());
    const float4 n = RandomNormal(generator);
    const float v[4] = {n.x(), n.y(), n.z(), 1.0f};
    const float* channels[3] = {red, green, blue};
    const float4 result = sh->getUnoccludedDiffuseWeightedColorWithMatrix(n);
    for (int c = 0; c < 3; ++c) {
        // Reference value of vᵀMv with v = (n, 1), entries in row order, summed in double to keep
        // rounding out of it. For n = (0, 0, 1) blue would add entries 10, 11, 14 and 15, giving
        // 50.
        double quadratic = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                quadratic += v[i] * channels[c][4 * i + j] * v[j];
        EXPECT_NEAR(result[c], quadratic, 1e-4) << "channel " << c;
    }
}

}  // namespace
