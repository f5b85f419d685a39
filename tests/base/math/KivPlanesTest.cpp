/*
 * Pins down plane helpers that build planes from points or a normal, mirror points and cameras,
 * and intersect rays and segments. A plane is a vector (a, b, c, d) with a·x + b·y + c·z + d = 0
 * on it, so Dot4 with a point gives zero on the plane and a positive value on the side the normal
 * faces. Several tests start with a case worked out by hand and then compare independent routes on
 * random input. Fixed generator seeds keep a failing trial repeatable.
 */
#include "base/math/KivPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/source/KivErrorCodes.h"

namespace {

using gml::Direction;
using gml::Point;
using gml::Vector4f;

// Compares w as well, so a point and a direction with the same x, y and z do not match.
void ExpectNear(const Vector4f& a, const Vector4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

Vector4f RandomPoint(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    return Point(d(rng), d(rng), d(rng));
}

// A camera at eye whose −Z axis points along view: model-view = frame⁻¹.
gml::Matrix4f CameraLookingAlong(const Vector4f& eye, const Vector4f& view, const Vector4f& up) {
    // The camera's +Z axis is opposite to the view. side and back are perpendicular unit vectors,
    // so top needs no normalising; up must not be parallel to view, or the first cross product
    // vanishes.
    const Vector4f back = gml::Normalized(-view);
    const Vector4f side = gml::Normalized(gml::Cross(up, back));
    const Vector4f top = gml::Cross(back, side);
    return gml::Inverse(gml::Matrix4f::FromColumns(side, top, back, eye));
}

// Replaces the plane's offset by w = 0, so that the normal can be compared with a transformed
// direction.
Vector4f NormalOf(const Vector4f& plane) {
    return Direction(plane.x(), plane.y(), plane.z());
}

// Triple product of the first three columns, negative when the axes form a left-handed frame.
float Determinant3(const gml::Matrix4f& m) {
    return gml::Dot3(gml::Cross(m.col[0], m.col[1]), m.col[2]);
}

TEST(KivPlanes, PlaneThroughThreePointsContainsThemWithUnitNormal) {
    Vector4f abcd;
    // The edges (1,0,0) and (0,1,0) have the cross product (0,0,1); the offset is -1 because the
    // points lie at z = 1.
    ASSERT_TRUE(KivPlaneThreePointsToABCD(abcd, Point(0, 0, 1), Point(1, 0, 1), Point(0, 1, 1)));
    ExpectNear(abcd, Vector4f(0.f, 0.f, 1.f, -1.f));

    std::mt19937 rng(1173);
    for (int trial = 0; trial < 50; ++trial) {
        const Vector4f a = RandomPoint(rng), b = RandomPoint(rng), c = RandomPoint(rng);
        ASSERT_TRUE(KivPlaneThreePointsToABCD(abcd, a, b, c));
        EXPECT_NEAR(gml::Dot3(abcd, abcd), 1.0f, 1e-5f);
        for (const Vector4f& p : {a, b, c})
            EXPECT_NEAR(gml::Dot4(abcd, p), 0.0f, 1e-4f);
        // Counter-clockwise seen from the positive side.
        EXPECT_GT(gml::Dot3(gml::Cross(b - a, c - a), abcd), 0.0f);
    }

    // Collinear points span no plane: the edges (1,1,1) and (2,2,2) have a zero cross product. The
    // call fails and leaves the output as it was.
    const Vector4f untouched(9.f, 9.f, 9.f, 9.f);
    abcd = untouched;
    EXPECT_FALSE(KivPlaneThreePointsToABCD(abcd, Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2)));
    EXPECT_EQ(abcd, untouched);
}

TEST(KivPlanes, PointAndNormalRoundTripThroughCoefficients) {
    Vector4f point, normal;
    // 3y + 6 = 0 gives y = -2, and the normal (0,3,0) comes back with unit length.
    ASSERT_TRUE(KivPlaneABCDToPointAndNormal(point, normal, Vector4f(0.f, 3.f, 0.f, 6.f)));
    ExpectNear(point, Point(0, -2, 0));
    ExpectNear(normal, Direction(0, 1, 0), 1e-3f);

    point = Point(7, 7, 7);
    // A zero normal defines no plane: normal is cleared, while point keeps its earlier value.
    EXPECT_FALSE(KivPlaneABCDToPointAndNormal(point, normal, Vector4f(0.f, 0.f, 0.f, 1.f)));
    EXPECT_EQ(normal, Vector4f{});
    EXPECT_EQ(point, Point(7, 7, 7));

    std::mt19937 rng(73);
    for (int trial = 0; trial < 50; ++trial) {
        const Vector4f p = RandomPoint(rng);
        Vector4f n = RandomPoint(rng);
        n.w() = 0.0f;
        Vector4f abcd, back, backNormal;
        KivPlanePointAndNormalToABCD(abcd, p, n);
        EXPECT_NEAR(gml::Dot4(abcd, p), 0.0f, 1e-3f);
        ASSERT_TRUE(KivPlaneABCDToPointAndNormal(back, backNormal, abcd));
        // The returned point may differ from p, so it is only checked for lying on the same plane.
        EXPECT_NEAR(gml::Dot4(abcd, back), 0.0f, 1e-3f);
        EXPECT_NEAR(gml::Dot3(backNormal, gml::Normalized(n)), 1.0f, 1e-3f);
    }
}

TEST(KivPlanes, ProjectionAxisIsTheLargestNormalComponent) {
    struct Case {
        Vector4f normal;
        int axis;
    };
    // The sign is ignored, as -3 beats 2, and on a tie the earlier axis wins: (1,1,1) picks x and
    // (0,2,2) picks y.
    for (const Case& c :
         {Case{Direction(1, 1, 1), kKivProjectAlongX}, Case{Direction(0, 2, 2), kKivProjectAlongY},
          Case{Direction(0, 1, 2), kKivProjectAlongZ}, Case{Direction(-3, 1, 2), kKivProjectAlongX},
          Case{Direction(0, -1, 0.5f), kKivProjectAlongY}}) {
        EXPECT_EQ(CalculateProjectionDirectionFor2DTriangulationFromPlaneNormal(c.normal), c.axis);
    }
}

TEST(KivPlanes, MirrorMatrixAndMirroredPointAgree) {
    gml::Matrix4f m;
    KivCalculateWorldToReflectedWorldMatrix(m, Point(0, 0, 2), Direction(0, 0, 1));
    // Mirroring in z = 2 maps z to 4 - z: 3 becomes 1 and 10 becomes -6.
    ExpectNear(m * Point(1, 2, 3), Point(1, 2, 1));
    ExpectNear(m * Point(-1, 5, 10), Point(-1, 5, -6));

    Vector4f mirrored;
    // The point is 3 - 1 = 2 above the plane z = 1, so it moves down by twice that, from z = 3 to
    // -1.
    KivComputeReflectedPosition(mirrored, Point(1, 2, 3), Vector4f(0.f, 0.f, 1.f, -1.f));
    ExpectNear(mirrored, Point(1, 2, -1));
    // A plane without a unit normal: not the mirror image, as documented.
    KivComputeReflectedPosition(mirrored, Point(1, 2, 3), Vector4f(0.f, 0.f, 2.f, -2.f));
    // The plane expression yields 2·3 - 2 = 4, double the true distance, so the point moves by 8
    // to z = -5 instead of -1. Callers need a unit normal to get the mirror image.
    ExpectNear(mirrored, Point(1, 2, -5), 1e-3f);

    std::mt19937 rng(2);
    for (int trial = 0; trial < 30; ++trial) {
        const Vector4f onPlane = RandomPoint(rng);
        Vector4f n = RandomPoint(rng);
        n.w() = 0.0f;
        n = n * (1.0f / std::sqrt(gml::Dot3(n, n)));
        KivCalculateWorldToReflectedWorldMatrix(m, onPlane, n);
        Vector4f plane;
        KivPlanePointAndNormalToABCD(plane, onPlane, n);
        const Vector4f p = RandomPoint(rng);
        KivComputeReflectedPosition(mirrored, p, plane);
        // Matrix and point formula must agree, a point on the mirror must stay put, and reflecting
        // twice must lead back to the start.
        ExpectNear(m * p, mirrored, 1e-3f);
        ExpectNear(m * onPlane, onPlane, 1e-4f);
        ExpectNear(m * (m * p), p, 1e-3f);
    }
}

TEST(KivPlanes, ReflectedCameraLooksThroughTheMirrorFromTheMirroredEye) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int trial = 0; trial < 30; ++trial) {
        // Keeps z at 2 or more. With the mirror's small tilt and offset the eye then stays on the
        // positive side, which the check of the view direction below relies on.
        const Vector4f eye = Point(d(rng), d(rng), 3.0f + d(rng));
        const Vector4f view = gml::Normalized(Direction(d(rng), d(rng), -1.5f));
        const gml::Matrix4f modelView = CameraLookingAlong(eye, view, Direction(0, 1, 0));
        const Vector4f plane = gml::Normalized(Direction(0.2f * d(rng), 0.2f * d(rng), 1.0f));
        // The offset is added after normalising, so it is a true distance of 0.25 from the origin.
        const Vector4f mirror(plane.x(), plane.y(), plane.z(), -0.25f);

        gml::Matrix4f out;
        KivComputeReflectedCameraModelviewMatrixThrow(out, modelView, mirror);
        // Inverting the model-view gives the camera's placement: the first three columns are its
        // axes in world space and the last is the eye.
        const gml::Matrix4f frame = gml::Inverse(out);
        Vector4f mirroredEye;
        KivComputeReflectedPosition(mirroredEye, eye, mirror);
        ExpectNear(frame * Point(0, 0, 0), mirroredEye, 1e-3f);
        // The eye lies on the positive side, so the camera looks along +normal.
        ExpectNear(frame * Direction(0, 0, -1), NormalOf(mirror), 1e-3f);
        EXPECT_LT(Determinant3(frame), 0.0f);  // mirrored image
        // The new x axis must not point against the original view direction.
        EXPECT_GE(gml::Dot3(frame.col[0], view), 0.0f);
    }
}

TEST(KivPlanes, ReflectedCameraHandlesAHeadOnViewAndRejectsADegeneratePlane) {
    // The view runs straight against the mirror's normal, so it has no component within the mirror
    // plane that could fix the camera's roll.
    const gml::Matrix4f modelView =
        CameraLookingAlong(Point(0, 0, 5), Direction(0, 0, -1), Direction(0, 1, 0));
    gml::Matrix4f out;
    KivComputeReflectedCameraModelviewMatrixThrow(out, modelView, Vector4f(0.f, 0.f, 1.f, 0.f));
    const gml::Matrix4f frame = gml::Inverse(out);
    ExpectNear(frame.col[1], Direction(1, 0, 0), 1e-3f);  // the fallback across the view
    ExpectNear(frame * Point(0, 0, 0), Point(0, 0, -5), 1e-3f);

    // A zero normal defines no mirror; the failure is reported by an exception, not by a return
    // value.
    EXPECT_THROW(KivComputeReflectedCameraModelviewMatrixThrow(out, modelView, Vector4f{}),
                 KivErrorCode);
}

TEST(KivPlanes, EnvironmentReflectionTurnsAQuarterAboutXAndFoldsInTheUpAxis) {
    // A pure translation of the view does not turn directions.
    gml::Matrix4f view = gml::Matrix4f::Identity();
    view.col[3] = Point(4, -2, 7);
    gml::Matrix4f out;
    KivCalculateSSEReflectionMatrix(out, view, gml::Matrix4f::Identity());
    // A quarter turn about x takes y to z and z to -y, and leaves x alone.
    ExpectNear(out * Direction(0, 1, 0), Direction(0, 0, 1));
    ExpectNear(out * Direction(0, 0, 1), Direction(0, -1, 0));
    ExpectNear(out * Direction(1, 0, 0), Direction(1, 0, 0));

    // With z up and no model, the result matches the plain quarter turn above.
    KivCalculateSSEReflectionMatrixForEnvironmentMap(out, view, kKivZUp, nullptr);
    ExpectNear(out * Direction(0, 1, 0), Direction(0, 0, 1));
    // Y up: X·R⁻¹ with R the quarter turn back, a half turn in all.
    KivCalculateSSEReflectionMatrixForEnvironmentMap(out, view, kKivYUp, nullptr);
    ExpectNear(out * Direction(0, 1, 0), Direction(0, -1, 0));
    ExpectNear(out * Direction(0, 0, 1), Direction(0, 0, -1));

    // A model placement is undone before the quarter turn: X·(R·model)⁻¹.
    gml::Matrix4f model = gml::Matrix4f::Identity();
    model.col[0] = Direction(0, 1, 0);
    model.col[1] = Direction(-1, 0, 0);  // a quarter turn about z
    KivCalculateSSEReflectionMatrixForEnvironmentMap(out, gml::Matrix4f::Identity(), kKivZUp,
                                                     &model);
    // The model turns x into y, so its inverse takes y back to x, which the quarter turn about x
    // then leaves unchanged.
    ExpectNear(out * Direction(0, 1, 0), Direction(1, 0, 0));
}

TEST(KivPlanes, RayMeetsPlaneOnlyAheadUnlessBehindIsAllowed) {
    const Vector4f planePoint = Point(0, 0, 0), normal = Direction(0, 0, 1);
    Vector4f hit;
    float t = 0.0f;
    ASSERT_TRUE(KivTestPlaneRayIntersection(planePoint, normal, Point(1, 2, 5), Direction(0, 0, -1),
                                            hit, false, &t));
    ExpectNear(hit, Point(1, 2, 0));
    EXPECT_FLOAT_EQ(t, 5.0f);

    // A start on the plane gives t = 0, which counts as a hit only when hits behind are allowed.
    EXPECT_FALSE(KivTestPlaneRayIntersection(planePoint, normal, Point(1, 2, 0),
                                             Direction(0, 0, -1), hit, false, &t));
    EXPECT_TRUE(KivTestPlaneRayIntersection(planePoint, normal, Point(1, 2, 0), Direction(0, 0, -1),
                                            hit, true, &t));
    EXPECT_FLOAT_EQ(t, 0.0f);
    EXPECT_FALSE(KivTestPlaneRayIntersection(planePoint, normal, Point(1, 2, 5), Direction(0, 0, 1),
                                             hit, false, nullptr));
    // Pointing away from the plane, the line meets it at t = -5; the flag turns that into a hit.
    ASSERT_TRUE(KivTestPlaneRayIntersection(planePoint, normal, Point(1, 2, 5), Direction(0, 0, 1),
                                            hit, true, &t));
    EXPECT_FLOAT_EQ(t, -5.0f);
    // A direction parallel to the plane fails even with the flag set, as there is no crossing to
    // compute.
    EXPECT_FALSE(KivTestPlaneRayIntersection(planePoint, normal, Point(1, 2, 5), Direction(1, 0, 0),
                                             hit, true, &t));
}

TEST(KivPlanes, SegmentTestAcceptsTheEndButNotTheStartOnThePlane) {
    const Vector4f planePoint = Point(0, 0, 1), normal = Direction(0, 0, 1);
    struct Case {
        Vector4f a, b;
        bool hits;
    };
    // A hit needs 0 < t ≤ 1. The rows give t = 0.5, 0, 1 and -1, and no crossing for the parallel
    // segment. Two segments joined at a point on the plane, walked in order through it, thus count
    // as one crossing, not two.
    for (const Case& c :
         {Case{Point(0, 0, 0), Point(0, 0, 2), true}, Case{Point(0, 0, 1), Point(0, 0, 2), false},
          Case{Point(0, 0, 0), Point(0, 0, 1), true}, Case{Point(0, 0, 2), Point(0, 0, 3), false},
          Case{Point(0, 0, 0), Point(1, 0, 0), false}}) {
        Vector4f hit = Point(9, 9, 9);
        EXPECT_EQ(KivTestPlaneSegmentIntersection(planePoint, normal, c.a, c.b, hit), c.hits);
        if (c.hits) {
            EXPECT_NEAR(hit.z(), 1.0f, 1e-6f);
        }
    }
    // Beyond the end: rejected, but the hit is written.
    Vector4f hit = Point(9, 9, 9);
    // The line reaches the plane at t = 1 / 0.5 = 2, past the end. The output changes despite the
    // failure, so callers must test the result before using it.
    EXPECT_FALSE(KivTestPlaneSegmentIntersection(planePoint, normal, Point(0, 0, 0),
                                                 Point(0, 0, 0.5f), hit));
    ExpectNear(hit, Point(0, 0, 1));
}

TEST(KivPlanes, DoublePrecisionSegmentPlaneCrossings) {
    const Vector4f plane(0.f, 0.f, 1.f, -1.f);
    Vector4f hit;
    // The ends lie at -1 and +3 from the plane, so the crossing is at t = 1/4, which gives
    // (2,1,1).
    ASSERT_TRUE(
        KivCalculateSegmentPlaneIntersectionSSE(hit, Point(2, 0, 0), Point(2, 4, 4), plane));
    ExpectNear(hit, Point(2, 1, 1));
    EXPECT_FALSE(
        KivCalculateSegmentPlaneIntersectionSSE(hit, Point(0, 0, 2), Point(0, 0, 3), plane));
    // A segment lying within the plane is not reported as a crossing.
    EXPECT_FALSE(
        KivCalculateSegmentPlaneIntersectionSSE(hit, Point(0, 0, 1), Point(5, 0, 1), plane));

    const float planeArray[4] = {0.f, 0.f, 1.f, -1.f};
    float a[3] = {2, 0, 0}, b[3] = {2, 4, 4}, out[3] = {9, 9, 9};
    // A value outside 0 to 1, so that the checks can tell whether t was written.
    float t = -7.0f;
    EXPECT_EQ(CalculateSegmentPlaneIntersection(a, b, planeArray, out, t), 0);
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);

    struct Case {
        float a[3], b[3];
        int side;
    };
    // The result is 1 or -1 for a segment on the positive or negative side, even if one end
    // touches the plane as in the second row. A segment within the plane returns 0 like a real
    // crossing but writes nothing, so 0 alone does not prove that out and t are valid.
    for (Case c : {Case{{0, 0, 2}, {1, 1, 3}, 1}, Case{{0, 0, -2}, {1, 1, 0}, -1},
                   Case{{0, 0, 1}, {5, 0, 1}, 0}}) {
        float untouched[3] = {9, 9, 9};
        t = -7.0f;
        EXPECT_EQ(CalculateSegmentPlaneIntersection(c.a, c.b, planeArray, untouched, t), c.side);
        EXPECT_EQ(untouched[0], 9.0f);
        EXPECT_EQ(t, -7.0f);
    }
}

TEST(KivPlanes, SegmentsMeetInXYIncludingTheirEndsButNotWhenParallel) {
    Vector4f hit, offsets[2];
    // The z and w lanes hold 5 and 3 to show that they have no effect: the hit comes back with z =
    // 0 and w = 1.
    const Vector4f s[2] = {Vector4f(0.f, 0.f, 5.f, 3.f), Vector4f(2.f, 2.f, 5.f, 3.f)};
    const Vector4f q[2] = {Point(0, 2, 0), Point(2, 0, 0)};
    ASSERT_TRUE(KivTestSegmentSegmentXYIntersection(hit, s, q, offsets));
    EXPECT_EQ(hit, Point(1, 1, 0));
    // offsets holds the ends of q relative to the hit: (0,2) - (1,1) = (-1,1) and (2,0) - (1,1) =
    // (1,-1).
    EXPECT_EQ(offsets[0], Direction(-1, 1, 0));
    EXPECT_EQ(offsets[1], Direction(1, -1, 0));

    const Vector4f touching[2] = {Point(2, 2, 0), Point(3, 0, 0)};
    // Meeting at the shared end (2,2) counts, and null is accepted when the offsets are not
    // wanted.
    EXPECT_TRUE(KivTestSegmentSegmentXYIntersection(hit, s, touching, nullptr));
    EXPECT_EQ(hit, Point(2, 2, 0));
    // Both segments lie on y = x and share a stretch, so there is no single meeting point to
    // return.
    const Vector4f overlapping[2] = {Point(1, 1, 0), Point(3, 3, 0)};
    EXPECT_FALSE(KivTestSegmentSegmentXYIntersection(hit, s, overlapping, nullptr));
    // Aims at (1,1) but stops at (0.9,1.1), just short of s.
    const Vector4f short_[2] = {Point(0, 2, 0), Point(0.9f, 1.1f, 0)};
    EXPECT_FALSE(KivTestSegmentSegmentXYIntersection(hit, s, short_, nullptr));
}

}  // namespace
