/*
 * Checks the three-float vector helpers, partly on small hand-worked inputs and partly on random
 * ones from fixed seeds, so that a failure repeats. Random inputs are judged by properties such as
 * right angles, unit length or rebuilt edges, since their results have no simple closed form.
 * Results that pass through the fast inverse square root get the wider tolerance kApproxError,
 * while the exact routines are held to about 1e-6. Zero vectors and degenerate triangles are
 * tested apart, because the helpers answer them in different ways.
 */
#include "base/math/KivVectorFunctions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace {

constexpr float kApproxError = 0.002f;  // the fast normalisation's promised bound

float Length(const float (&v)[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float Dot(const float (&a)[3], const float (&b)[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Fills the vector from the caller's generator, so successive calls continue one sequence and the
// order of calls decides the values.
void RandomVector(std::mt19937& rng, float (&v)[3], float range = 10.0f) {
    std::uniform_real_distribution<float> d(-range, range);
    for (float& c : v)
        c = d(rng);
}

TEST(KivVectorFunctions, ProductsAndBlendsFollowTheRightHandRule) {
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    float z[3];
    KivVectorCrossProduct(x, y, z);
    EXPECT_EQ(z[0], 0.0f);
    EXPECT_EQ(z[1], 0.0f);
    EXPECT_EQ(z[2], 1.0f);
    // The first three floats are the Y and Z axes, whose product is X. The sevens would show up in
    // pz if the rotations took part.
    const KivPosition px{0, 1, 0, 7, 7, 7}, py{0, 0, 1, 7, 7, 7};
    KivPosition pz{};
    KivPositionCrossProduct(&px, &py, &pz);
    EXPECT_EQ(pz.x, 1.0f);
    EXPECT_EQ(pz.rotX, 0.0f);  // only the first three floats are written

    const float a[3] = {1, 2, 3}, b[3] = {5, -2, 7};
    EXPECT_EQ(KivDotProduct(a, b), 22.0f);
    float out[3];
    // The factors follow the output: 2 * 1 - 5 = -3, 2 * 2 + 2 = 6 and 2 * 3 - 7 = -1.
    KivVectorLinearCombine(a, b, out, 2.0f, -1.0f);
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[1], 6.0f);
    EXPECT_EQ(out[2], -1.0f);
    // The weight belongs to the second vector: 1 + 0.25 * (5 - 1) = 2, where 0 would give a.
    LinearInterpolateVector(0.25f, a, b, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 4.0f);

    const float withNaN[3] = {1, NAN, 3};
    EXPECT_TRUE(KivVectorsEqual(a, a));
    // NaN differs from itself, so a vector holding one is unequal even to the same array. A
    // shortcut that compares addresses would break this.
    EXPECT_FALSE(KivVectorsEqual(withNaN, withNaN));
    const float p[2] = {1, 2}, q[2] = {1, 2.5f};
    EXPECT_FALSE(KivPointsEqual(p, q));
    EXPECT_EQ(KivVectorToKivfloat4(a), gml::Vector4f(1, 2, 3, 0));
    EXPECT_EQ(KivVectorToKivdouble3(a)[2], 3.0);
}

TEST(KivVectorFunctions, FastInverseSquareRootStaysWithinItsBound) {
    // Multiplying steps evenly through the exponents, about 440 samples over 60 decades. The ratio
    // to the exact root measures relative error, which means the same for tiny and huge inputs.
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f) {
        const double exact = 1.0 / std::sqrt(static_cast<double>(x));
        EXPECT_NEAR(KivInvSqrt(x) / exact, 1.0, kApproxError) << x;
    }
}

TEST(KivVectorFunctions, ApproximateNormaliseLeavesExactCasesAlone) {
    float zero[3] = {0, 0, 0};
    KivNormalize(zero);
    EXPECT_EQ(Length(zero), 0.0f);
    float unit[3] = {1, 0, 0};
    KivNormalize(unit);
    // Bits are compared because the fast root would leave a value merely near 1; a vector of unit
    // length must come back untouched.
    EXPECT_EQ(std::bit_cast<uint32_t>(unit[0]), std::bit_cast<uint32_t>(1.0f));
    float v[3] = {3, 4, 0};
    KivNormalize(v);
    EXPECT_NEAR(Length(v), 1.0f, kApproxError);
    // The length may be off by the error bound, but one common factor scales all components, so
    // the direction 3 : 4 stays.
    EXPECT_FLOAT_EQ(v[0] / v[1], 0.75f);
    EXPECT_EQ(v[2], 0.0f);
}

TEST(KivVectorFunctions, ExactNormalisationsDifferOnlyForZero) {
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) {
        float a[3], b[3];
        RandomVector(rng, a);
        std::copy(a, a + 3, b);
        KivNormalizeFV(a);
        KivVectorNormalize(b);
        EXPECT_NEAR(Length(a), 1.0f, 1e-6f);
        EXPECT_NEAR(Length(b), 1.0f, 1e-6f);
    }
    // For zero input the two routines part: KivNormalizeFV answers with the Z axis, while
    // KivVectorNormalize leaves the vector at zero. Swapping one for the other changes what
    // callers get for degenerate input.
    float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    KivNormalizeFV(a);
    KivVectorNormalize(b);
    EXPECT_EQ(a[2], 1.0f);
    EXPECT_EQ(Length(b), 0.0f);
    KivPosition p{0, 0, 0, 5, 6, 7};
    KivNormalizePosition(&p);
    EXPECT_EQ(p.z, 1.0f);
    EXPECT_EQ(p.rotX, 5.0f);
}

TEST(KivVectorFunctions, ScaleSetsTheLengthAndSkipsZero) {
    const float v[3] = {3, 4, 0};
    float out[3] = {9, 9, 9};
    // The second argument is the wanted length, not a factor: 3, 4, 0 has length 5, so a length of
    // 10 doubles it.
    KivVectorScale(v, 10.0f, out);
    EXPECT_FLOAT_EQ(out[0], 6.0f);
    EXPECT_FLOAT_EQ(out[1], 8.0f);
    EXPECT_EQ(out[2], 0.0f);
    const float zero[3] = {0, 0, 0};
    // A zero vector has no direction to stretch, so the output is not written and still holds the
    // 6 of the call before. Callers must not expect zeros there.
    KivVectorScale(zero, 10.0f, out);
    EXPECT_FLOAT_EQ(out[0], 6.0f);
}

TEST(KivVectorFunctions, OrthogonalsCompleteALeftHandedFrame) {
    std::mt19937 rng(17);
    for (int i = 0; i < 500; ++i) {
        float v[3];
        RandomVector(rng, v);
        KivVectorNormalize(v);
        float o1[3], o2[3];
        KivVectorGetOrthogonals(v, o1, o2);
        EXPECT_NEAR(Dot(o1, v), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(o2, v), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(o1, o2), 0.0f, 1e-5f);
        EXPECT_NEAR(Length(o1), 1.0f, kApproxError);
        EXPECT_NEAR(Length(o2), 1.0f, kApproxError);
        float c[3];
        // The product of the two orthogonals is minus v, which makes the frame left-handed. Both
        // lengths may be off by 0.002, so their product may be off by about 0.004, and the
        // tolerance of 5e-3 covers that.
        KivVectorCrossProduct(o1, o2, c);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c[k], -v[k], 5e-3f);
    }
    const float z[3] = {0, 0, 1};
    float o1[3], o2[3];
    KivVectorGetOrthogonals(z, o1, o2);
    EXPECT_NEAR(o1[0], -std::sqrt(0.5f), 2e-3f);
    EXPECT_NEAR(o1[1], -std::sqrt(0.5f), 2e-3f);
    EXPECT_EQ(o1[2], 0.0f);
    const float zero[3] = {0, 0, 0};
    // Zero input falls back to the X and Y axes, so the outputs are still perpendicular and of
    // unit length.
    KivVectorGetOrthogonals(zero, o1, o2);
    EXPECT_EQ(o1[0], 1.0f);
    EXPECT_EQ(o2[1], 1.0f);
}

TEST(KivVectorFunctions, TangentBasisSpansTheTriangleEdgesInTextureSpace) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        float xs[3], ys[3], zs[3], us[3], vs[3];
        for (auto* a : {&xs, &ys, &zs, &us, &vs})
            for (float& c : *a)
                c = d(rng);
        float t[3], b[3];
        EXPECT_TRUE(KivComputeTangentBasisForTriangle(xs, ys, zs, us, vs, t, b));
        const float det = (us[0] - us[1]) * (vs[0] - vs[2]) - (vs[0] - vs[1]) * (us[0] - us[2]);
        // The solution divides by this determinant, so a nearly flat texture triangle magnifies
        // rounding errors beyond the 1e-3 tolerance. The return value is still checked for such
        // triangles.
        if (std::fabs(det) < 0.05f) continue;
        // Each edge P0 − Pk equals dUk·tangent + dVk·binormal.
        const float* coordinates[3] = {xs, ys, zs};
        for (int k = 1; k <= 2; ++k)
            for (int axis = 0; axis < 3; ++axis) {
                const float* p = coordinates[axis];
                const float edge = p[0] - p[k];
                const float rebuilt = (us[0] - us[k]) * t[axis] + (vs[0] - vs[k]) * b[axis];
                EXPECT_NEAR(rebuilt, edge, 1e-3f);
            }
    }
    // Texture and space coordinates agree here, so u runs along X and v along Y.
    const float xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1}, zs[3] = {0, 0, 0};
    const float us[3] = {0, 1, 0}, vs[3] = {0, 0, 1};
    float t[3], b[3];
    KivComputeTangentBasisForTriangle(xs, ys, zs, us, vs, t, b);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_FLOAT_EQ(b[1], 1.0f);
    // With one texture point for all corners the determinant is 0, and the basis falls back to the
    // X and Y axes.
    const float flat[3] = {0.5f, 0.5f, 0.5f};
    KivComputeTangentBasisForTriangle(xs, ys, zs, flat, flat, t, b);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[1], 0.0f);
    EXPECT_EQ(b[1], 1.0f);
    EXPECT_EQ(b[0], 0.0f);
}

void ExpectDirection(const gml::Vector4f& v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-6f);
    EXPECT_NEAR(v[1], y, 1e-6f);
    EXPECT_NEAR(v[2], z, 1e-6f);
    EXPECT_EQ(v[3], 0.0f);
}

TEST(KivVectorFunctions, CameraLooksDownMinusZAndTurnsWithItsPosition) {
    gml::Vector4f direction, up;
    // The place 5, 6, 7 must not leak into the results: directions depend on the rotations alone,
    // which are in degrees.
    KivComputeCameraBasisVectors(KivPosition{5, 6, 7, 0, 0, 0}, direction, up);
    ExpectDirection(direction, 0, 0, -1);
    ExpectDirection(up, 0, 1, 0);
    // A right-handed quarter turn about Y carries −Z to −X.
    KivGetCameraDirection(KivPosition{0, 0, 0, 0, 90, 0}, direction);
    ExpectDirection(direction, -1, 0, 0);
    // Positions turn X the other way: +90 about X pitches the view down to −Y.
    KivGetCameraDirection(KivPosition{0, 0, 0, 90, 0, 0}, direction);
    KivGetCameraUpVector(KivPosition{0, 0, 0, 90, 0, 0}, up);
    ExpectDirection(direction, 0, -1, 0);
    ExpectDirection(up, 0, 0, -1);
}

TEST(KivVectorFunctions, BoxEdgesAreTheTwelveDistinctAxisParallelEdges) {
    // Per axis the fields are minimum, maximum and centre. A NaN centre that reached an edge would
    // count as a difference below, since NaN is unequal to everything.
    KivBoundingBox box{-1, 2, NAN, -3, 4, NAN, -5, 6, NAN};  // centres are not read
    float starts[kKivBoxEdgeCount][3], ends[kKivBoxEdgeCount][3];
    KivGetVectorsFromBoundingBox(box, starts, ends);
    std::set<std::tuple<float, float, float, float, float, float>> edges;
    for (int e = 0; e < kKivBoxEdgeCount; ++e) {
        int differing = 0;
        for (int k = 0; k < 3; ++k)
            differing += starts[e][k] != ends[e][k];
        EXPECT_EQ(differing, 1) << e;
        // An edge as an unordered pair of corners.
        auto a = std::make_tuple(starts[e][0], starts[e][1], starts[e][2]);
        auto b = std::make_tuple(ends[e][0], ends[e][1], ends[e][2]);
        // Sorting the two corners makes an edge and its reverse the same entry, so a repeated edge
        // would leave fewer than 12 in the set.
        if (b < a) std::swap(a, b);
        edges.insert(std::tuple_cat(a, b));
    }
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(starts[0][0], 2.0f);
    EXPECT_EQ(ends[0][0], -1.0f);
    EXPECT_EQ(starts[11][2], 6.0f);
    EXPECT_EQ(ends[11][2], -5.0f);
}

}  // namespace
