/*
 * Checks the camera orbit distances, the ground plane and the unit box matrix against values
 * worked out by hand. Almost everything is measured on one shared box, kBox, whose centre is (1,
 * 2, 3), so a camera at z = 20 looking along −Z is 17 away from the centre plane. The orbit tests
 * also pin what each function does with its output when it has no answer: some overwrite it with
 * zero, others leave it alone. Those outputs are therefore preset to values that a real result
 * would not produce.
 */
#include "base/math/KivCameraOrbit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/KivMatrixConstruction.h"

namespace {

using gml::Direction;
using gml::Point;
using gml::Vector4f;

void ExpectNear(const Vector4f& a, const Vector4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

// The fields run minimum, maximum, centre for each axis in turn. The centres are computed here, so
// a box with wrong centres has to be made by hand, as some tests below do.
KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, 0.5f * (x0 + x1), y0, y1, 0.5f * (y0 + y1), z0, z1, 0.5f * (z0 + z1)};
}

// The three extents differ, so mixing up two axes changes the result. The squared diagonal is 4 +
// 16 + 36 = 56, which the ground plane test uses.
const KivBoundingBox kBox = Box(0, 2, 0, 4, 0, 6);

TEST(KivCameraOrbit, OrbitDistanceIsToTheMiddleOfTheFaceHits) {
    struct Case {
        Vector4f viewPoint, direction;
        float distance;
        int hits;
    };
    // The distance runs to the mean of the face hits, not to the middle of the chord. In the first
    // case the faces lie 14 and 20 away, which gives 17. In the corner case the ray meets three
    // faces at (0, 0, 0) and one at (2, 2, 2), so the mean is (0.5, 0.5, 0.5), 1.5·√3 from the
    // start. The last direction has length 2, yet the distance stays in world units: x runs from
    // −5 to the mean of 0 and 2.
    const Case cases[] = {
        {Point(1, 2, 20), Direction(0, 0, -1), 17.0f, 2},    // through both z faces
        {Point(1, 2, 3), Direction(0, 0, -1), 3.0f, 1},      // inside: the exit point
        {Point(10, 10, 20), Direction(0, 0, -1), 17.0f, 0},  // misses: the centre plane
        {Point(1, 2, 20), Direction(0, 0, 1), 17.0f, 0},     // looking away: behind is allowed
        {Point(-1, -1, -1), Direction(1, 1, 1), 1.5f * std::sqrt(3.0f), 4},  // the corner thrice
        {Point(-5, 2, 3), Direction(2, 0, 0), 6.0f, 2},
    };
    const KivSSEBoundingBox box(kBox);
    for (const Case& c : cases) {
        int hits = -1;
        EXPECT_NEAR(box.CalculateCameraOrbitDistance(c.viewPoint, c.direction, &hits), c.distance,
                    1e-4f);
        EXPECT_EQ(hits, c.hits);
    }
}

TEST(KivCameraOrbit, ZeroDirectionGivesZeroWithoutACount) {
    const KivSSEBoundingBox box(kBox);
    int hits = -1;
    // The hit count must keep its preset −1 here, which tells this case apart from a miss, where 0
    // is written.
    EXPECT_EQ(box.CalculateCameraOrbitDistance(Point(10, 10, 20), Direction(0, 0, 0), &hits), 0.0f);
    EXPECT_EQ(hits, -1);
}

TEST(KivCameraOrbit, MultiMeshOrbitSkipsTheBoxesAroundTheCamera) {
    const KivBoundingBox second = Box(10, 12, 0, 4, 0, 6);
    float distance = -1.0f;
    // Both boxes have their centre at z = 3, so each is 17 away along the view, even though the
    // ray misses the second one.
    EXPECT_TRUE(CalculateMultiMeshCameraOrbitDistance(distance, {kBox, second}, Point(1, 2, 20),
                                                      Direction(0, 0, -1)));
    EXPECT_NEAR(distance, 17.0f, 1e-4f);
    // The camera is now inside kBox, which drops out. The second box remains, and its centre plane
    // z = 3 passes through the camera, so a distance of 0 is a genuine result and the call returns
    // true.
    EXPECT_TRUE(CalculateMultiMeshCameraOrbitDistance(distance, {kBox, second}, Point(1, 2, 3),
                                                      Direction(0, 0, -1)));
    EXPECT_NEAR(distance, 0.0f, 1e-4f);
    distance = -1.0f;
    // With its single box skipped, the call fails just as it does for an empty list, and in both
    // cases the preset −1 is overwritten with 0.
    EXPECT_FALSE(CalculateMultiMeshCameraOrbitDistance(distance, {kBox}, Point(1, 2, 3),
                                                       Direction(0, 0, -1)));
    EXPECT_EQ(distance, 0.0f);
    distance = -1.0f;
    EXPECT_FALSE(
        CalculateMultiMeshCameraOrbitDistance(distance, {}, Point(1, 2, 3), Direction(0, 0, -1)));
    EXPECT_EQ(distance, 0.0f);
}

TEST(KivCameraOrbit, PanoramaDistanceIsSignedAlongTheView) {
    float distance = 0.0f;
    // Directions of length 1 and 2 must agree, so the result does not scale with the direction
    // vector.
    for (const Vector4f& direction : {Direction(0, 0, -1), Direction(0, 0, -2)}) {
        ASSERT_TRUE(CalculateSphericalPanoramaCameraOrbitDistance(distance, kBox, Point(1, 2, 20),
                                                                  direction));
        EXPECT_NEAR(distance, 17.0f, 1e-3f);
    }
    // Looking away gives a negative distance, whereas CalculateCameraOrbitDistance reports +17 for
    // the same camera and view.
    ASSERT_TRUE(CalculateSphericalPanoramaCameraOrbitDistance(distance, kBox, Point(1, 2, 20),
                                                              Direction(0, 0, 1)));
    EXPECT_NEAR(distance, -17.0f, 1e-3f);
    // The stored centres are not read.
    KivBoundingBox stale = kBox;
    // Reading this centre would give 20 − 100 = −80 instead of 17.
    stale.zCenter = 100.0f;
    ASSERT_TRUE(CalculateSphericalPanoramaCameraOrbitDistance(distance, stale, Point(1, 2, 20),
                                                              Direction(0, 0, -1)));
    EXPECT_NEAR(distance, 17.0f, 1e-3f);
    // On failure this function leaves the output as it was, unlike the multi-mesh one, which
    // clears it to 0.
    distance = 5.0f;
    EXPECT_FALSE(CalculateSphericalPanoramaCameraOrbitDistance(distance, kBox, Point(1, 2, 20),
                                                               Direction(0, 0, 0)));
    EXPECT_EQ(distance, 5.0f);
}

TEST(KivCameraOrbit, GroundPlaneLiesUnderTheBoxAlongTheUpAxis) {
    Vector4f origin, normal;
    // The origin is the middle of the box's lowest face along the up axis: y = 0 for Y up and z =
    // 0 for Z up.
    CalculateGroundPlaneOriginAndNormal(origin, normal, kBox, nullptr, kKivYUp, false);
    EXPECT_EQ(origin, Point(1, 0, 3));
    EXPECT_EQ(normal, Direction(0, 1, 0));
    CalculateGroundPlaneOriginAndNormal(origin, normal, kBox, nullptr, kKivZUp, false);
    EXPECT_EQ(origin, Point(1, 2, 0));
    EXPECT_EQ(normal, Direction(0, 0, 1));

    // The last argument lowers the plane by 0.002 of the box diagonal, here 0.002 · 7.4833 =
    // 0.014967.
    const float drop = static_cast<float>(0.002f * std::sqrt(56.0));
    CalculateGroundPlaneOriginAndNormal(origin, normal, kBox, nullptr, kKivYUp, true);
    ExpectNear(origin, Point(1, -drop, 3), 1e-6f);
    EXPECT_NEAR(drop, 0.014967f, 1e-6f);
    const KivBoundingBox scene = {-1, 1, 99, -2, 2, 99, -3, 3, 99};  // centres to be rebuilt
    // The scene box replaces kBox here. Its sides are also 2, 4 and 6 long, so the same drop
    // applies below its floor at y = −2.
    CalculateGroundPlaneOriginAndNormal(origin, normal, kBox, &scene, kKivYUp, true);
    ExpectNear(origin, Point(0, -2 - drop, 0), 1e-6f);

    const KivBoundingBox* chosen = DrawGroundPlaneGetBoundingBoxPtr(kBox, &scene, true);
    EXPECT_NE(chosen, &kBox);
    EXPECT_EQ(chosen->yCenter, 0.0f);
    // Both the flag and a scene box are needed to move away from the first box; dropping either
    // one returns kBox itself.
    EXPECT_EQ(DrawGroundPlaneGetBoundingBoxPtr(kBox, &scene, false), &kBox);
    EXPECT_EQ(DrawGroundPlaneGetBoundingBoxPtr(kBox, nullptr, true), &kBox);
}

TEST(KivCameraOrbit, CameraOnTheGroundPlaneCountsAsBelow) {
    EXPECT_TRUE(IsCameraBelowTheGroundPlane(Point(1, 0, 3), kBox, nullptr, kKivYUp, false));
    EXPECT_FALSE(IsCameraBelowTheGroundPlane(Point(1, 0.1f, 3), kBox, nullptr, kKivYUp, false));
    // With Z up the height is read from z, so the positive y does not matter.
    EXPECT_TRUE(IsCameraBelowTheGroundPlane(Point(1, 0.1f, -3), kBox, nullptr, kKivZUp, false));
    // Lowered by the drop: just under the box floor is no longer below.
    EXPECT_FALSE(IsCameraBelowTheGroundPlane(Point(1, -0.01f, 3), kBox, nullptr, kKivYUp, true));
}

TEST(KivCameraOrbit, UnitBoxMatrixNormalisesScalesAndTilts) {
    gml::Matrix4f tilt;
    KivPositionToSSEMatrix(tilt, KivPosition{0, 0, 0, 3.6f, -3.6f, -3.6f});
    // A small rotation: orthonormal columns close to the axes.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(gml::Dot3(tilt.col[c], tilt.col[c]), 1.0f, 1e-5f);
        EXPECT_GT(tilt(c, c), 0.99f);
    }

    gml::Matrix4f m;
    // Without a box the result is the bare tilt, which makes tilt the reference for the checks
    // below.
    CalculateWorldToNormalizedUnitBBOXMatrix(m, nullptr, nullptr);
    EXPECT_EQ(m, tilt);

    // Each axis is divided by its own extent before the tilt, so the far corner (2, 4, 6) lands on
    // (1, 1, 1).
    CalculateWorldToNormalizedUnitBBOXMatrix(m, &kBox, nullptr);
    ExpectNear(m * Point(2, 4, 6), tilt * Point(1, 1, 1));
    ExpectNear(m * Point(0, 0, 0), tilt * Point(0, 0, 0));

    KivUnitProperties inches{};
    inches.length = 25.4;
    inches.unit = kKivUnitInches;
    // With units given, the extents are no longer divided out. The coordinates are scaled by 2.54,
    // a tenth of the unit length, so 2 becomes 5.08.
    CalculateWorldToNormalizedUnitBBOXMatrix(m, &kBox, &inches);
    ExpectNear(m * Point(2, 4, 6), tilt * Point(5.08f, 10.16f, 15.24f), 1e-4f);

    // The y extent is zero and cannot be divided by. That axis goes to 0.5 even for y = 17, far
    // from the box's y = 3.
    const KivBoundingBox flat = Box(0, 2, 3, 3, 0, 6);
    CalculateWorldToNormalizedUnitBBOXMatrix(m, &flat, nullptr);
    ExpectNear(m * Point(1, 17, 3), tilt * Point(0.5f, 0.5f, 0.5f));
}

}  // namespace
