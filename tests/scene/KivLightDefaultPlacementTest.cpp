/*
 * Checks where lights are put by default, given the bounding box of a scene and in some cases a
 * camera. The expected placement depends on whether the box is flat along an axis, and boxes are
 * written as a minimum and maximum for x, y and z in turn. Input that offers no usable placement
 * must leave the light or output as it was, so the tests start from known values and look for them
 * afterwards. After a successful move the orientation matrix has to agree with the new position.
 */
#include "scene/source/KivLightDefaultPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/source/KivLightRecord.h"
#include "tests/scene/LightTestSupport.h"

namespace {

// Several tests recognise an untouched light by this starting position.
KivLight Spot() {
    return MakeLight(KivLightKind::Spot, gml::Point(0, 0, 9), gml::Point(0, 0, 0));
}

// Whether the xy parts of a and b point the same way from the origin.
bool SameAzimuth(float ax, float ay, float bx, float by) {
    // A cross product near zero means the directions are parallel, and a positive dot product
    // rules out opposite ones. (1, 1) and (2, 2) give 0 and 4 and pass; (1, 1) and (-1, -1) give 0
    // and -2 and fail. A zero vector fails too, since its dot product is 0.
    return std::fabs(ax * by - ay * bx) < 1e-4f && ax * bx + ay * by > 0.0f;
}

}  // namespace

TEST(KivLightDefaultPlacement, PointDefaultTakesTheFirstFlatAxis) {
    struct Case {
        const char* what;
        KivBoundingBox box;
        gml::Vector4f expected;
    };
    // For x and y the light sits at the box centre, shifted along the flat axis: (2, 2, 4) becomes
    // (4, 2, 4) and (4, 3, 1) becomes (4, 5, 1). In the second row x wins over z and the shift is
    // 0. The z row is different: on a face of 8 by 4 it takes (2, 1) instead of the centre (4, 2),
    // and goes 2 above the plane.
    const Case cases[] = {
        {"flat in x", Box(2, 2, 0, 4, 0, 8), gml::Point(4, 2, 4)},
        {"flat in x and z", Box(2, 2, 0, 4, 1, 1), gml::Point(2, 2, 1)},
        {"flat in y", Box(0, 8, 3, 3, 0, 2), gml::Point(4, 5, 1)},
        {"flat in z", Box(0, 8, 0, 4, 1, 1), gml::Point(2, 1, 3)},
    };
    for (const Case& c : cases) {
        float out[3] = {-1, -1, -1};
        ASSERT_TRUE(AttemptToCalculateDefaultPointLightPositionForNimbo(out, &c.box)) << c.what;
        EXPECT_EQ(gml::Point(out[0], out[1], out[2]), c.expected) << c.what;
    }
    float out[3] = {-1, -1, -1};
    const KivBoundingBox solid = Box(0, 1, 0, 1, 0, 1);
    EXPECT_FALSE(AttemptToCalculateDefaultPointLightPositionForNimbo(out, &solid));
    EXPECT_FALSE(AttemptToCalculateDefaultPointLightPositionForNimbo(out, nullptr));
    // Both refused calls must leave the output alone, so the starting -1 is still there.
    EXPECT_EQ(out[0], -1.0f);
}

TEST(KivLightDefaultPlacement, SpotFormulaAimsAtThePlaneFromAbove) {
    const float cases[][4] = {{1, 1, -0.5f, 0.5f}, {0, 1.6f, 0.8f, 0}, {3, -2, 1, 0}};
    for (const auto& c : cases) {
        float px, py, pz, tx, ty, tz;
        KivComputeSpotLightPosAndTarget90D(px, py, pz, tx, ty, tz, c[0], c[1], c[2], c[3]);
        EXPECT_GT(pz, 0.0f);
        EXPECT_NEAR(tz, 0.0f, 1e-5f);
        // Seen from above, the light and its target lie in the same direction from the origin.
        EXPECT_TRUE(SameAzimuth(px, py, tx, ty)) << px << " " << py << " " << tx << " " << ty;
    }
}

TEST(KivLightDefaultPlacement, FlatBoxSpotLooksDownOntoTheBoxPlane) {
    struct Case {
        const char* what;
        KivBoundingBox box;
        int flatAxis;
    };
    const Case cases[] = {
        {"flat in x", Box(1, 1, -1, 1, -2, 2), 0},
        {"flat in y", Box(-2, 2, 3, 3, -1, 1), 1},
        {"flat in z", Box(0, 4, 0, 4, 1, 1), 2},
    };
    for (const Case& c : cases) {
        KivLight light = Spot();
        KivModifySpotLightToCreateDefaultNimboSpotlight(&light, &c.box);
        const float centre[3] = {c.box.xCenter, c.box.yCenter, c.box.zCenter};
        const int a = c.flatAxis;
        // Along the flat axis the box centre is the plane itself, so the target lies on the plane
        // and the light on its positive side.
        EXPECT_NEAR(light.target[a], centre[a], 1e-5f) << c.what;
        EXPECT_GT(light.position[a], centre[a]) << c.what;
        EXPECT_FLOAT_EQ(light.hotspotAngle, kKivNimboSpotHotspot);
        EXPECT_FLOAT_EQ(light.coneAngle, kKivNimboSpotCone);
        EXPECT_EQ(light.falloffPowerOn, 1);
        EXPECT_FLOAT_EQ(light.falloffPower, 3.0f);
        // Row 3 of the orientation holds the position, so a matrix left from before the move would
        // differ here.
        EXPECT_FLOAT_EQ(light.orientation[3][a], light.position[a]);  // matrix rebuilt
    }
}

TEST(KivLightDefaultPlacement, BoxFlatInXAndZGetsTheSolidPlacement) {
    // A box flat in both x and z is handled like a solid one here, whereas the point light default
    // treats it as flat in x. Both boxes give the same fixed placement, whatever their size or
    // centre.
    for (const KivBoundingBox box : {Box(1, 1, 0, 4, 2, 2), Box(0, 1, 0, 1, 0, 1)}) {
        KivLight light = Spot();
        KivModifySpotLightToCreateDefaultNimboSpotlight(&light, &box);
        EXPECT_EQ(PositionOf(light), gml::Point(1, 1, 1));
        EXPECT_EQ(TargetOf(light), gml::Point(0, 0, 0));
        EXPECT_FLOAT_EQ(light.hotspotAngle, 31.5f);
        EXPECT_FLOAT_EQ(light.coneAngle, 45.0f);
        EXPECT_EQ(light.falloffPowerOn, 1);
        EXPECT_TRUE(std::isfinite(light.orientation[2][0]));
    }
}

TEST(KivLightDefaultPlacement, NimboSpotIgnoresOtherKindsAndMissingBoxes) {
    const KivBoundingBox flat = Box(0, 4, 0, 4, 1, 1);
    KivLight point = MakeLight(KivLightKind::Point, gml::Point(0, 0, 9), gml::Point(0, 0, 0));
    KivModifySpotLightToCreateDefaultNimboSpotlight(&point, &flat);
    EXPECT_EQ(PositionOf(point), gml::Point(0, 0, 9));
    KivLight spot = Spot();
    KivModifySpotLightToCreateDefaultNimboSpotlight(&spot, nullptr);
    // Both the flat and the solid placement turn this on, so 0 shows that neither was applied.
    EXPECT_EQ(spot.falloffPowerOn, 0);
}

TEST(KivLightDefaultPlacement, InfiniteLightIsAimedAtTheBoxCentre) {
    KivLight sun = MakeLight(KivLightKind::Infinite, gml::Point(0, 0, 0), gml::Point(0, -1, 0));
    const KivBoundingBox box = Box(0, 2, 0, 1, 0, 2);
    const float scale[3] = {1, 2, 1};
    // The direction (0, 0, 2) counts only by its heading, not by its length. Scaling turns the box
    // sizes 2, 1, 2 into 2, 2, 2, and half of that diagonal is the square root of 3, so z becomes
    // 1 + 1.732 = 2.732. The target is the centre of the unscaled box.
    KivSetTargetAndPositionOfInfiniteLight(&sun, 0, 0, 2, scale, box);
    EXPECT_EQ(TargetOf(sun), gml::Point(1, 0.5f, 1));
    EXPECT_NEAR(sun.position[2], 1.0f + std::sqrt(3.0f), 1e-5f);  // half of |(2, 2, 2)|
    EXPECT_NEAR(sun.orientation[2][2], 1.0f, 3e-3f);

    const KivLight before = sun;
    // A zero direction has no heading to place the light along, so not a byte of it may change.
    KivSetTargetAndPositionOfInfiniteLight(&sun, 0, 0, 0, scale, box);
    EXPECT_EQ(std::memcmp(&before, &sun, sizeof(KivLight)), 0);
}

TEST(KivLightDefaultPlacement, LightGoesPartWayFromTheCameraToTheScene) {
    const KivPosition camera{0, 0, 10, 0, 0, 0};
    const KivBoundingBox first = Box(-1, 1, -1, 1, -1, 1);
    const KivBoundingBox large = Box(-10, 10, -10, 10, -10, 10);
    KivLight sun = MakeLight(KivLightKind::Infinite, gml::Point(5, 5, 5), gml::Point(0, 0, 0));
    KivSetDefaultPositionAndOrientationOfLight(&sun, camera, first, large);
    // Half the large box's diagonal is about 17.3, more than the camera's distance of 10, so the
    // formula used for the spot below would give a negative share. The expected share is 0.9, and
    // z = 10 - 9 = 1.
    EXPECT_NEAR(sun.position[2], 1.0f, 1e-5f);  // 0.9 of the way
    EXPECT_EQ(TargetOf(sun), gml::Point(0, 0, 0));

    const KivBoundingBox small = Box(-1, 1, -1, 1, -1, 1);
    KivLight spot = Spot();
    KivSetDefaultPositionAndOrientationOfLight(&spot, camera, first, small);
    // The distance of 10 less half the small box's diagonal, 1.732, is 8.268. As a share of 10 and
    // then halved that is about 0.413, which puts the light near z = 5.87.
    const float f = (10.0f - 0.5f * std::sqrt(12.0f)) / 10.0f * 0.5f;
    EXPECT_NEAR(spot.position[2], 10.0f - 10.0f * f, 1e-4f);
    EXPECT_FLOAT_EQ(spot.orientation[3][2], spot.position[2]);

    KivLight ibl = MakeLight(KivLightKind::ImageBased, gml::Point(0, 0, 0), gml::Point(1, 1, 1));
    KivSetDefaultPositionAndOrientationOfLight(&ibl, camera, first, small);
    // An image based light keeps its target instead of being aimed at the box centre.
    EXPECT_EQ(TargetOf(ibl), gml::Point(1, 1, 1));
    KivLight flat = Spot();
    // The scene box has no height in y, and the spot stays where it started.
    KivSetDefaultPositionAndOrientationOfLight(&flat, camera, first, Box(-1, 1, 0, 0, -1, 1));
    EXPECT_EQ(PositionOf(flat), gml::Point(0, 0, 9));
}
