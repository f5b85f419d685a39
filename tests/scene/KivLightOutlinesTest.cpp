/*
 * Checks the outlines that a light's sphere or spot cone cuts on a plane, and the routine that
 * crosses two lines. Two wrappers pack the many output parameters of each outline routine into one
 * struct, so that a test can make a call and read its results by name. Cases worked out by hand
 * pin down radii, centres and refusals, while seeded random trials measure returned points against
 * the plane and against the light itself. The cone checks take the light's position and axis from
 * its matrix, so they depend on that read-back being right.
 */
#include "scene/source/KivLightOutlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "tests/scene/LightTestSupport.h"

namespace {

// Multiplying by this turns radians into degrees; dividing turns degrees into radians, as 30.0f /
// kDegrees does in the circle test.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// The signed distance of p from the plane, for any normal length.
float PlaneDistance(const gml::Vector4f& plane, const gml::Vector4f& p) {
    // Without the division the result would scale with the normal: for the plane (0, 2, 0, -2) and
    // a point at y = 3 the raw product is 4, but the distance is 4 / 2 = 2.
    const float n = std::sqrt(gml::Dot3(plane, plane));
    return gml::Dot4(plane, gml::Point(p.x(), p.y(), p.z())) / n;
}

// The angle in degrees between the cone's axis (from the light towards its target) and the
// direction from the light to p.
double AngleFromAxis(const KivLight& light, const gml::Vector4f& p) {
    gml::Vector4f position, target;
    // The axis is read out of the orientation matrix, not out of the position and target fields of
    // the light.
    KivComputeLightPositionAndTargetFromOrientationMatrix(position, target, &light);
    const gml::Vector4f axis = target - position, ray = p - position;
    // One square root over the product of both squared lengths normalises the two vectors at once.
    // p must differ from the light's position, or this divides zero by zero.
    const double c = gml::Dot3(axis, ray) / std::sqrt(gml::Dot3(axis, axis) * gml::Dot3(ray, ray));
    // Rounding can push the cosine of a ray along the axis slightly past 1, where acos returns
    // NaN, so it is clamped first.
    return std::acos(std::clamp(c, -1.0, 1.0)) * kDegrees;
}

// Results of one sphere call. The entries of axes are points on the outline, not directions: the
// random test expects them at the sphere's radius from the light, like the points of circle.
struct SphereOutline {
    bool ok = false;
    bool positiveSide = false;
    gml::Vector4f centre;
    gml::Vector4f axes[kKivOutlineAxisPointCount];
    gml::Vector4f circle[kKivOutlinePointCount];
};

// Leaves the radius unchecked, since one test passes a negative one on purpose.
SphereOutline Sphere(const KivLight& light, float radius, const gml::Vector4f& plane) {
    SphereOutline s;
    s.ok = CalculatePlaneSphereIntersection(s.positiveSide, s.centre, s.axes, s.circle, &light,
                                            radius, plane);
    return s;
}

// Results of one cone call. points[i] counts only where hits[i] is true. The hits array has no
// initialiser, so the test of a missed plane relies on the routine writing each entry even when it
// returns false.
struct ConeOutline {
    bool ok = false;
    bool closed = false;
    gml::Vector4f centre;
    gml::Vector4f major[2], minor[2];
    bool hits[kKivOutlinePointCount];
    gml::Vector4f points[kKivOutlinePointCount];
};

// The defaults leave the axes unswapped and give no near point; only the circle test passes its
// own values.
ConeOutline Cone(const KivLight& light, const gml::Vector4f& plane, bool swap = false,
                 const float* nearPoint = nullptr) {
    ConeOutline c;
    c.ok = CalculatePlaneConeIntersection(c.closed, c.centre, c.major, c.minor, c.hits, c.points,
                                          swap, nearPoint, &light, plane);
    return c;
}

}  // namespace

TEST(KivLightOutlines, SphereCircleUnderAPointLight) {
    const KivLight lamp = MakeLight(KivLightKind::Point, gml::Point(2, 3, -1), gml::Point(0, 0, 0));
    const gml::Vector4f ground(0, 1, 0, 0);
    // The lamp is 3 above the ground, so a sphere of radius 5 cuts a circle of radius sqrt(25 - 9)
    // = 4 around the foot point (2, 0, -1).
    SphereOutline s = Sphere(lamp, 5.0f, ground);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.positiveSide);
    EXPECT_EQ(s.centre, gml::Point(2, 0, -1));
    for (const gml::Vector4f& p : s.circle) {
        EXPECT_NEAR(p.y(), 0.0f, 1e-5f);
        EXPECT_NEAR(Distance(p, s.centre), 4.0f, 1e-4f);
    }
    // A radius of 2 is less than the height of 3, so the sphere does not reach the plane and there
    // is no outline.
    EXPECT_FALSE(Sphere(lamp, 2.0f, ground).ok);
    // A negative radius is not refused: it gives an outline whose radius is 3, the same as the
    // lamp's height here.
    SphereOutline projection = Sphere(lamp, -1.0f, ground);
    ASSERT_TRUE(projection.ok);
    EXPECT_NEAR(Distance(projection.axes[0], projection.centre), 3.0f, 1e-4f);

    const KivLight below =
        MakeLight(KivLightKind::Point, gml::Point(2, -3, -1), gml::Point(0, 0, 0));
    // The mirrored lamp keeps the radius of 4; what changes is the side that is reported.
    SphereOutline mirrored = Sphere(below, 5.0f, ground);
    ASSERT_TRUE(mirrored.ok);
    EXPECT_FALSE(mirrored.positiveSide);
    EXPECT_NEAR(Distance(mirrored.circle[10], mirrored.centre), 4.0f, 1e-4f);

    const KivLight onPlane =
        MakeLight(KivLightKind::Point, gml::Point(2, 0, -1), gml::Point(0, 0, 0));
    // A light lying in the plane is refused, although its sphere would cut the plane in a full
    // circle.
    EXPECT_FALSE(Sphere(onPlane, 5.0f, ground).ok);
    // A plane with a zero normal has no direction, so no outline can be placed on it.
    EXPECT_FALSE(Sphere(lamp, 5.0f, gml::Vector4f(0, 0, 0, 1)).ok);
}

TEST(KivLightOutlines, SphereOutlineLiesOnPlaneAndSphere) {
    // The fixed seed repeats the same trials from run to run, so the trial number in a failure
    // message can be reproduced.
    std::mt19937 random(143);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 40; ++trial) {
        const gml::Vector4f light =
            gml::Point(4 * unit(random), 4 * unit(random), 4 * unit(random));
        // Normals of any length: the outline may not assume a unit one.
        const float scale = 0.5f + 2.0f * (unit(random) + 1.0f);
        gml::Vector4f normal =
            gml::Normalized(gml::Direction(unit(random), unit(random), unit(random)));
        if (trial == 0) normal = gml::Direction(0, 0, -1);  // along Z: no tilt at all
        // The offset is scaled along with the normal, so the plane stays within one unit of the
        // origin whatever the scale.
        const gml::Vector4f plane(scale * normal.x(), scale * normal.y(), scale * normal.z(),
                                  scale * unit(random));
        const KivLight lamp = MakeLight(KivLightKind::Point, light, gml::Point(0, 0, 0));
        const float height = std::fabs(PlaneDistance(plane, light));
        // The radius exceeds the light's height by 1 to 7 units, so the sphere must cut the plane
        // and the assertion below may demand success.
        const float radius = height + 1.0f + 3.0f * (unit(random) + 1.0f);
        SphereOutline s = Sphere(lamp, radius, plane);
        ASSERT_TRUE(s.ok) << trial;
        EXPECT_NEAR(PlaneDistance(plane, s.centre), 0.0f, 1e-4f) << trial;
        for (int i = 0; i < kKivOutlinePointCount; i += 7) {
            EXPECT_NEAR(PlaneDistance(plane, s.circle[i]), 0.0f, 2e-4f) << trial << " " << i;
            // The tolerance grows with the radius, as the rounding error of float coordinates
            // does.
            EXPECT_NEAR(Distance(s.circle[i], light), radius, 2e-4f * radius) << trial;
            EXPECT_FLOAT_EQ(s.circle[i].w(), 1.0f);
        }
        for (const gml::Vector4f& p : s.axes)
            EXPECT_NEAR(Distance(p, light), radius, 2e-4f * radius) << trial;
    }
}

TEST(KivLightOutlines, ConeStraightDownMakesACircle) {
    const KivLight spot =
        MakeLight(KivLightKind::Spot, gml::Point(1, 2, 4), gml::Point(1, 2, 0), 60.0f);
    const gml::Vector4f floor(0, 0, 1, 0);
    ConeOutline c = Cone(spot, floor);
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.closed);
    EXPECT_LT(Distance(c.centre, gml::Point(1, 2, 0)), 1e-4f);
    // The 60 degrees are the full opening, so the radius comes from half of it: 4 · tan 30° ≈
    // 2.31.
    const float radius = 4.0f * std::tan(30.0f / kDegrees);
    for (const gml::Vector4f* axis : {c.major, c.minor})
        for (int e = 0; e < 2; ++e)
            EXPECT_NEAR(Distance(axis[e], c.centre), radius, 2e-2f);
    const gml::Vector4f majorDir = c.major[0] - c.major[1], minorDir = c.minor[0] - c.minor[1];
    EXPECT_NEAR(gml::Dot3(majorDir, minorDir), 0.0f, 1e-2f);  // a quarter turn apart

    // The axes start at the point nearest to nearPoint; swapping makes that axis major.
    const float near[3] = {c.points[45].x(), c.points[45].y(), c.points[45].z()};
    ConeOutline swapped = Cone(spot, floor, true, near);
    // With entry 45 as the start, the other end of that axis is half a turn on, at 45 + 180 = 225,
    // and the other axis starts a quarter turn on, at 45 + 90 = 135.
    EXPECT_EQ(swapped.major[0], c.points[45]);
    EXPECT_EQ(swapped.major[1], c.points[225]);
    EXPECT_EQ(swapped.minor[0], c.points[135]);
}

TEST(KivLightOutlines, ConeOutlineLiesOnPlaneAndCone) {
    std::mt19937 random(1143);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Counting both kinds of outline lets the end of the test prove that the random cones reached
    // both branches.
    int closedCount = 0, openCount = 0;
    for (int trial = 0; trial < 60; ++trial) {
        // Opening angles run from 20 to 140 degrees.
        const float cone = 20.0f + 60.0f * (unit(random) + 1.0f);
        const gml::Vector4f from =
            gml::Point(3 * unit(random), 5 + 3 * unit(random), 3 * unit(random));
        const gml::Vector4f to = gml::Point(4 * unit(random), 0, 4 * unit(random));
        const float scale = 0.3f + unit(random) + 1.0f;
        // The plane lies at a height between -0.5 and 0.5 while the light is 2 to 8 up, so the
        // light stays above it. The scale is at least 0.3, so the normal never vanishes.
        const gml::Vector4f plane(0, scale, 0, 0.5f * scale * unit(random));
        const KivLight spot = MakeLight(KivLightKind::Spot, from, to, cone);
        ConeOutline c = Cone(spot, plane);
        // A miss is skipped, not failed; the counts at the end keep the test from passing with
        // nothing checked.
        if (!c.ok) continue;
        (c.closed ? closedCount : openCount)++;
        for (int i = 0; i < kKivOutlinePointCount; ++i) {
            if (!c.hits[i]) continue;
            EXPECT_NEAR(PlaneDistance(plane, c.points[i]), 0.0f, 1e-3f) << trial << " " << i;
            // Points on the cone's surface lie at half the opening angle from the axis.
            EXPECT_NEAR(AngleFromAxis(spot, c.points[i]), cone / 2.0, 0.3) << trial << " " << i;
        }
        if (c.closed) {
            EXPECT_NEAR(PlaneDistance(plane, c.centre), 0.0f, 1e-3f) << trial;
            for (const gml::Vector4f* axis : {c.major, c.minor})
                for (int e = 0; e < 2; ++e)
                    EXPECT_NEAR(PlaneDistance(plane, axis[e]), 0.0f, 1e-3f) << trial;
            // The slack covers nearly round outlines, where rounding may make the minor axis come
            // out a little longer.
            EXPECT_GE(Distance(c.major[0], c.major[1]) + 1e-3f, Distance(c.minor[0], c.minor[1]));
        } else {
            // An open outline has no ellipse axes; the major axis then reads as the origin point.
            EXPECT_EQ(c.major[0], gml::Point(0, 0, 0));
        }
    }
    EXPECT_GT(closedCount, 5);
    EXPECT_GT(openCount, 5);
}

TEST(KivLightOutlines, ConeAwayFromThePlaneMissesIt) {
    // The half angle of 20 degrees keeps each ray of this upward cone climbing, away from the
    // plane below it.
    const KivLight upward =
        MakeLight(KivLightKind::Spot, gml::Point(0, 2, 0), gml::Point(0, 5, 0), 40.0f);
    ConeOutline c = Cone(upward, gml::Vector4f(0, 1, 0, 0));
    EXPECT_FALSE(c.ok);
    for (bool hit : c.hits)
        EXPECT_FALSE(hit);
    bool closed = true;
    gml::Vector4f centre, major[2], minor[2];
    // The hit and point arrays may be null when a caller wants only the return value and the axes.
    EXPECT_FALSE(CalculatePlaneConeIntersection(closed, centre, major, minor, nullptr, nullptr,
                                                false, nullptr, &upward,
                                                gml::Vector4f(0, 1, 0, 0)));
}

TEST(KivLightOutlines, TiltedConeMakesAnOpenOutline) {
    // The axis dips only about 3 degrees below the horizontal while the half angle is 30, so the
    // upper rays climb and never meet the ground.
    const KivLight spot =
        MakeLight(KivLightKind::Spot, gml::Point(0, 1, 0), gml::Point(10, 0.5f, 0), 60.0f);
    ConeOutline c = Cone(spot, gml::Vector4f(0, 1, 0, 0));
    ASSERT_TRUE(c.ok);
    EXPECT_FALSE(c.closed);
    // The centre is the hit nearest to the light.
    float nearest = 1e30f;
    for (int i = 0; i < kKivOutlinePointCount; ++i)
        if (c.hits[i]) nearest = std::min(nearest, Distance(c.points[i], gml::Point(0, 1, 0)));
    EXPECT_NEAR(Distance(c.centre, gml::Point(0, 1, 0)), nearest, 1e-5f);
}

TEST(KivLightOutlines, CoplanarLinesMeetAtTheirCrossing) {
    std::mt19937 random(2143);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial) {
        const gml::Vector4f x = gml::Point(3 * unit(random), 3 * unit(random), 3 * unit(random));
        const gml::Vector4f e = gml::Direction(unit(random), unit(random), unit(random));
        gml::Vector4f f = gml::Direction(unit(random), unit(random), unit(random));
        // s0 runs from -0.5 to 1.5 and t0 from -1.5 to 0.5, so the crossing often lies outside the
        // segments. The routine must treat its inputs as endless lines.
        const float s0 = 0.5f + unit(random), t0 = -0.5f + unit(random);
        // a0 + s0·(a1 − a0) = x = b0 + t0·(b1 − b0).
        const gml::Vector4f a0 = x - e * s0, a1 = a0 + e, b0 = x - f * t0, b1 = b0 + f;
        gml::Vector4f point;
        float s = 0, t = 0;
        const gml::Vector4f ne = gml::Normalized(e), nf = gml::Normalized(f);
        // Lines less than about 18 degrees apart are left out, because a small rounding error then
        // moves their crossing a long way.
        if (std::fabs(gml::Dot3(ne, nf)) > 0.95f) continue;  // nearly parallel
        ASSERT_TRUE(CalculateLineLineIntersection(a0, a1, b0, b1, point, s, t)) << trial;
        EXPECT_LT(Distance(point, x), 2e-3f) << trial;
        EXPECT_NEAR(s, s0, 2e-3f) << trial;
        EXPECT_NEAR(t, t0, 2e-3f) << trial;
    }
}

// The last case does have a crossing, at s = t = 0, and is still refused, so a false result does
// not prove that the lines stay apart. The outputs are not read after a refusal.
TEST(KivLightOutlines, LinesThatDoNotMeetAreRefused) {
    gml::Vector4f point;
    float s, t;
    // Skew lines.
    EXPECT_FALSE(CalculateLineLineIntersection(gml::Point(0, 0, 0), gml::Point(1, 0, 0),
                                               gml::Point(0, 1, 1), gml::Point(0, 2, 1), point, s,
                                               t));
    // Parallel lines.
    EXPECT_FALSE(CalculateLineLineIntersection(gml::Point(0, 0, 0), gml::Point(1, 0, 0),
                                               gml::Point(0, 1, 0), gml::Point(1, 1, 0), point, s,
                                               t));
    // Meeting at both start points.
    EXPECT_FALSE(CalculateLineLineIntersection(gml::Point(0, 0, 0), gml::Point(1, 0, 0),
                                               gml::Point(0, 0, 0), gml::Point(0, 1, 0), point, s,
                                               t));
}

TEST(KivLightOutlines, LinesCrossInFlatAndTiltedPlanes) {
    gml::Vector4f point;
    float s, t;
    // Each line is halved by the other at (1, 0, 0), so both parameters are 0.5.
    ASSERT_TRUE(CalculateLineLineIntersection(gml::Point(0, 0, 0), gml::Point(2, 0, 0),
                                              gml::Point(1, -1, 0), gml::Point(1, 1, 0), point, s,
                                              t));
    EXPECT_EQ(point, gml::Point(1, 0, 0));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // Crossing in a plane tilted by 45 degrees.
    ASSERT_TRUE(CalculateLineLineIntersection(gml::Point(0, 0, 0), gml::Point(1, 0, -1),
                                              gml::Point(0.5f, -1, -0.5f),
                                              gml::Point(0.5f, 1, -0.5f), point, s, t));
    EXPECT_LT(Distance(point, gml::Point(0.5f, 0, -0.5f)), 1e-5f);
    EXPECT_NEAR(s, 0.5f, 1e-5f);
    EXPECT_NEAR(t, 0.5f, 1e-5f);
}
