/*
 * Checks the conversion between positions, three coordinates plus three angles in degrees, and
 * row-vector matrices in both directions. The reference matrix is composed from elementary
 * rotations, and decomposed angles are compared directly only where the angle triple is unique;
 * elsewhere the matrix is rebuilt and compared instead. The remaining tests cover object placement
 * about a box centre, the floor on scale factors and the combined object transformation.
 */
#include "base/math/KivLegacyPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "base/math/KivLegacyMatrix.h"

namespace {

// Degrees per radian: dividing an angle in degrees by it gives radians, so 90 becomes π/2.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

void ExpectMatrixNear(const KivLegacyMatrix& a, const KivLegacyMatrix& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element " << r << ", " << c;
}

// R_X(−rx)·R_Y(ry)·R_Z(−rz)·T from the elementary builders.
void ExpectedPositionMatrix(const KivPosition& p, KivLegacyMatrix& m) {
    KivLegacyMatrix rx, ry, rz, t;
    SetMatrixToRotateX(rx, -p.rotX / kDegrees);
    SetMatrixToRotateY(ry, p.rotY / kDegrees);
    SetMatrixToRotateZ(rz, -p.rotZ / kDegrees);
    const float shift[3] = {p.x, p.y, p.z};
    KivSetTranslate(shift, t);
    // The stack multiplies from the end of its list, so rx, named last, acts first and the
    // translation acts last.
    KivMatrixStack(&m, &t, &rz, &ry, &rx, nullptr);
}

KivPosition RandomPosition(std::mt19937& rng, float maxRotY = 180.0f) {
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f), pitch(-maxRotY, maxRotY),
        shift(-50.0f, 50.0f);
    return KivPosition{shift(rng), shift(rng), shift(rng), angle(rng), pitch(rng), angle(rng)};
}

TEST(KivLegacyPosition, MatrixTurnsXThenYThenZWithXAndZReversed) {
    std::mt19937 rng(43);
    for (int i = 0; i < 200; ++i) {
        const KivPosition p = RandomPosition(rng);
        KivLegacyMatrix m, expected;
        KivPositionToMatrix(&p, m);
        ExpectedPositionMatrix(p, expected);
        ExpectMatrixNear(m, expected, 2e-5f);
    }
    // A rotX of 90 is applied as −90, so y is carried to −z and z to y. These images are rows 1
    // and 2 of the matrix.
    const KivPosition quarter{1, 2, 3, 90, 0, 0};
    KivLegacyMatrix m;
    PositionToMatrix(&quarter, m);
    const float row1[3] = {0, 0, -1}, row2[3] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m[1][k], row1[k], 1e-7f);
        EXPECT_NEAR(m[2][k], row2[k], 1e-7f);
    }
    EXPECT_EQ(m[3][2], 3.0f);
}

TEST(KivLegacyPosition, NonFiniteFieldsReadAsZero) {
    // Each bad field is replaced on its own: x, rotX and rotZ become 0 while their finite
    // neighbours 2, 3 and 30 keep their effect.
    const KivPosition bad{INFINITY, 2, 3, NAN, 30, -INFINITY};
    const KivPosition clean{0, 2, 3, 0, 30, 0};
    KivLegacyMatrix a, b;
    KivPositionToMatrix(&bad, a);
    KivPositionToMatrix(&clean, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST(KivLegacyPosition, PositionsRecomposeFromTheirMatrices) {
    std::mt19937 rng(47);
    for (int i = 0; i < 500; ++i) {
        // Y stays within 89 degrees because beyond 90 another angle triple describes the same
        // rotation, and the original angles could not be expected back.
        const KivPosition p = RandomPosition(rng, 89.0f);
        KivLegacyMatrix m, again;
        KivPositionToMatrix(&p, m);
        KivPosition back;
        KivMatrixToPosition(m, &back);
        // The zero tolerance demands that the translation is copied out of row 3 without any
        // arithmetic loss.
        EXPECT_NEAR(back.x, p.x, 0.0f);
        EXPECT_NEAR(back.rotX, p.rotX, 2e-3f);
        EXPECT_NEAR(back.rotY, p.rotY, 2e-3f);
        EXPECT_NEAR(back.rotZ, p.rotZ, 2e-3f);
        float t[3], r[3];
        KivMatrixToVectorAngle(m, t, r);
        EXPECT_NEAR(r[0], p.rotX, 2e-3f);
        EXPECT_NEAR(r[2], p.rotZ, 2e-3f);
        EXPECT_EQ(t[1], p.y);
        // Any rotation, not only one made from a position, comes back as the same matrix.
        KivLegacyMatrix turn;
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        KivAngleAxisRotateMatrix(KivAngleAxis{d(rng), d(rng), d(rng), 3.0f * d(rng)}, turn);
        MatrixToPosition(turn, &back);
        // Angles are not compared here, since this rotation was never given as a triple; only the
        // rebuilt matrix can be checked.
        KivPositionToMatrix(&back, again);
        ExpectMatrixNear(again, turn, 2e-3f);  // loose only near gimbal lock
    }
}

TEST(KivLegacyPosition, GimbalLockFoldsXIntoZ) {
    // At a Y angle of 90 the X and Z turns share one axis and only their difference shows in the
    // matrix. The decomposition sets X to 0 and gives Z the rest: 50 − 20 = 30.
    const KivPosition p{0, 0, 0, 20, 90, 50};
    KivLegacyMatrix m, again;
    KivPositionToMatrix(&p, m);
    KivPosition back;
    KivMatrixToPosition(m, &back);
    EXPECT_EQ(back.rotX, 0.0f);
    EXPECT_NEAR(back.rotY, 90.0f, 1e-3f);
    EXPECT_NEAR(back.rotZ, 30.0f, 1e-3f);
    KivPositionToMatrix(&back, again);
    ExpectMatrixNear(again, m, 1e-5f);
}

TEST(KivLegacyPosition, ObjectPlacementTurnsAboutTheBoxCentre) {
    const KivBoundingBox box{0, 2, 1, 0, 4, 2, 0, 6, 3};
    const KivPosition p{10, 20, 30, 0, 0, 90};
    KivLegacyMatrix m;
    // The position says where the box's centre goes, not the model's origin. The origin lies (−1,
    // −2, −3) from the centre, is scaled to (−2, −2, −3), turned to (−2, 2, −3) and ends at (8,
    // 22, 27).
    KivObjectPositionToMatrix(p, 2.0f, 1.0f, 1.0f, box, m);
    const float centre[3] = {1, 2, 3}, corner[3] = {2, 4, 6};
    float c[3], k[3];
    KivTransformPoint(centre, m, c);
    KivTransformPoint(corner, m, k);
    EXPECT_NEAR(c[0], 10.0f, 1e-5f);
    EXPECT_NEAR(c[1], 20.0f, 1e-5f);
    EXPECT_NEAR(c[2], 30.0f, 1e-5f);
    // The corner sits (1, 2, 3) from the centre: scaled to (2, 2, 3), then turned by R_Z(−90),
    // which carries x to −y and y to x.
    EXPECT_NEAR(k[0] - c[0], 2.0f, 1e-5f);
    EXPECT_NEAR(k[1] - c[1], -2.0f, 1e-5f);
    EXPECT_NEAR(k[2] - c[2], 3.0f, 1e-5f);
}

TEST(KivLegacyPosition, ScaleMultiplyFloorsFactorsAndReportsWhatItApplied) {
    // The factor is both input and output: after the call it holds the factor that was really
    // applied, so the object cannot be reused as if unchanged.
    KivPosition factor{0.0f, 1.0f, 3.0f, 7, 8, 9};
    const KivPosition base{2.0f, 5.0f, 0.0005f, 1, 2, 3};
    KivPosition out{0, 0, 0, 4, 5, 6};
    KivScaleMultiply(out, base, factor);
    EXPECT_FLOAT_EQ(out.x, 0.002f);  // 0 counts as 0.001
    EXPECT_FLOAT_EQ(factor.x, 0.001f);
    EXPECT_EQ(out.y, 5.0f);  // exactly 1 copies the base
    EXPECT_EQ(factor.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0015f);  // 3 × 0.0005
    EXPECT_FLOAT_EQ(factor.z, 3.0f);
    // Only x, y and z are scaled; the output keeps its own angles.
    EXPECT_EQ(out.rotX, 4.0f);

    KivPosition tinyFactor{0.5f, 1.0f, 1.0f, 0, 0, 0};
    const KivPosition tinyBase{0.001f, 1.0f, 1.0f, 0, 0, 0};
    KivScaleMultiply(out, tinyBase, tinyFactor);
    EXPECT_FLOAT_EQ(out.x, 0.001f);  // the product is floored too
    // 0.5 × 0.001 = 0.0005 is raised to 0.001, and the factor reported back is 0.001 / 0.001 = 1.
    EXPECT_FLOAT_EQ(tinyFactor.x, 1.0f);

    // A zero base cannot tell the factor it applied: the factor stays finite.
    KivPosition f{2.0f, 1.0f, 1.0f, 0, 0, 0};
    const KivPosition zeroBase{0.0f, 1.0f, 1.0f, 0, 0, 0};
    KivScaleMultiply(out, zeroBase, f);
    EXPECT_FLOAT_EQ(out.x, 0.001f);
    // Working the factor out from the result would mean 0.001 / 0, so the given 2 is kept.
    EXPECT_EQ(f.x, 2.0f);
}

TEST(KivLegacyPosition, GeneralObjectTransformationConjugatesTheScaleStep) {
    KivLegacyMatrix identity, g, h, d, a, k, l;
    KivIdentityMatrix(identity);
    SetMatrixToRotateZ(g, 0.4f);
    const float shift[3] = {1.0f, 0.0f, 0.0f};
    KivSetTranslate(shift, h);
    SetMatrixToRotateX(d, 0.2f);
    SetMatrixToRotateY(a, -0.7f);
    const KivPosition oldScale{1, 1, 1, 0, 0, 0}, factor{2, 2, 2, 0, 0, 0}, pivot{};
    // The nines make it visible that the call clears the position it is handed. That argument may
    // also be null, as the later calls show.
    KivPosition newScale{}, newPosition{9, 9, 9, 9, 9, 9};

    // With the identity pivot and unit scale: L = S(2), K = D·A.
    KivCalculateGeneralObjectTransformation(a, identity, oldScale, d, identity, factor, g, h, pivot,
                                            true, k, l, newScale, &newPosition);
    KivLegacyMatrix expectedL, expectedK;
    SetMatrixToScaleXYZ(expectedL, 2, 2, 2);
    KivMatrixMultiply(d, a, expectedK);
    ExpectMatrixNear(l, expectedL, 1e-6f);
    ExpectMatrixNear(k, expectedK, 1e-6f);
    EXPECT_FLOAT_EQ(newScale.y, 2.0f);
    EXPECT_EQ(newPosition.x, 0.0f);
    EXPECT_EQ(newPosition.rotZ, 0.0f);

    // Otherwise L = H·S(2)·G and K = H·D·G·A.
    KivCalculateGeneralObjectTransformation(a, identity, oldScale, d, identity, factor, g, h, pivot,
                                            false, k, l, newScale, nullptr);
    KivLegacyMatrix hs, s2;
    SetMatrixToScaleXYZ(s2, 2, 2, 2);
    KivMatrixMultiply(h, s2, hs);
    KivMatrixMultiply(hs, g, expectedL);
    // The list reads from the last step to the first, so this is H·D·G·A. The same order written
    // as nested products would have to be reversed.
    KivMatrixStack(&expectedK, &a, &g, &d, &h, nullptr);
    ExpectMatrixNear(l, expectedL, 1e-5f);
    ExpectMatrixNear(k, expectedK, 1e-5f);

    // A zero old scale keeps the factor as given instead of dividing by zero.
    const KivPosition zeroScale{0, 1, 1, 0, 0, 0};
    KivCalculateGeneralObjectTransformation(a, identity, zeroScale, d, identity, factor, g, h,
                                            pivot, true, k, l, newScale, nullptr);
    EXPECT_TRUE(KivCheckMatrixForBadFloats(l));
    // 0 × 2 = 0 is raised to the floor of 0.001, as in KivScaleMultiply.
    EXPECT_FLOAT_EQ(newScale.x, 0.001f);
}

}  // namespace
