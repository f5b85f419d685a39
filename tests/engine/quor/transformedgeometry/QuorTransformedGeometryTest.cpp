/*
 * Checks the matrices a geometry derives from the one given to setMatrix: its inverse, the normal
 * matrix and the inverse normal matrix. A minimal subclass makes the abstract base constructible,
 * and each test sets a matrix once and compares what the getters return.
 */
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Quor::float4;

class PlainGeometry final : public Quor::TransformedGeometry {
  public:
    void computeReflectionNormal(int, const float4&, bool, const float4&, float4&) const override {}
};

void ExpectNear(const gml::Matrix4f& actual, const gml::Matrix4f& expected, float tolerance) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "row " << r << " column " << c;
}

TEST(QuorTransformedGeometry, TranslationInvertsToTheOppositeTranslationAndLeavesNormalsAlone) {
    PlainGeometry geometry;
    gml::Matrix4f M = gml::Matrix4f::Identity();
    M.col[3] = float4(3.0f, -2.0f, 0.5f, 1.0f);
    geometry.setMatrix(M);
    gml::Matrix4f inverse = gml::Matrix4f::Identity();
    inverse.col[3] = float4(-3.0f, 2.0f, -0.5f, 1.0f);
    ExpectNear(*geometry.getInverseMatrix(), inverse, 1e-6f);
    const gml::Matrix4f& N = *geometry.getNormalMatrix();
    // Only the upper 3x3 is compared. The normal matrix is the plain transpose of the inverse, so
    // its bottom row holds (-3, 2, -0.5), and the fourth lane of d below is not 0 either.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(N(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
    const float4 d = N * float4(0.3f, -0.4f, 0.5f, 0.0f);
    EXPECT_NEAR(d[0], 0.3f, 1e-6f);
    EXPECT_NEAR(d[1], -0.4f, 1e-6f);
    EXPECT_NEAR(d[2], 0.5f, 1e-6f);
}

TEST(QuorTransformedGeometry, MatricesAreMutualInversesAndTransposes) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> entry(-2.0f, 2.0f);
    PlainGeometry geometry;
    gml::Matrix4f M = gml::Matrix4f::Identity();
    // Rows 0 to 2 are random and the bottom row stays (0, 0, 0, 1), so the matrix is affine; the
    // added 3 puts the diagonal between 1 and 5.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            M(r, c) = entry(rng) + (r == c ? 3.0f : 0.0f);
    geometry.setMatrix(M);
    EXPECT_EQ(*geometry.getMatrix(), M);
    ExpectNear(M * *geometry.getInverseMatrix(), gml::Matrix4f::Identity(), 1e-5f);
    ExpectNear(*geometry.getNormalMatrix(), gml::Transpose(*geometry.getInverseMatrix()), 0.0f);
    ExpectNear(*geometry.getInverseNormalMatrix(), gml::Transpose(M), 1e-5f);
}

}  // namespace
