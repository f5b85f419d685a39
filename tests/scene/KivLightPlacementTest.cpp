/*
 * Checks how a light's position and target become its orientation matrix, how both are read back
 * from that matrix, and where the rays of a light start. The matrix is the source of truth on the
 * way back: stale position and target fields are ignored, and the target returns at a fixed
 * distance instead of its first one. Each kind of light follows its own rule, so the tests go
 * through them kind by kind, null lights included.
 */
#include "scene/source/KivLightPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/math/KivLegacyMatrix.h"
#include "tests/scene/LightTestSupport.h"

namespace {

// For an orthonormal frame this is 1 for a row with itself and 0 for two different rows. Rows 0 to
// 2 hold the light's axes and row 3 its position.
float Row3Dot(const KivLegacyMatrix& m, int a, int b) {
    return m[a][0] * m[b][0] + m[a][1] * m[b][1] + m[a][2] * m[b][2];
}

}  // namespace

TEST(KivLightPlacement, SpotLightLooksDownItsLocalMinusZ) {
    const KivLight spot = MakeLight(KivLightKind::Spot, gml::Point(0, 10, 0), gml::Point(0, 0, 0));
    // Row 2 is the local Z axis, which points from the target back to the light: here from (0, 0,
    // 0) up to (0, 10, 0), so (0, 1, 0).
    EXPECT_NEAR(spot.orientation[2][0], 0.0f, 1e-6f);
    EXPECT_NEAR(spot.orientation[2][1], 1.0f, 3e-3f);
    EXPECT_NEAR(spot.orientation[2][2], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(spot.orientation[3][1], 10.0f);
    gml::Vector4f p, t;
    KivComputeLightPositionAndTargetFromOrientationMatrix(p, t, &spot);
    EXPECT_EQ(p, gml::Point(0, 10, 0));
    EXPECT_NEAR(t.y(), 0.0f, 0.03f);  // ten units down −Z
    EXPECT_FLOAT_EQ(t.w(), 1.0f);
}

TEST(KivLightPlacement, OrientationIsARightHandedFrameTowardsTheTarget) {
    std::mt19937 random(140);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    for (KivLightKind kind : {KivLightKind::Spot, KivLightKind::Infinite}) {
        for (int trial = 0; trial < 50; ++trial) {
            const gml::Vector4f from =
                gml::Point(coordinate(random), coordinate(random), coordinate(random));
            const gml::Vector4f to =
                gml::Point(coordinate(random), coordinate(random), coordinate(random));
            const KivLight light = MakeLight(kind, from, to);
            const KivLegacyMatrix& m = light.orientation;
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(Row3Dot(m, a, a), 1.0f, 1e-2f);
                for (int b = a + 1; b < 3; ++b)
                    EXPECT_NEAR(Row3Dot(m, a, b), 0.0f, 1e-2f);
            }
            // Unit length and right angles would also hold for a mirrored frame, so handedness
            // needs a check of its own.
            EXPECT_FALSE(KivMatrixFlipped(m));
            gml::Vector4f p, t;
            KivComputeLightPositionAndTargetFromOrientationMatrix(p, t, &light);
            EXPECT_LT(Distance(p, from), 1e-4f);
            // The target read back lies on the ray from the position through the target.
            const gml::Vector4f along = gml::Normalized(
                gml::Direction(to.x() - from.x(), to.y() - from.y(), to.z() - from.z()));
            // The matrix keeps the direction to the target but not the distance, so the target
            // comes back at a fixed reach that depends on the kind.
            const float reach = kind == KivLightKind::Spot ? kKivSpotTargetDistance : 1.0f;
            EXPECT_LT(Distance(t, from + along * reach), 0.02f * reach);
        }
    }
}

TEST(KivLightPlacement, PointLightMatrixIsATranslation) {
    const KivLight point = MakeLight(KivLightKind::Point, gml::Point(1, 2, 3), gml::Point(7, 7, 7));
    KivLegacyMatrix expected;
    KivIdentityMatrix(expected);
    expected[3][0] = 1, expected[3][1] = 2, expected[3][2] = 3;
    EXPECT_EQ(KivCompareMatricesForEquality(point.orientation, expected), 0.0f);
    gml::Vector4f p, t;
    KivComputeLightPositionAndTargetFromOrientationMatrix(p, t, &point);
    // The given target (7, 7, 7) leaves no trace: an unturned matrix looks down -Z, one unit from
    // (1, 2, 3) to (1, 2, 2).
    EXPECT_EQ(t, gml::Point(1, 2, 2));
}

TEST(KivLightPlacement, UnsetAndImageBasedLightsGetTheIdentity) {
    for (KivLightKind kind : {KivLightKind::Unset, KivLightKind::ImageBased}) {
        const KivLight light = MakeLight(kind, gml::Point(4, 5, 6), gml::Point(0, 0, 0));
        // The position (4, 5, 6) must not show up in the translation row either.
        EXPECT_TRUE(KivIsIdentityMatrix(light.orientation));
    }
    // Starting from zeros shows that the identity was really written for a null light.
    float out[4][4] = {};
    KivGenerateCoordinateSystemForLightSource(nullptr, out);
    EXPECT_TRUE(KivIsIdentityMatrix(out));
}

TEST(KivLightPlacement, ImageBasedLightReadsItsAnglesAsPosition) {
    KivLight ibl = MakeLight(KivLightKind::ImageBased, gml::Point(0, 0, 0), gml::Point(1, 1, 1));
    // A quarter turn about X must read back as 90 degrees in the x coordinate; the check leaves
    // the sign open.
    XAxisRotationMatrix(-1.5707964f, ibl.orientation);
    gml::Vector4f p, t;
    KivComputeLightPositionAndTargetFromOrientationMatrix(p, t, &ibl);
    EXPECT_NEAR(std::fabs(p.x()), 90.0f, 1e-3f);
    EXPECT_EQ(t, gml::Point(1, 1, 1));

    KivLight copy;
    KivComputeLightPositionAndTargetFromOrientationMatrix(&copy, &ibl);
    EXPECT_FLOAT_EQ(copy.position[0], p.x());
    EXPECT_EQ(std::memcmp(copy.orientation, ibl.orientation, sizeof(ibl.orientation)), 0);

    // A null light still sets both outputs, to the origin.
    KivComputeLightPositionAndTargetFromOrientationMatrix(p, t, nullptr);
    EXPECT_EQ(p, gml::Point(0, 0, 0));
    EXPECT_EQ(t, gml::Point(0, 0, 0));
}

TEST(KivLightPlacement, CopyTakesPositionAndTargetFromTheMatrix) {
    KivLight spot = MakeLight(KivLightKind::Spot, gml::Point(0, 0, 5), gml::Point(0, 0, 0));
    spot.position[0] = 99.0f;  // stale fields, as after the adapter wrote the node's matrix
    spot.target[2] = 99.0f;
    spot.intensity = 0.25f;
    KivLight copy;
    KivComputeLightPositionAndTargetFromOrientationMatrix(&copy, &spot);
    EXPECT_FLOAT_EQ(copy.position[0], 0.0f);
    // The spot sits at z = 5 and its target is read ten units down -Z, so 5 - 10 = -5 and not the
    // 0 it was made with.
    EXPECT_NEAR(copy.target[2], -5.0f, 0.02f);
    EXPECT_FLOAT_EQ(copy.intensity, 0.25f);
    // A null source has to be accepted without a crash.
    KivComputeLightPositionAndTargetFromOrientationMatrix(&copy, nullptr);
}

TEST(KivLightPlacement, InfiniteLightRaysStartFarUpTheLight) {
    const KivLight sun =
        MakeLight(KivLightKind::Infinite, gml::Point(0, 0, 0), gml::Point(0, -1, 0));
    const KivBoundingBox box = Box(0, 2, 0, 0, 0, 0);  // diagonal 2
    const gml::Vector4f point = gml::Point(0, 0, 0);
    const gml::Vector4f origin = KivGetLightRayOrigin(&sun, box, &point);
    EXPECT_NEAR(origin.x(), 0.0f, 1e-3f);
    // The start lies against the direction of the light, 40 units from the point, which is twenty
    // times the box's diagonal.
    EXPECT_NEAR(origin.y(), 40.0f, 1e-2f);
    EXPECT_NEAR(origin.z(), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(origin.w(), 1.0f);
    // An infinite light has no place of its own, so without a point the result is a default
    // vector.
    EXPECT_EQ(KivGetLightRayOrigin(&sun, box, nullptr), gml::Vector4f{});

    const KivLight lamp = MakeLight(KivLightKind::Point, gml::Point(3, 4, 5), gml::Point(0, 0, 0));
    // A point light's rays start at its position; the box and the point do not matter.
    EXPECT_EQ(KivGetLightRayOrigin(&lamp, box, &point), gml::Point(3, 4, 5));
}
