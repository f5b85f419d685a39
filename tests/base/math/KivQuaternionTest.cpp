/*
 * Checks quaternion algebra and the conversions between quaternions, matrices, angle-axis and
 * Euler angles. Components are stored as w, x, y, z. Conversions are mostly tested by a round trip
 * or by building the same rotation a second way, and compared as rotations since q and −q are
 * interchangeable. Random inputs come from fixed seeds, with separate cases for the zero
 * quaternion, half turns, the Euler poles and nearly equal slerp ends.
 */
#include "base/math/KivQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "base/math/KivLegacyMatrix.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Reports row and column on failure, which tells a transposed matrix from a wrong one.
void ExpectMatrixNear(const KivLegacyMatrix& a, const KivLegacyMatrix& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element " << r << ", " << c;
}

// Equal as rotations: q and −q stand for the same turn.
void ExpectSameRotation(const KivQuat& a, const KivQuat& b, float tolerance) {
    // For q against −q the dot product is negative, so b is flipped as a whole; flipping
    // components singly would hide real sign errors.
    const float sign = KivDotQuat(a, b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.w, sign * b.w, tolerance);
    EXPECT_NEAR(a.x, sign * b.x, tolerance);
    EXPECT_NEAR(a.y, sign * b.y, tolerance);
    EXPECT_NEAR(a.z, sign * b.z, tolerance);
}

KivQuat RandomUnitQuat(std::mt19937& rng) {
    // Four independent normal values, once normalised, favour no direction in four dimensions;
    // uniform values from a cube would crowd towards its corners.
    std::normal_distribution<float> d;
    KivQuat q{d(rng), d(rng), d(rng), d(rng)};
    KivNormalizeQuat(q);
    return q;
}

// The turn by `radians` about a unit axis, (cos θ/2, n·sin θ/2).
KivQuat AboutAxis(float x, float y, float z, float radians) {
    KivQuat q;
    // GetQuatFromAngleAxis takes degrees and does not normalise the axis, so x, y, z must already
    // have unit length.
    GetQuatFromAngleAxis(KivAngleAxis{x, y, z, radians * 180.0f / kPi}, q);
    return q;
}

TEST(KivQuaternion, CheckAndInverseRejectTheZeroQuaternion) {
    EXPECT_FALSE(KivCheckQuat(KivQuat{0, 0, 0, 0}));
    EXPECT_TRUE(KivCheckQuat(KivQuat{1, 0, 0, 0}));
    EXPECT_FALSE(KivCheckQuat(KivQuat{1, NAN, 0, 0}));
    EXPECT_FALSE(KivCheckQuat(KivQuat{INFINITY, 0, 0, 0}));
    // Inverting zero must leave these values in place instead of dividing by a zero norm.
    KivQuat out{5, 6, 7, 8};
    KivInvertQuat(KivQuat{0, 0, 0, 0}, out);
    EXPECT_EQ(out.w, 5.0f);
    EXPECT_EQ(out.z, 8.0f);

    std::mt19937 rng(67);
    for (int i = 0; i < 100; ++i) {
        KivQuat q = RandomUnitQuat(rng), inverse, product;
        // Input and output are the same object here, so the scaling must work in place. The
        // squared norm becomes 9; a bare conjugate would give a product of 9 rather than 1.
        KivScalarMultQuat(q, 3.0f, q);  // not unit: the inverse divides by the squared norm
        KivInvertQuat(q, inverse);
        KivMultiplyQuat(q, inverse, product);
        ExpectSameRotation(product, KivQuat{1, 0, 0, 0}, 1e-6f);
    }
}

TEST(KivQuaternion, HamiltonProductFollowsTheBasisRules) {
    const KivQuat i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
    KivQuat r;
    // i·j = k while j·i = −k, so a swapped argument order shows up as a sign change.
    KivMultiplyQuat(i, j, r);
    EXPECT_EQ(r.z, 1.0f);
    KivMultiplyQuat(j, i, r);
    EXPECT_EQ(r.z, -1.0f);
    KivMultiplyQuat(j, k, r);
    EXPECT_EQ(r.x, 1.0f);
    KivMultiplyQuat(k, i, r);
    EXPECT_EQ(r.y, 1.0f);
    KivMultiplyQuat(i, i, r);
    EXPECT_EQ(r.w, -1.0f);
    KivAddQuat(i, j, r);
    EXPECT_EQ(r.x + r.y, 2.0f);
    EXPECT_EQ(KivDotQuat(KivQuat{1, 2, 3, 4}, KivQuat{5, 6, 7, 8}), 70.0f);
}

TEST(KivQuaternion, MatrixTurnsRowVectorsAgainstTheQuaternion) {
    // Positions and key frames rely on this opposite sense.
    const float theta = 0.8f;
    KivLegacyMatrix m, rz;
    // A turn by +0.8 about z must give the matrix that SetMatrixToRotateZ builds for −0.8.
    KivQuatRotateMatrix(KivQuat{std::cos(theta / 2), 0, 0, std::sin(theta / 2)}, m);
    SetMatrixToRotateZ(rz, -theta);
    ExpectMatrixNear(m, rz, 1e-6f);

    std::mt19937 rng(71);
    for (int i = 0; i < 100; ++i) {
        const KivQuat a = RandomUnitQuat(rng), b = RandomUnitQuat(rng);
        KivQuat ab, scaled;
        KivMultiplyQuat(a, b, ab);
        KivLegacyMatrix ma, mb, mab, product, fromScaled;
        KivQuatRotateMatrix(a, ma);
        KivQuatRotateMatrix(b, mb);
        KivQuatRotateMatrix(ab, mab);
        // The matrix of a·b is the product of the matrices in the same order, so chains can be
        // converted without reversing them.
        KivMatrixMultiply(ma, mb, product);
        ExpectMatrixNear(mab, product, 1e-5f);
        KivScalarMultQuat(a, 2.5f, scaled);  // normalised first
        KivQuatRotateMatrix(scaled, fromScaled);
        ExpectMatrixNear(fromScaled, ma, 1e-6f);
    }
}

TEST(KivQuaternion, MatrixRecomposesItsQuaternionOnEveryBranch) {
    std::mt19937 rng(73);
    for (int i = 0; i < 1000; ++i) {
        KivQuat q = RandomUnitQuat(rng);
        // q and −q give the same matrix, as its elements are quadratic in q, so this flip leaves
        // the matrix unchanged.
        if (q.w < 0.0f) KivScalarMultQuat(q, -1.0f, q);
        KivLegacyMatrix m;
        KivQuatRotateMatrix(q, m);
        KivQuat back;
        // The trace of the rotation part is 4w² − 1, negative once |w| is below 0.5, so random
        // input reaches both signs of it.
        KivMatrixToQuat(m, back);
        ExpectSameRotation(back, q, 2e-5f);
    }
    // Half turns have a negative trace and w = 0: the largest diagonal element leads.
    for (const auto& axis : {std::array{1.0f, 0.0f, 0.0f}, std::array{0.0f, 1.0f, 0.0f},
                             std::array{0.0f, 0.0f, 1.0f}}) {
        // With w = 0 nothing can be recovered by dividing by w. For the x axis the diagonal is 1,
        // −1, −1, so x has to be taken first.
        const KivQuat q{0.0f, axis[0], axis[1], axis[2]};
        KivLegacyMatrix m;
        KivQuatRotateMatrix(q, m);
        KivQuat back;
        KivMatrixToQuat(m, back);
        ExpectSameRotation(back, q, 1e-6f);
    }
}

TEST(KivQuaternion, AngleAxisConversionsUseDegreesInAndRadiansOut) {
    KivQuat q;
    GetQuatFromAngleAxis(KivAngleAxis{0, 0, 1, 180}, q);
    EXPECT_NEAR(q.w, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(q.z, 1.0f);
    GetQuatFromAngleAxis(KivAngleAxis{0, 0, 2, 180}, q);  // the axis is not normalised
    EXPECT_FLOAT_EQ(q.z, 2.0f);

    // The markers prove that the identity writes a zero angle and a zero axis, rather than leaving
    // the outputs or inventing an axis.
    float angle = 5.0f, axis[3] = {9, 9, 9};
    KivAngleAxisFromQuat(KivQuat{1, 0, 0, 0}, &angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis[0], 0.0f);
    EXPECT_EQ(axis[2], 0.0f);

    std::mt19937 rng(79);
    // Angles near 0 and 360 are left out because sin(θ/2) vanishes there and the axis is lost.
    // Those above 180 come back unreduced: 270 degrees has w = −0.7071 and returns 4.712 radians.
    std::uniform_real_distribution<float> d(-1.0f, 1.0f), degrees(1.0f, 359.0f);
    for (int i = 0; i < 200; ++i) {
        float n[3] = {d(rng), d(rng), d(rng)};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n)
            c /= length;
        const float a = degrees(rng);
        GetQuatFromAngleAxis(KivAngleAxis{n[0], n[1], n[2], a}, q);
        KivAngleAxisFromQuat(q, &angle, axis);
        EXPECT_NEAR(angle, a * kPi / 180.0f, 2e-4f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(axis[k], n[k], 3e-3f);  // KivNormalize is approximate
    }
    // A w a rounding above 1 must not turn the angle into NaN.
    KivAngleAxisFromQuat(KivQuat{1.0000001f, 0, 0, 0}, &angle, axis);
    EXPECT_EQ(angle, 0.0f);
}

TEST(KivQuaternion, EulerQuaternionIsHeadingThenAttitudeThenBank) {
    std::mt19937 rng(83);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f), attitude(-1.4f, 1.4f);
    for (int i = 0; i < 300; ++i) {
        // The order is attitude about z, heading about y, bank about x. Attitude stops at 1.4
        // radians, about 80 degrees, short of the pole handling tested below.
        const float e[3] = {attitude(rng), d(rng), d(rng)};
        KivQuat q, yz, expected;
        QuatFromEuler(e, q);
        KivMultiplyQuat(AboutAxis(0, 1, 0, e[1]), AboutAxis(0, 0, 1, e[0]), yz);
        KivMultiplyQuat(yz, AboutAxis(1, 0, 0, e[2]), expected);
        ExpectSameRotation(q, expected, 1e-5f);

        KivQuat scaled;
        // Halving q quarters the products of its components, so EulerFromQuat has to allow for the
        // squared norm in its pole test too.
        KivScalarMultQuat(q, 0.5f, scaled);  // need not be unit length
        float back[3];
        EulerFromQuat(scaled, back);
        KivQuat again;
        QuatFromEuler(back, again);
        ExpectSameRotation(again, q, 2e-5f);
    }
}

TEST(KivQuaternion, EulerFromQuatSnapsToThePoleBeyondItsTest) {
    // test = ½·sin(attitude) for a unit quaternion: 0.499 lies at about 86.4 degrees.
    for (const float degrees : {86.0f, 87.0f, -87.0f}) {
        // ½·sin 86° = 0.4988 stays under the limit, while ½·sin 87° = 0.4993 passes it.
        const float e[3] = {degrees * kPi / 180.0f, 0.3f, 0.2f};
        KivQuat q;
        QuatFromEuler(e, q);
        float back[3];
        EulerFromQuat(q, back);
        if (std::fabs(degrees) < 86.4f) {
            EXPECT_NEAR(back[0], e[0], 1e-4f);
            EXPECT_NEAR(back[2], e[2], 1e-4f);
        } else {
            // At a pole heading and bank turn about the same line, so bank is set to 0 and
            // attitude to exactly ±90 degrees; the original bank of 0.2 is not returned.
            EXPECT_FLOAT_EQ(back[0], std::copysign(kPi / 2.0f, degrees));
            EXPECT_EQ(back[2], 0.0f);
        }
    }
}

TEST(KivQuaternion, EulerAngleToAxisAngleRecomposesTheEulerMatrix) {
    std::mt19937 rng(89);
    std::uniform_real_distribution<float> d(-3.1f, 3.1f);
    // Compares matrices rather than axes, because a half turn about n equals one about −n. The
    // angle is passed on unchanged, so both functions must agree on its unit and sense. A failed
    // ASSERT leaves only this lambda, and the loops go on.
    const auto check = [](const float(&e)[3]) {
        float axis[3], angle = 0.0f;
        EulerAngleToAxisAngle(e, axis, angle);
        ASSERT_TRUE(std::isfinite(angle) && std::isfinite(axis[0]) && std::isfinite(axis[1]) &&
                    std::isfinite(axis[2]));
        KivLegacyMatrix expected, rebuilt;
        EulerRotationMatrix(e, expected);
        KivAngleAxisRotateMatrix(KivAngleAxis{axis[0], axis[1], axis[2], angle}, rebuilt);
        ExpectMatrixNear(rebuilt, expected, 2e-5f);
    };
    for (int i = 0; i < 500; ++i) {
        const float e[3] = {d(rng), d(rng), d(rng)};
        check(e);
    }
    // Half turns, where the antisymmetric part vanishes, and turns just short of them.
    const float halfTurns[][3] = {
        {kPi, 0, 0}, {0, kPi, 0}, {kPi, kPi, 0}, {0, 0, kPi - 1e-4f}, {kPi - 1e-3f, 0.0f, 0.0f}};
    // At π − 1e-3 the antisymmetric part is scaled by 2·sin, about 0.002, so rounding weighs
    // heavily in an axis read from it.
    for (const auto& e : halfTurns)
        check(e);
    float axis[3] = {9, 9, 9}, angle = 9.0f;
    const float none[3] = {0, 0, 0};
    // No turn has no axis: the outputs are overwritten with zeros, not left at 9.
    EulerAngleToAxisAngle(none, axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis[1], 0.0f);
}

TEST(KivQuaternion, SlerpRunsAtConstantSpeedAlongTheShorterArc) {
    const KivQuat a = AboutAxis(0, 0, 1, 0.2f), b = AboutAxis(0, 0, 1, 1.4f);
    KivQuat out;
    for (const float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        // The angle grows linearly with t: t = 0.25 gives 0.2 + 1.2 · 0.25 = 0.5 radians.
        SphericalLinearInterpolate(t, a, b, out);
        ExpectSameRotation(out, AboutAxis(0, 0, 1, 0.2f + 1.2f * t), 1e-6f);
    }
    KivQuat minusB;
    KivScalarMultQuat(b, -1.0f, minusB);
    // The dot product with −b is −cos 0.6, so one end must be negated first; otherwise the path
    // would run the long way round.
    SphericalLinearInterpolate(0.5f, a, minusB, out);  // the same arc
    ExpectSameRotation(out, AboutAxis(0, 0, 1, 0.8f), 1e-6f);

    std::mt19937 rng(97);
    const KivQuat q = RandomUnitQuat(rng);
    KivQuat minusQ;
    KivScalarMultQuat(q, -1.0f, minusQ);
    for (const float t : {0.0f, 0.3f, 1.0f}) {
        // The ends are the same rotation, so the result stays at q even for t = 1. Components are
        // compared directly to pin the sign to the first end.
        SphericalLinearInterpolate(t, q, minusQ, out);
        EXPECT_NEAR(out.w, q.w, 1e-6f);
        EXPECT_NEAR(out.x, q.x, 1e-6f);
    }
    // Nearly equal quaternions take the linear blend, still unit length.
    SphericalLinearInterpolate(0.5f, a, AboutAxis(0, 0, 1, 0.2001f), out);
    EXPECT_NEAR(KivDotQuat(out, out), 1.0f, 1e-6f);
}

}  // namespace
