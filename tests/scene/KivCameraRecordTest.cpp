/*
 * Checks camera creation, the conversion between lens length and field of view, and the conversion
 * of positions between the Rv5 and Rv6 conventions. Defaults are compared exactly, and angles
 * against computed values and by a round trip. Turned positions are compared through their
 * matrices, because different Euler angles can describe the same turn. Each test that creates a
 * camera releases it with KivMemoryFree.
 */
#include "scene/source/KivCameraRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivCamera.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// The point p placed by the position's matrix (row vectors, as the records store them).
void Place(const KivPosition& position, const float (&p)[3], float (&out)[3]) {
    // The matrix is set to identity before KivPositionToMatrix gets it, so no uninitialised
    // element can take part.
    KivLegacyMatrix m;
    KivIdentityMatrix(m);
    KivPositionToMatrix(&position, m);
    KivTransformPoint(p, m, out);
}

}  // namespace

TEST(KivCameraRecord, NewCameraHasTheRecordDefaults) {
    KivCamera* camera = KivCreateCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->fieldOfView, 42.0f);
    EXPECT_EQ(camera->fovScale, 1.0f);
    EXPECT_EQ(camera->viewLength, 1.0f);
    EXPECT_EQ(camera->projection, 0);
    EXPECT_EQ(camera->roll, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(camera->eye[i], 0.0f);
        EXPECT_EQ(camera->target[i], 0.0f);
    }
    EXPECT_EQ(camera->preservation, nullptr);
    EXPECT_EQ(camera->list.next, nullptr);
    EXPECT_EQ(camera->list.name[0], 0);
    KivMemoryFree(camera);
}

TEST(KivCameraRecord, CreationReportsExhaustedMemoryAsNull) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivCamera* camera = KivCreateCamera();
        // Checks both directions: a camera despite a failed allocation and a null without one are
        // both errors. The release below runs in either case, so it is reached with null as well.
        EXPECT_EQ(camera == nullptr, hooks.FailureHappened());
        KivMemoryFree(camera);
    });
}

TEST(KivCameraRecord, LensLengthsGiveThePublishedAnglesOfAThirtySixMillimetreFrame) {
    // Angles of view across the 36 mm side of a 24 × 36 mm frame.
    struct Case {
        float lens;
        float degrees;
    };
    for (const Case& c :
         {Case{24.0f, 73.74f}, Case{35.0f, 54.43f}, Case{50.0f, 39.60f}, Case{100.0f, 20.41f}}) {
        // With both other arguments at 1 the angle is 2·atan(18 / lens), 18 being half the frame
        // side: for 50 mm that is 2·atan(0.36), about 39.60 degrees.
        EXPECT_NEAR(VerticalFOVFromLens(c.lens, 1.0f, 1.0f), c.degrees, 0.01f) << c.lens;
    }
}

TEST(KivCameraRecord, EighteenMillimetresFallShortOfNinetyDegreesByTheHostFactor) {
    const float fov = VerticalFOVFromLens(18.0f, 1.0f, 1.0f);
    // 90 degrees scaled by the host's factor over the true 180/π.
    const double expected = 90.0 * 57.2957763671875 / (180.0 / std::numbers::pi);
    // The factor is about 3.1e-6 short of 180/π, which puts the angle near 89.999995. Floats just
    // below 90 are about 7.6e-6 apart, so this check rests on a single float step.
    EXPECT_LT(fov, 90.0f);
    EXPECT_NEAR(fov, expected, 1e-5);
    // The second argument divides the angle itself, not its tangent: a value of 2 gives about 45
    // degrees. The third changes nothing in the case below.
    EXPECT_FLOAT_EQ(VerticalFOVFromLens(18.0f, 2.0f, 1.0f), fov / 2.0f);
    EXPECT_FLOAT_EQ(VerticalFOVFromLens(18.0f, 1.0f, 2.0f), fov);
}

TEST(KivCameraRecord, LensAndFieldOfViewAreInverses) {
    for (const float lens : {12.0f, 18.0f, 50.0f, 135.0f}) {
        for (const auto& [a, b] :
             {std::pair{1.0f, 1.0f}, std::pair{2.0f, 1.0f}, std::pair{1.0f, 3.0f}}) {
            const float fov = VerticalFOVFromLens(lens, a, b);
            // The tolerance grows with the lens, to 0.00135 at 135 mm, because float error is
            // relative.
            EXPECT_NEAR(LensFromVerticalFOV(fov, a, b), lens, lens * 1e-5f)
                << "lens " << lens << ", a " << a << ", b " << b;
        }
    }
}

TEST(KivCameraRecord, ConversionBetweenGenerationsMirrorsXAndZ) {
    KivPosition position{1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f};
    // Mirroring X and Z together equals a half turn about Y, so the converted placement is still a
    // pure rotation and translation that Euler angles can express.
    TransformKivPositionFromRv6ToRv5(position);
    EXPECT_NEAR(position.x, -1.0f, 1e-6f);
    EXPECT_NEAR(position.y, 2.0f, 1e-6f);
    EXPECT_NEAR(position.z, -3.0f, 1e-6f);

    // For a turned position: every point placed by the converted position is the point
    // placed by the original, then mirrored in X and Z.
    const KivPosition original{0.5f, -1.5f, 4.0f, 10.0f, 20.0f, 30.0f};
    KivPosition converted = original;
    TransformKivPositionFromRv5ToRv6(converted);
    for (const auto& p : {std::to_array({1.0f, 0.0f, 0.0f}), std::to_array({0.0f, 2.0f, 0.0f}),
                          std::to_array({0.3f, -0.7f, 1.1f})}) {
        // Place takes a reference to a plain array of three floats, to which a std::array does not
        // convert.
        const float point[3] = {p[0], p[1], p[2]};
        float before[3];
        float after[3];
        Place(original, point, before);
        Place(converted, point, after);
        EXPECT_NEAR(after[0], -before[0], 1e-5f);
        EXPECT_NEAR(after[1], before[1], 1e-5f);
        EXPECT_NEAR(after[2], -before[2], 1e-5f);
    }
}

TEST(KivCameraRecord, ConvertingTwiceRestoresThePlacement) {
    const KivPosition original{3.0f, -2.0f, 7.0f, -35.0f, 60.0f, 125.0f};
    KivPosition twice = original;
    TransformKivPositionFromRv6ToRv5(twice);
    TransformKivPositionFromRv5ToRv6(twice);
    EXPECT_NEAR(twice.x, original.x, 1e-5f);
    EXPECT_NEAR(twice.y, original.y, 1e-5f);
    EXPECT_NEAR(twice.z, original.z, 1e-5f);
    // The angles may come back as another Euler triple of the same turn.
    KivLegacyMatrix a;
    KivLegacyMatrix b;
    KivIdentityMatrix(a);
    KivIdentityMatrix(b);
    KivPositionToMatrix(&original, a);
    KivPositionToMatrix(&twice, b);
    // The comparison returns a measure of difference, so a value near zero means the matrices
    // agree.
    EXPECT_LT(KivCompareMatricesForEquality(a, b), 1e-9f);
}
