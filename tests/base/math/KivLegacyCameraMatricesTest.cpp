/*
 * Checks the camera and projection builders for the legacy matrices, which transform row vectors:
 * a camera's axes are the first three rows and its position is the fourth. Random eyes, targets
 * and up vectors from fixed seeds are checked through geometric properties, such as orthonormal
 * rows and the direction the camera faces, instead of stored matrices. Degenerate input gets exact
 * cases of its own, and the projections are checked by mapping opposite corners of the view volume
 * onto the clip cube.
 */
#include "base/math/KivLegacyCameraMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/math/KivLegacyMatrix.h"

namespace {

float Dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Length3(const float* a) {
    return std::sqrt(Dot3(a, a));
}

// The 3×3 block is a rotation: unit rows, pairwise orthogonal, not mirrored.
void ExpectRotationBlock(const KivLegacyMatrix& m, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Length3(m[i]), 1.0f, tolerance);
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(Dot3(m[i], m[j]), 0.0f, tolerance);
    }
    // Unit, perpendicular rows also describe a reflection, so the handedness needs this separate
    // check.
    EXPECT_FALSE(KivMatrixFlipped(m));
}

void RandomPoint(std::mt19937& rng, float (&p)[3]) {
    std::uniform_real_distribution<float> d(-20.0f, 20.0f);
    for (float& c : p)
        c = d(rng);
}

// The unit direction from a to b.
void Towards(const float (&a)[3], const float (&b)[3], float (&d)[3]) {
    for (int k = 0; k < 3; ++k)
        d[k] = b[k] - a[k];
    // The two points must differ, because the length is used as a divisor.
    const float n = Length3(d);
    for (float& c : d)
        c /= n;
}

TEST(KivLegacyCameraMatrices, EyeAndTargetCameraLooksAtTheTarget) {
    std::mt19937 rng(53);
    for (int i = 0; i < 200; ++i) {
        float eye[3], target[3], view[3];
        RandomPoint(rng, eye);
        RandomPoint(rng, target);
        Towards(eye, target, view);
        KivLegacyMatrix m;
        KivPositionAndTargetToMatrix(eye, target, m);
        ExpectRotationBlock(m, 5e-3f);
        for (int k = 0; k < 3; ++k) {
            // The third row points backwards, away from the target, so its negative is the view
            // direction.
            EXPECT_NEAR(-m[2][k], view[k], 5e-3f);  // the camera's −Z axis
            EXPECT_EQ(m[3][k], eye[k]);
        }
        float backEye[3], backTarget[3];
        KivMatrixToPositionAndTarget(m, backEye, backTarget);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(backEye[k], eye[k]);
            // The matrix does not store how far away the target was. The one recovered lies a
            // single unit ahead of the eye, on the same line of sight.
            EXPECT_NEAR(backTarget[k], eye[k] + view[k], 5e-3f);
        }
    }
}

TEST(KivLegacyCameraMatrices, LookAtKeepsUpInTheUpperHalf) {
    std::mt19937 rng(59);
    for (int i = 0; i < 200; ++i) {
        float eye[3], target[3], up[3], view[3];
        RandomPoint(rng, eye);
        RandomPoint(rng, target);
        RandomPoint(rng, up);
        Towards(eye, target, view);
        KivLegacyMatrix m;
        KivLookAtMatrix(eye, target, up, m);
        ExpectRotationBlock(m, 5e-3f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(-m[2][k], view[k], 5e-3f);
            EXPECT_EQ(m[3][k], eye[k]);
        }
        // The up vector is neither unit length nor perpendicular to the view. It must have no
        // sideways part, and dividing by its length keeps the tolerance independent of its size.
        EXPECT_NEAR(Dot3(m[0], up) / Length3(up), 0.0f, 5e-3f);
        EXPECT_GT(Dot3(m[1], up), 0.0f);
    }
}

TEST(KivLegacyCameraMatrices, LookAtAlongTheUpAxisFallsBackToAFixedSide) {
    const float above[3] = {0, 1, 0}, origin[3] = {0, 0, 0}, yUp[3] = {0, 1, 0};
    KivLegacyMatrix m;
    // View and up are parallel, so their cross product vanishes and gives no side axis. The fixed
    // axis (1, 0, 0) takes its place.
    KivLookAtMatrix(above, origin, yUp, m);  // the view is exactly −up
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[0][1], 0.0f);
    EXPECT_EQ(m[0][2], 0.0f);
    ExpectRotationBlock(m, 1e-6f);

    const float side[3] = {-1, 0, 0}, xUp[3] = {1, 0, 0};
    // Here the x axis is the view itself and cannot also be the side, so the fallback must be (0,
    // 0, 1).
    KivLookAtMatrix(side, origin, xUp, m);  // the view is exactly +up = (1, 0, 0)
    EXPECT_EQ(m[0][2], 1.0f);
    ExpectRotationBlock(m, 1e-6f);
}

TEST(KivLegacyCameraMatrices, UpDirectionMatrixAimsTheViewAndRollsUpOntoY) {
    std::mt19937 rng(61);
    for (int i = 0; i < 200; ++i) {
        float from[3], to[3], up[3], view[3];
        RandomPoint(rng, from);
        RandomPoint(rng, to);
        RandomPoint(rng, up);
        Towards(from, to, view);
        KivLegacyMatrix m;
        KivGetMatrixFromUpDir(m, from, to, up);
        ExpectRotationBlock(m, 1e-5f);
        // As a row vector the view direction maps onto +Z and up into the upper YZ half-plane.
        float mappedView[3], mappedUp[3];
        KivVectorTransform(m, view, mappedView);
        KivVectorTransform(m, up, mappedUp);
        // The view maps onto +Z here, whereas KivLookAtMatrix puts it along the negative third
        // row. The two matrices are not interchangeable.
        EXPECT_NEAR(mappedView[2], 1.0f, 1e-4f);
        EXPECT_NEAR(mappedUp[0] / Length3(up), 0.0f, 1e-4f);
        EXPECT_GT(mappedUp[1], 0.0f);
        EXPECT_EQ(m[3][3], 1.0f);
        // The matrix holds no translation, so the from point affects the direction but is not
        // moved to the origin.
        EXPECT_EQ(m[3][0], 0.0f);
    }
    // Up equal to the from point skips the roll; a zero direction looks along −Z.
    const float point[3] = {0, 0, 0};
    KivLegacyMatrix m;
    KivGetMatrixFromUpDir(m, point, point, point);
    const float minusZ[3] = {0, 0, -1};
    float mapped[3];
    KivVectorTransform(m, minusZ, mapped);
    EXPECT_NEAR(mapped[2], 1.0f, 1e-6f);
    EXPECT_NEAR(m[1][0], 0.0f, 1e-7f);
}

// The clip coordinates of the point p under the projection m, divided by w.
void Project(const KivLegacyMatrix& m, float x, float y, float z, float (&ndc)[3]) {
    float h[4];
    const float p[4] = {x, y, z, 1.0f};
    TransformFourVector(m, p, h);
    for (int k = 0; k < 3; ++k)
        ndc[k] = h[k] / h[3];
}

TEST(KivLegacyCameraMatrices, ProjectionsMapTheViewVolumeOntoTheClipCube) {
    const float l = -2, r = 1, b = -1, t = 3, n = 1, f = 100;
    KivLegacyMatrix m;
    float ndc[3];
    ASSERT_TRUE(KivGenerateProjectionMatrix(&m, l, r, b, t, n, f, false));
    // These two entries make w equal to −z for a row vector, which gives the perspective division.
    EXPECT_EQ(m[2][3], -1.0f);
    EXPECT_EQ(m[3][3], 0.0f);
    Project(m, l, b, -n, ndc);
    for (const float c : ndc)
        EXPECT_NEAR(c, -1.0f, 1e-5f);
    // A perspective volume widens with depth, so the far corner is the near one scaled by f/n =
    // 100, at (100, 300, −100).
    Project(m, r * f / n, t * f / n, -f, ndc);
    for (const float c : ndc)
        EXPECT_NEAR(c, 1.0f, 1e-4f);

    ASSERT_TRUE(KivGenerateProjectionMatrix(&m, l, r, b, t, n, f, true));
    Project(m, l, b, -n, ndc);
    for (const float c : ndc)
        EXPECT_NEAR(c, -1.0f, 1e-5f);
    // The orthographic volume keeps its width, so the far corner uses r and t unscaled.
    Project(m, r, t, -f, ndc);
    for (const float c : ndc)
        EXPECT_NEAR(c, 1.0f, 1e-5f);

    ASSERT_TRUE(KivGenerateProjectionMatrix(&m, -1, 1, -1, 1, 1, 100, false));
    // The entry is −2fn/(f − n) = −200/99, stored in the fourth row because vectors multiply from
    // the left.
    EXPECT_FLOAT_EQ(m[3][2], -200.0f / 99.0f);
}

TEST(KivLegacyCameraMatrices, BadProjectionInputLeavesTheIdentity) {
    KivLegacyMatrix m;
    // Equal left and right planes would divide by zero, as would equal near and far planes in the
    // next call. A failure resets the output to the identity instead of leaving it half filled.
    EXPECT_FALSE(KivGenerateProjectionMatrix(&m, 1, 1, -1, 1, 1, 100, false));
    EXPECT_TRUE(KivIsIdentityMatrix(m));
    EXPECT_FALSE(KivGenerateProjectionMatrix(&m, -1, 1, -1, 1, 5, 5, true));
    EXPECT_TRUE(KivIsIdentityMatrix(m));
    // 2n/(r − l) = 1e40 overflows a float.
    EXPECT_FALSE(KivGenerateProjectionMatrix(&m, -1e-10, 1e-10, -1, 1, 1e30, 2e30, false));
    EXPECT_TRUE(KivIsIdentityMatrix(m));
    EXPECT_FALSE(KivGenerateProjectionMatrix(nullptr, -1, 1, -1, 1, 1, 100, false));
}

}  // namespace
