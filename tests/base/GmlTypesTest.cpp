/*
 * Checks products and inverses of random matrices, then normalisation, box markers and colour
 * equality on hand-picked values. The random draws come from fixed seeds, so a failing draw comes
 * back on the next run, and their results are compared within tolerances because rounding depends
 * on the order of the arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

namespace {

gml::Matrix4f RandomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    gml::Matrix4f m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = d(rng);
    return m;
}

TEST(GmlMatrix, ProductAppliesRightFactorFirst) {
    std::mt19937 rng(7);
    const gml::Matrix4f a = RandomMatrix(rng), b = RandomMatrix(rng);
    const gml::Vector4f p(0.3f, -1.2f, 2.0f, 1.0f);
    const gml::Vector4f lhs = (a * b) * p, rhs = a * (b * p);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(lhs[i], rhs[i], 1e-4f);
}

TEST(GmlMatrix, InverseTimesMatrixIsIdentity) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        const gml::Matrix4f m = RandomMatrix(rng);
        float r = 0.0f;
        const gml::Matrix4f inv = gml::Inverse(m, &r);
        // As a matrix nears singular, r and the rounding error in the inverse both grow, so beyond
        // 1000 the 2e-3 tolerance below need not hold.
        if (!std::isfinite(r) || std::fabs(r) > 1e3f) continue;  // near-singular draws
        const gml::Matrix4f p = m * inv;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(p(row, c), row == c ? 1.0f : 0.0f, 2e-3f);
    }
}

TEST(GmlMatrix, SingularMatrixGivesNonFiniteReciprocal) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    // A zero column makes the determinant 0, so its reciprocal cannot be finite.
    m.col[2] = gml::Vector4f{};
    float r = 0.0f;
    gml::Inverse(m, &r);
    EXPECT_FALSE(std::isfinite(r));
}

TEST(GmlVector, NormalisationFollowsTheThreshold) {
    const gml::Vector4f tiny(0.0005f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(gml::Normalized(tiny), gml::Vector4f{});
    EXPECT_EQ(gml::NormalizedOrTiny(tiny), gml::Vector4f::Splat(1e-12f));
    const gml::Vector4f n = gml::Normalized(gml::Direction(3.0f, 4.0f, 0.0f));
    EXPECT_NEAR(n.x(), 0.6f, 1e-6f);
    EXPECT_NEAR(n.y(), 0.8f, 1e-6f);
}

TEST(KivValueTypes, BoxIsSetWhenAnyFloatDiffersFromTheMarker) {
    KivBoundingBox box;
    KivSetBoxUnset(box);
    EXPECT_FALSE(KivIsBoxSet(box));
    box.zCenter = 0.0f;
    EXPECT_TRUE(KivIsBoxSet(box));
}

TEST(KivValueTypes, ColoursCompareWithinTolerance) {
    // Float components: 1e-16 apart rounds to the same float; 1e-7 apart does not.
    EXPECT_TRUE((KivColor{0.5f, 0.5f, 0.5f} == KivColor{0.5f, 0.5f, 0.5f + 1e-16f}));
    // Floats just above 0.5 lie about 6e-8 apart, so adding 1e-7 lands two steps up, about 1.2e-7
    // away.
    EXPECT_FALSE((KivColor{0.5f, 0.5f, 0.5f} == KivColor{0.5f, 0.5f, 0.5f + 1e-7f}));
}

}  // namespace
