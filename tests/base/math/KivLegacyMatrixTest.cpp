/*
 * Checks 4x4 float matrices that act on row vectors: the point stands on the left, so row 3
 * carries the translation and the left factor of a product acts first. Most expected values come
 * from RowTimes in double precision or from hand-worked numbers and are compared within a
 * tolerance, while memcmp is used where two entry points must agree to the last bit. The random
 * tests build their inputs with RandomAffine from fixed seeds, so a failing case comes up again on
 * the next run. Sentinel values such as 42 show which outputs a call leaves alone.
 */
#include "base/math/KivLegacyMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/KivSSEMatrix.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// The matrix type is a plain array, which can be neither returned, assigned nor stored in a
// vector; the wrapper makes all three possible. Mat r; leaves the elements uninitialised, Mat
// zero{} clears them.
struct Mat {
    KivLegacyMatrix m;
};

Mat Identity() {
    Mat r;
    KivIdentityMatrix(r.m);
    return r;
}

// The row vector (p, w) times m, written out here rather than taken from the code under test.
std::vector<double> RowTimes(const KivLegacyMatrix& m, const float (&p)[3], float w) {
    std::vector<double> r(4);
    // Factors are widened before they are multiplied, so the reference's own rounding stays far
    // below the float tolerances. With w = 1 the vector is a point; w = 0 drops row 3 and makes it
    // a direction.
    for (int c = 0; c < 4; ++c)
        r[c] = double(p[0]) * m[0][c] + double(p[1]) * m[1][c] + double(p[2]) * m[2][c] +
               double(w) * m[3][c];
    return r;
}

// A tolerance of 0 asks for equal values but still lets −0 match +0, which memcmp would not. A NaN
// on either side fails at every tolerance.
void ExpectMatrixNear(const KivLegacyMatrix& a, const KivLegacyMatrix& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element " << r << ", " << c;
}

// A random rotation, scale and translation, built from elementary factors.
Mat RandomAffine(std::mt19937& rng) {
    // Scale factors stay positive and well off zero, so the result is never a mirror and always
    // has an inverse: the smallest determinant is about 0.3³ = 0.027.
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), scale(0.3f, 3.0f), shift(-10, 10);
    // Braced initialisers are evaluated left to right, so the order of the draws is fixed. Adding
    // or moving a draw changes all later random cases of a test.
    const float e[3] = {angle(rng), angle(rng), angle(rng)};
    const float s[3] = {scale(rng), scale(rng), scale(rng)};
    const float t[3] = {shift(rng), shift(rng), shift(rng)};
    KivLegacyMatrix rotation, scaled;
    KivVectorRotateMatrix(e, rotation);
    Mat r;
    // The scale follows the rotation and so multiplies whole columns. The rows are then in general
    // no longer perpendicular, and the transpose will not do as an inverse.
    KivScale(rotation, s, scaled);
    KivTranslate(scaled, t, r.m);
    return r;
}

TEST(KivLegacyMatrix, ElementaryRotationsAreRightHanded) {
    // Both builder forms take the same two arguments in opposite order, hence two pointer types
    // for one expected turn.
    struct Case {
        void (*build)(KivLegacyMatrix&, float);
        void (*buildSwapped)(float, KivLegacyMatrix&);
        float from[3], to[3];
    };
    // Positive quarter turns run through the axes in a cycle: X takes y to z, Y takes z to x, Z
    // takes x to y. With a wrong sign the image would be the negated axis.
    const Case cases[] = {{SetMatrixToRotateX, XAxisRotationMatrix, {0, 1, 0}, {0, 0, 1}},
                          {SetMatrixToRotateY, YAxisRotationMatrix, {0, 0, 1}, {1, 0, 0}},
                          {SetMatrixToRotateZ, ZAxisRotationMatrix, {1, 0, 0}, {0, 1, 0}}};
    for (const Case& c : cases) {
        KivLegacyMatrix a, b;
        c.build(a, kHalfPi);
        c.buildSwapped(kHalfPi, b);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
        const auto image = RowTimes(a, c.from, 0.0f);
        // The float nearest to π/2 has a cosine of about −4.4e-8 rather than 0, so an exact
        // comparison would fail here.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(image[k], c.to[k], 1e-7);
    }
}

TEST(KivLegacyMatrix, EulerMatrixAppliesXThenYThenZ) {
    const float e[3] = {0.3f, -1.1f, 2.0f};
    KivLegacyMatrix rx, ry, rz, euler, full;
    SetMatrixToRotateX(rx, e[0]);
    SetMatrixToRotateY(ry, e[1]);
    SetMatrixToRotateZ(rz, e[2]);
    EulerRotationMatrix(e, euler);
    KivVectorRotateMatrix(e, full);
    const float p[3] = {1.0f, 2.0f, -3.0f};
    std::vector<double> step = RowTimes(rx, p, 1.0f);
    // Each image is narrowed to float before the next factor, since RowTimes takes float points;
    // the comparison below allows for that extra rounding.
    for (const auto* next : {&ry, &rz}) {
        const float q[3] = {float(step[0]), float(step[1]), float(step[2])};
        step = RowTimes(*next, q, 1.0f);
    }
    const auto direct = RowTimes(euler, p, 1.0f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(direct[k], step[k], 1e-5);
    ExpectMatrixNear(euler, full, 0.0f);

    // With X and Z at zero the result must match a lone Y turn bit for bit. Even a −0 left behind
    // by multiplying with an identity would fail.
    const float skipped[3] = {0.0f, 0.5f, 0.0f};
    KivLegacyMatrix a, b;
    EulerRotationMatrix(skipped, a);
    SetMatrixToRotateY(b, 0.5f);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    // NaN must not be mistaken for a zero angle and skipped; it has to reach the matrix, where the
    // check for bad floats answers false.
    const float withNaN[3] = {NAN, 0.0f, 0.0f};
    EulerRotationMatrix(withNaN, a);
    EXPECT_FALSE(KivCheckMatrixForBadFloats(a));
}

TEST(KivLegacyMatrix, AngleAxisMatrixTurnsPointsByRodrigues) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    for (int i = 0; i < 100; ++i) {
        // The axis is deliberately not of unit length, so the builder has to normalise it. The
        // angle is in radians, between −4 and 4.
        const KivAngleAxis r{d(rng), d(rng), d(rng), 2.0f * d(rng)};
        const double n = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
        const double u[3] = {r.x / n, r.y / n, r.z / n};
        const float p[3] = {d(rng), d(rng), d(rng)};
        const double c = std::cos(r.angle), s = std::sin(r.angle);
        const double dot = u[0] * p[0] + u[1] * p[1] + u[2] * p[2];
        const double cross[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2],
                                 u[0] * p[1] - u[1] * p[0]};
        KivLegacyMatrix m;
        KivAngleAxisRotateMatrix(r, m);
        const auto image = RowTimes(m, p, 1.0f);
        // The image is p·cos + (u × p)·sin + u·(u·p)·(1 − cos). For u = (0, 0, 1), p = (1, 0, 0)
        // and a quarter turn only the cross product (0, 1, 0) is left.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(image[k], p[k] * c + cross[k] * s + u[k] * dot * (1.0 - c), 1e-5);
        // The tolerance of 0 means w must come out as exactly 1, with no rounding residue from the
        // last column.
        EXPECT_NEAR(image[3], 1.0, 0.0);
    }
    KivLegacyMatrix zeroAxis, aboutZ;
    // An axis of length zero cannot be normalised; the builder falls back to the Z axis and still
    // applies the angle.
    KivAngleAxisRotateMatrix(KivAngleAxis{0, 0, 0, 0.7f}, zeroAxis);
    SetMatrixToRotateZ(aboutZ, 0.7f);
    ExpectMatrixNear(zeroAxis, aboutZ, 1e-7f);
}

TEST(KivLegacyMatrix, TestsUseStrictElementTolerances) {
    Mat m = Identity();
    // 9e-16 passes and 1e-15 does not, so a difference must be strictly below the limit. An
    // element next to 0 is used because floats near 1 are too coarse to hold such a small
    // deviation.
    m.m[1][2] = 9e-16f;
    EXPECT_TRUE(KivIsIdentityMatrix(m.m));
    m.m[1][2] = 1e-15f;
    EXPECT_FALSE(KivIsIdentityMatrix(m.m));
    m = Identity();
    // Neither the translation row nor the last column counts for the rotation check; only the
    // upper 3x3 block does.
    m.m[3][0] = 5.0f;
    m.m[2][3] = 1.0f;
    EXPECT_TRUE(KivIsRotationIdentityMatrix(m.m));
    EXPECT_FALSE(KivIsIdentityMatrix(m.m));
    m.m[0][0] = 0.5f;
    EXPECT_FALSE(KivIsRotationIdentityMatrix(m.m));

    Mat zero{};
    EXPECT_TRUE(KivIsZeroMatrix(zero.m));
    zero.m[3][3] = 1e-15f;
    EXPECT_FALSE(KivIsZeroMatrix(zero.m));

    Mat mirror = Identity();
    EXPECT_FALSE(KivMatrixFlipped(mirror.m));
    // Negating one axis makes the determinant −1, which is what counts as flipped.
    mirror.m[1][1] = -1.0f;
    EXPECT_TRUE(KivMatrixFlipped(mirror.m));

    Mat other = Identity();
    other.m[0][1] = 3.0f;
    other.m[3][2] = -4.0f;
    // The result is the sum of squared differences with no root taken: 3² + (−4)² = 25.
    EXPECT_FLOAT_EQ(KivCompareMatricesForEquality(Identity().m, other.m), 25.0f);

    EXPECT_TRUE(KivCheckMatrixForBadFloats(other.m));
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        Mat b = Identity();
        b.m[2][1] = bad;
        EXPECT_FALSE(KivCheckMatrixForBadFloats(b.m));
    }
}

TEST(KivLegacyMatrix, ProductAppliesTheLeftFactorFirstAndIsTheSimdProductReversed) {
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        const Mat a = RandomAffine(rng), b = RandomAffine(rng);
        Mat ab, viaAlias = a;
        KivMatrixMultiply(a.m, b.m, ab.m);
        // This form overwrites its left operand, so it must not read elements it has already
        // replaced. Equal bytes show that it agrees with the three-argument form.
        MultiplyMatrix(viaAlias.m, b.m);
        EXPECT_EQ(std::memcmp(ab.m, viaAlias.m, sizeof ab.m), 0);

        const float p[3] = {1.5f, -2.0f, 0.25f};
        const auto first = RowTimes(a.m, p, 1.0f);
        const float q[3] = {float(first[0]), float(first[1]), float(first[2])};
        const auto expected = RowTimes(b.m, q, 1.0f);
        const auto direct = RowTimes(ab.m, p, 1.0f);
        // Two scales of up to 3 and two shifts of up to 10 can make the coordinates large, so the
        // tolerance grows with the expected value.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(direct[k], expected[k], 1e-3 * (1.0 + std::fabs(expected[k])));

        gml::Matrix4f sa, sb;
        KivConvertLegacyKivMatrixToSSEMatrix(sa, a.m);
        KivConvertLegacyKivMatrixToSSEMatrix(sb, b.m);
        // The same 16 floats in memory are rows for one type and columns for the other, so each
        // matrix is the other's transpose. As (A·B)ᵀ = Bᵀ·Aᵀ, the factors trade places while the
        // elements still match index by index.
        const gml::Matrix4f ba = sb * sa;
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(ba.data()[k], (&ab.m[0][0])[k], 1e-4f * (1.0f + std::fabs(ba.data()[k])));
    }
}

TEST(KivLegacyMatrix, StackMultipliesTheListLastFirst) {
    KivLegacyMatrix t, r, out;
    const float shift[3] = {10.0f, 0.0f, 0.0f};
    KivSetTranslate(shift, t);
    SetMatrixToRotateZ(r, kHalfPi);
    // The list is multiplied from its end, giving out = r · t: the operand just before the null
    // acts first.
    KivMatrixStack(&out, &t, &r, nullptr);
    const float p[3] = {1.0f, 0.0f, 0.0f};
    const auto image = RowTimes(out, p, 1.0f);  // rotated to (0, 1, 0), then shifted
    EXPECT_NEAR(image[0], 10.0, 1e-6);
    EXPECT_NEAR(image[1], 1.0, 1e-6);

    KivMatrixStack(&out, &r, nullptr);
    EXPECT_EQ(std::memcmp(out, r, sizeof r), 0);

    // Operand 33 would move everything by 1000; only the first 32 are read.
    std::vector<Mat> list(33);
    const float step[3] = {1.0f, 0.0f, 0.0f}, jump[3] = {1000.0f, 0.0f, 0.0f};
    for (int k = 0; k < 32; ++k)
        KivSetTranslate(step, list[k].m);
    KivSetTranslate(jump, list[32].m);
    auto* l = list.data();
    // No null closes this list; the limit of 32 operands ends the reading.
    KivMatrixStack(&out, &l[0].m, &l[1].m, &l[2].m, &l[3].m, &l[4].m, &l[5].m, &l[6].m, &l[7].m,
                   &l[8].m, &l[9].m, &l[10].m, &l[11].m, &l[12].m, &l[13].m, &l[14].m, &l[15].m,
                   &l[16].m, &l[17].m, &l[18].m, &l[19].m, &l[20].m, &l[21].m, &l[22].m, &l[23].m,
                   &l[24].m, &l[25].m, &l[26].m, &l[27].m, &l[28].m, &l[29].m, &l[30].m, &l[31].m,
                   &l[32].m);
    // The 32 unit steps add up to 32. A result of 31 would mean an operand was lost, 1032 that the
    // last one was read.
    EXPECT_FLOAT_EQ(out[3][0], 32.0f);

    // The result may be one of the operands; an empty list or a null result does nothing.
    KivLegacyMatrix inPlace, expected;
    KivCopyMatrix(r, inPlace);
    // The old contents of inPlace are the last operand, so they act first and must be read before
    // the result is stored.
    KivMatrixStack(&inPlace, &t, &inPlace, nullptr);
    KivMatrixMultiply(r, t, expected);
    EXPECT_EQ(std::memcmp(inPlace, expected, sizeof expected), 0);
    KivMatrixStack(&inPlace, nullptr);
    KivMatrixStack(nullptr, &t, nullptr);
    EXPECT_EQ(std::memcmp(inPlace, expected, sizeof expected), 0);
}

TEST(KivLegacyMatrix, ScaleTranslateAndOffsetActAfterTheMatrix) {
    std::mt19937 rng(9);
    const Mat m = RandomAffine(rng);
    // 1.0000001f is the next float above 1. A shortcut for unit scale has to compare exactly, or
    // this factor would be dropped.
    const float ones[3] = {1.0f, 1.0f, 1.0f}, almost[3] = {1.0f, 1.0f, 1.0000001f};
    KivLegacyMatrix out;
    KivScale(m.m, ones, out);
    EXPECT_EQ(std::memcmp(out, m.m, sizeof out), 0);
    KivScale(m.m, almost, out);
    EXPECT_EQ(out[1][2], m.m[1][2] * 1.0000001f);

    const float t[3] = {4.0f, -5.0f, 6.0f}, p[3] = {0.5f, 1.5f, -2.5f};
    KivTranslate(m.m, t, out);
    const auto before = RowTimes(m.m, p, 1.0f), after = RowTimes(out, p, 1.0f);
    // The translation goes into row 3 after scale and rotation, so the image moves by t itself.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k] + t[k], 1e-5);

    // Both calls add t to row 3 in place, with their arguments in opposite order: −5 twice makes
    // −10 in y.
    Mat shifted = m;
    KivOffset(t, shifted.m);
    KivAddTranslationToMatrix(shifted.m, t);
    EXPECT_FLOAT_EQ(shifted.m[3][1], m.m[3][1] - 10.0f);
    KivScalerMatrixMultiply(m.m, 2.0f, out);
    EXPECT_EQ(out[2][1], 2.0f * m.m[2][1]);
}

TEST(KivLegacyMatrix, EveryApplicationFormIsTheRowVectorProduct) {
    std::mt19937 rng(13);
    Mat m = RandomAffine(rng);
    m.m[0][3] = 0.1f;  // a projective column, to tell the w forms apart
    m.m[3][3] = 2.0f;
    const float p[3] = {0.7f, -1.3f, 2.9f};
    // The point's w is 0.7·0.1 + 2 = 2.07. The three-component forms return x, y and z as they
    // are, with no division by it.
    const auto point = RowTimes(m.m, p, 1.0f), direction = RowTimes(m.m, p, 0.0f);
    const auto expect3 = [](const float* got, const std::vector<double>& want) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-4);
    };
    float out[3], inPlace[3] = {p[0], p[1], p[2]}, out4[4];
    KivTransformPoint(p, m.m, out);
    expect3(out, point);
    TransformPoint(m.m, p, out);
    expect3(out, point);
    KivTransformVectorAs3DPoint(out, m.m, p);
    expect3(out, point);
    // This overload writes over its own input, so all three coordinates must be read before the
    // first is stored.
    KivTransformVectorAs3DPoint(m.m, inPlace);
    expect3(inPlace, point);
    float x = p[0], y = p[1], z = p[2];
    KivTransformPoint(x, y, z, m.m);
    const float xyz[3] = {x, y, z};
    expect3(xyz, point);
    // The next two calls treat p as a direction: row 3 adds nothing, as with w = 0.
    KivVectorTransform(m.m, p, out);
    expect3(out, direction);
    std::copy(p, p + 3, inPlace);
    KivTransformVector(m.m, inPlace);
    expect3(inPlace, direction);

    KivPosition position{p[0], p[1], p[2], 11.0f, 12.0f, 13.0f}, moved{0, 0, 0, 21, 22, 23};
    TransformPoint(m.m, position, moved);
    const float movedXYZ[3] = {moved.x, moved.y, moved.z};
    expect3(movedXYZ, point);
    // Only x, y and z are written. The output keeps its own angle of 21 and does not take 11 from
    // the input.
    EXPECT_EQ(moved.rotX, 21.0f);

    const float four[4] = {p[0], p[1], p[2], 5.0f};  // the fourth component is not read
    TransformHomogeneousPoint(m.m, four, out4);
    EXPECT_NEAR(out4[3], point[3], 1e-5);
    KivTransformVectorAs3DPointToFourVector(out4, m.m, gml::Vector4f(p[0], p[1], p[2], 5.0f));
    expect3(out4, point);
    EXPECT_NEAR(out4[3], point[3], 1e-5);
    TransformFourVector(m.m, four, out4);
    // Here the fourth component does count: 0.07 + 5·2 = 10.07, against 2.07 for the forms that
    // assume 1.
    EXPECT_NEAR(out4[3], 0.7 * 0.1 + 5.0 * 2.0, 1e-5);
}

TEST(KivLegacyMatrix, TransformedBoxHoldsEveryCornerStartingFrom1e8) {
    // Per axis the numbers are minimum, maximum and middle: x from 0 to 2 about 1, y from 0 to 4
    // about 2, z from 0 to 6 about 3.
    KivBoundingBox box{0, 2, 1, 0, 4, 2, 0, 6, 3};
    KivLegacyMatrix m;
    SetMatrixToRotateZ(m, kHalfPi);  // x → y, y → −x
    m[3][0] = 10.0f;
    KivBoundingBox out;
    const KivPosition centre = KivGetTransformedBoundingBoxCenter(out, box, m);
    // The new x is 10 − y, so y from 0 to 4 gives 6 to 10, and the new y is the old x, from 0 to
    // 2.
    EXPECT_NEAR(out.xMin, 6.0f, 1e-5f);
    EXPECT_NEAR(out.xMax, 10.0f, 1e-5f);
    EXPECT_NEAR(out.yMin, 0.0f, 1e-5f);
    EXPECT_NEAR(out.yMax, 2.0f, 1e-5f);
    EXPECT_NEAR(centre.x, 8.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 3.0f, 1e-5f);
    EXPECT_EQ(centre.rotY, 0.0f);

    KivIdentityMatrix(m);
    m[3][0] = 2e8f;  // every corner lies beyond the running minimum's start
    KivGetTransformedBoundingBoxCenter(box, box, m);
    // No corner is below the starting value of 1e8, so that value remains as the minimum. Floats
    // near 2e8 are 16 apart, so 2e8 + 2 rounds to 2e8 on both sides of the next check.
    EXPECT_EQ(box.xMin, 1e8f);
    EXPECT_EQ(box.xMax, 2e8f + 2.0f);
}

TEST(KivLegacyMatrix, AffineInverseUndoesRandomTransforms) {
    std::mt19937 rng(19);
    for (int i = 0; i < 200; ++i) {
        const Mat m = RandomAffine(rng);
        Mat a, b, c = m, product;
        KivInvertMatrix(m.m, a.m);
        InvertMatrix(m.m, b.m);
        KivInvertMatrix(c.m);
        EXPECT_EQ(std::memcmp(a.m, b.m, sizeof a.m), 0);
        EXPECT_EQ(std::memcmp(a.m, c.m, sizeof a.m), 0);
        KivMatrixMultiply(m.m, a.m, product.m);
        ExpectMatrixNear(product.m, Identity().m, 2e-5f);
        KivMatrixMultiply(a.m, m.m, product.m);
        // This order needs a looser bound: the inverse's translation, which can reach dozens, is
        // multiplied by m and must then cancel t. In the other order two nearly identical numbers
        // are subtracted.
        ExpectMatrixNear(product.m, Identity().m, 2e-4f);
    }
}

TEST(KivLegacyMatrix, InverseOfRotationThenTranslationHasRowThreeMinusTR) {
    KivLegacyMatrix r, rt, inverse;
    const float t[3] = {1.0f, 2.0f, 3.0f};
    // A turn about Y leaves y alone, so the y entry of the inverse's row 3 is simply −2.
    SetMatrixToRotateY(r, 0.6f);
    KivTranslate(r, t, rt);
    rt[0][3] = 7.0f;  // the projective column is ignored
    KivInvertMatrix(rt, inverse);
    // R⁻¹ = Rᵀ, so −t·R⁻¹ has component j = −Σk t_k·R[j][k].
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(inverse[3][j], -(t[0] * r[j][0] + t[1] * r[j][1] + t[2] * r[j][2]), 1e-6f);
    EXPECT_EQ(inverse[0][3], 0.0f);
    EXPECT_EQ(inverse[3][3], 1.0f);
}

TEST(KivLegacyMatrix, SingularBlocksFallBackAsEachFormPromises) {
    Mat zeroRow = Identity(), dependent = Identity();
    zeroRow.m[1][0] = zeroRow.m[1][1] = zeroRow.m[1][2] = 0.0f;
    zeroRow.m[3][0] = 4.0f;
    // Row 2 twice row 0: the triple products cancel up to rounding.
    const float row[3] = {0.3f, -1.7f, 2.9f}, other[3] = {1.1f, 0.4f, -0.8f};
    for (int k = 0; k < 3; ++k) {
        dependent.m[0][k] = row[k];
        dependent.m[1][k] = other[k];
        dependent.m[2][k] = 2.0f * row[k];
    }
    for (const Mat& m : {zeroRow, dependent}) {
        Mat a, sentinel, c = m;
        for (auto& row : sentinel.m)
            for (float& e : row)
                e = 42.0f;
        Mat b = sentinel;
        // On a singular block both KivInvertMatrix forms return the full identity, dropping the
        // translation of 4 as well. InvertMatrix writes nothing, so its caller keeps whatever the
        // output held before.
        KivInvertMatrix(m.m, a.m);
        InvertMatrix(m.m, b.m);
        KivInvertMatrix(c.m);
        EXPECT_TRUE(KivIsIdentityMatrix(a.m));
        EXPECT_EQ(std::memcmp(b.m, sentinel.m, sizeof b.m), 0);
        EXPECT_TRUE(KivIsIdentityMatrix(c.m));
    }
}

TEST(KivLegacyMatrix, DoubleInverseHandlesProjectiveMatrices) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    for (int i = 0; i < 100; ++i) {
        double m[16], inverse[16];
        for (double& e : m)
            e = d(rng);
        // The tiny bound keeps a random matrix with a small determinant from being refused as
        // singular.
        ASSERT_TRUE(KivInvertDoubleMatrix(m, inverse, 1e-100));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += m[4 * r + k] * inverse[4 * k + c];
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-9);
            }
        double aliased[16];
        std::copy(m, m + 16, aliased);
        // Input and output are the same array here, so no input may be overwritten while it is
        // still needed.
        ASSERT_TRUE(KivInvertDoubleMatrix(aliased, aliased, 1e-100));
        for (int k = 0; k < 16; ++k)
            EXPECT_DOUBLE_EQ(aliased[k], inverse[k]);
    }
    // Two equal rows: singular. The first four outputs are column 0's cofactors, whose
    // products with column 0 sum to the zero determinant; the rest is untouched.
    double m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 0, 1, 0, 2};
    double out[16];
    std::fill(out, out + 16, 42.0);
    EXPECT_FALSE(KivInvertDoubleMatrix(m, out, 1e-12));
    // The cofactors are 12, 0, −12 and 0, so the sum is 1·12 + 5·0 + 1·(−12) + 0·0 = 0. The 0 in
    // out[1] also proves that the slot was written.
    EXPECT_NEAR(m[0] * out[0] + m[4] * out[1] + m[8] * out[2] + m[12] * out[3], 0.0, 1e-12);
    EXPECT_NE(out[1], 42.0);
    for (int k = 4; k < 16; ++k)
        EXPECT_EQ(out[k], 42.0);
    // A non-finite determinant is a failure too, not a NaN inverse.
    double huge[16] = {1e300, 0, 0, 0, 0, 1e300, 0, 0, 0, 0, 1e300, 0, 0, 0, 0, 1};
    // 1e300 cubed overflows to infinity, which passes any test for being too small; NaN compares
    // false with every bound. Both need a check of their own.
    EXPECT_FALSE(KivInvertDoubleMatrix(huge, out, 1e-12));
    huge[5] = NAN;
    EXPECT_FALSE(KivInvertDoubleMatrix(huge, out, 1e-12));
}

TEST(KivLegacyMatrix, GLConversionsKeepTheElementOrder) {
    std::mt19937 rng(31);
    const Mat m = RandomAffine(rng);
    float gl[16];
    double gld[16];
    MatrixToGL(m.m, gl);
    MatrixToGLd(m.m, gld);
    // Rows follow one another in memory: k = 12 is m[3][0], the x translation, which is also where
    // GL's column-major layout has it.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(gl[k], m.m[k / 4][k % 4]);
        EXPECT_EQ(gld[k], double(m.m[k / 4][k % 4]));
    }
    Mat back, backd;
    GLToMatrix(gl, back.m);
    GLToMatrixd(gld, backd.m);
    EXPECT_EQ(std::memcmp(back.m, m.m, sizeof back.m), 0);
    // Going from float to double and back loses nothing, so the round trip can be compared byte by
    // byte.
    EXPECT_EQ(std::memcmp(backd.m, m.m, sizeof backd.m), 0);
    Mat t;
    TransposeMatrix(m.m, t.m);
    EXPECT_EQ(t.m[3][0], m.m[0][3]);
    EXPECT_EQ(t.m[0][3], m.m[3][0]);
}

TEST(KivLegacyMatrix, BuildersLayOutTheirRows) {
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    KivLegacyMatrix m;
    // The three vectors fill rows 0 to 2: b[2] = 6 lands in m[1][2] and c[0] = 7 in m[2][0]. They
    // are columns only to a reader who multiplies column vectors.
    KivConstructMatrixFromColumnVectors(m, a, b, c);
    EXPECT_EQ(m[1][2], 6.0f);
    EXPECT_EQ(m[2][0], 7.0f);
    EXPECT_EQ(m[3][3], 1.0f);
    EXPECT_EQ(m[3][0], 0.0f);
    EXPECT_EQ(m[0][3], 0.0f);
    // The angles of 9 are not used. The call rewrites the whole matrix, clearing the 2 that the
    // previous builder left in m[0][1].
    KivSetScale(KivPosition{2, 3, 4, 9, 9, 9}, m);
    EXPECT_EQ(m[1][1], 3.0f);
    EXPECT_EQ(m[3][3], 1.0f);
    EXPECT_EQ(m[0][1], 0.0f);
}

}  // namespace
