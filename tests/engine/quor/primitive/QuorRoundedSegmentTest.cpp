/*
 * Checks ray hits and surface data of capped segments: a tube between two ends, with a sphere
 * around each end whose cap is on. Cones are built through the collection builder's SetUpCone,
 * which may swap the ends, while cylinders have their fields filled in by hand. A ray goes through
 * Hit, which returns the distance or -1. Surface points are handed straight to
 * updateSurfaceContextFromIntersectionPoint, without a ray before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollectionBuilder.h"
#include "engine/quor/src/primitive/QuorRoundedCone.h"
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "tests/engine/quor/primitive/QuorPrimitiveTestKit.h"

namespace {

using Quor::float4;
using quor_test::MakeRay;
using quor_test::Point;

// All four lanes are compared, so a point with w = 1 is told from a direction with w = 0.
void ExpectVector(const float4& actual, const float4& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "lane " << i;
}

// A cone set up as the collection sets it up, from two points.
std::unique_ptr<Quor::RoundedCone> MakeCone(const Quor::PrimitivePointSpec& a,
                                            const Quor::PrimitivePointSpec& b, bool cap0 = true,
                                            bool cap1 = true) {
    std::unique_ptr<Quor::RoundedCone> cone(new Quor::RoundedCone);
    // The caps are written to copies of the points before SetUpCone runs, because it carries each
    // flag along with its point when it reorders the ends.
    Quor::PrimitivePointSpec first = a, second = b;
    first.roundedEnd = cap0 ? 1 : 0;
    second.roundedEnd = cap1 ? 1 : 0;
    Quor::PrimitiveCollectionBuilder::SetUpCone(*cone, first, second);
    return cone;
}

// The segment along z from 0 to 10 with radius 1 at both ends.
std::unique_ptr<Quor::RoundedCone> StraightCone(bool cap0 = true, bool cap1 = true) {
    Quor::PrimitivePointSpec a = Point(0, 0, 0, 1), b = Point(0, 0, 10, 1);
    a.texCoord[0] = 0.0f;
    b.texCoord[0] = 1.0f;
    b.texCoord[1] = 2.0f;
    return MakeCone(a, b, cap0, cap1);
}

// On a hit mfTMax holds the distance; on a miss it would still hold the far end of the range, so
// it is not read then. Distances in these tests are positive, so -1 cannot be mistaken for one.
float Hit(Quor::Primitive& primitive, const float4& origin, const float4& direction,
          bool anyHit = false) {
    Quor::RayQueryContext ray = MakeRay(origin, direction);
    return primitive.intersectAnalytic(ray, anyHit) ? ray.mfTMax : -1.0f;
}

// A ray from x = 5 meets the tube of radius 1 at distance 4. The point at z = 5 lies halfway, so
// coordinates running 0 to 1 and 0 to 2 blend to 0.5 and 1. The tangent is the whole segment, of
// length 10, and not a unit vector.
TEST(QuorRoundedCone, SideHitLiesOnTheTubeHalfwayAlongTheTexture) {
    auto cone = StraightCone();
    EXPECT_FLOAT_EQ(Hit(*cone, float4(5, 0, 5, 1), float4(-1, 0, 0, 0)), 4.0f);
    Quor::SurfaceContext surface{};
    cone->updateSurfaceContextFromIntersectionPoint(float4(1, 0, 5, 1), &surface);
    ExpectVector(surface.mPosition, float4(1, 0, 5, 1));
    ExpectVector(surface.mNormal, float4(1, 0, 0, 0));
    ExpectVector(surface.mFaceNormal, float4(1, 0, 0, 0));
    ExpectVector(surface.mTexCoord[0], float4(0.5f, 1.0f, 0, 1));
    ExpectVector(surface.mTangent, float4(0, 0, 10, 0));
    ExpectVector(surface.mBinormal, float4(0, 1, 0, 0));  // around the axis
    EXPECT_EQ(surface.mColor, float4(1, 1, 1, 1)) << "segments give a defined colour";
}

TEST(QuorRoundedCone, RaysFromInsideAndAlongTheAxis) {
    auto cone = StraightCone();
    // From the axis the surface ahead is the tube wall at distance 1, met from inside. The nearest
    // form reports this exit, the any-hit form does not.
    EXPECT_FLOAT_EQ(Hit(*cone, float4(0, 0, 5, 1), float4(-1, 0, 0, 0)), 1.0f);
    EXPECT_EQ(Hit(*cone, float4(0, 0, 5, 1), float4(-1, 0, 0, 0), true), -1.0f);
    // Parallel to the axis the tube is skipped and the first cap answers.
    EXPECT_FLOAT_EQ(Hit(*cone, float4(0, 0, -5, 1), float4(0, 0, 1, 0)), 4.0f);
    // With both caps off the same ray runs down the open tube and finds nothing.
    auto open = StraightCone(false, false);
    EXPECT_EQ(Hit(*open, float4(0, 0, -5, 1), float4(0, 0, 1, 0)), -1.0f);
}

TEST(QuorRoundedCone, TubeEndsAtTheSegmentAndTheCapTakesOver) {
    // The ray crosses half a unit past the end at z = 10, where a cap of radius 1 has a
    // cross-section of radius sqrt(1 - 0.25). From x = 5 that puts the hit at about 4.134; without
    // the cap nothing is there.
    const float4 above(5, 0, 10.5f, 1), inward(-1, 0, 0, 0);
    auto capped = StraightCone(true, true);
    EXPECT_NEAR(Hit(*capped, above, inward), 5.0f - std::sqrt(0.75f), 1e-5f);
    auto uncapped = StraightCone(true, false);
    EXPECT_EQ(Hit(*uncapped, above, inward), -1.0f);
}

// The ray passes the second end at distance 2, outside the tube's radius of 1 but inside the cap's
// radius of 3. Half the chord through the cap is sqrt(9 - 4), so the hit comes at 5 - sqrt(5),
// about 2.764.
TEST(QuorRoundedCone, TubeHasTheSmallerRadiusAndTheSecondCapTheLarger) {
    const float4 origin(2, -5, 10, 1), across(0, 1, 0, 0);  // passes the second end at 2
    auto withCap = MakeCone(Point(0, 0, 0, 1), Point(0, 0, 10, 3), true, true);
    EXPECT_NEAR(Hit(*withCap, origin, across), 5.0f - std::sqrt(5.0f), 1e-5f);
    auto withoutCap = MakeCone(Point(0, 0, 0, 1), Point(0, 0, 10, 3), true, false);
    EXPECT_EQ(Hit(*withoutCap, origin, across), -1.0f);
    // A hit on the larger cap is shown at the first radius around the second end.
    Quor::SurfaceContext surface{};
    withCap->updateSurfaceContextFromIntersectionPoint(float4(2, -std::sqrt(5.0f), 10, 1),
                                                       &surface);
    const float4 toHit = surface.mPosition - float4(0, 0, 10, 1);
    EXPECT_NEAR(std::sqrt(gml::Dot4(toHit, toHit)), 1.0f, 1e-5f);
}

// Past either end the projection is held at that end, 10.8 at 10 and -0.5 at 0. The comparison is
// exact, so the stored end coordinate must come out without any blending error.
TEST(QuorRoundedCone, ProjectionBeyondTheEndsTakesTheEndTextureExactly) {
    auto cone = StraightCone();
    Quor::SurfaceContext beyond{};
    cone->updateSurfaceContextFromIntersectionPoint(float4(0, 0, 10.8f, 1), &beyond);
    EXPECT_EQ(beyond.mTexCoord[0], cone->mvTexCoord1);
    Quor::SurfaceContext before{};
    cone->updateSurfaceContextFromIntersectionPoint(float4(0.3f, 0, -0.5f, 1), &before);
    EXPECT_EQ(before.mTexCoord[0], cone->mvTexCoord0);
}

// Both ends fall on one point, so there is no axis and no tube to hit. With a cap on, the sphere
// of radius 0.5 around z = 1 is met from z = -4 at 5 - 0.5 = 4.5.
TEST(QuorRoundedCone, SegmentWithoutLengthIsHitOnlyThroughItsCaps) {
    auto capped = MakeCone(Point(1, 1, 1, 0.5f), Point(1, 1, 1, 0.5f), true, false);
    EXPECT_FLOAT_EQ(Hit(*capped, float4(1, 1, -4, 1), float4(0, 0, 1, 0)), 4.5f);
    auto bare = MakeCone(Point(1, 1, 1, 0.5f), Point(1, 1, 1, 0.5f), false, false);
    EXPECT_EQ(Hit(*bare, float4(1, 1, -4, 1), float4(0, 0, 1, 0)), -1.0f);
}

TEST(QuorRoundedCone, SetUpOrdersTheEndsByRadiusAndWorksOutTheCone) {
    // Equal radii: no apex.
    auto even = MakeCone(Point(0, 0, 0, 1), Point(0, 0, 4, 1));
    EXPECT_FALSE(even->mbValidCone);
    EXPECT_EQ(even->mvEnd0, float4(0, 0, 0, 1));

    // The second point is smaller: it becomes the first end, with the first point's cap flag.
    auto cone = MakeCone(Point(0, 0, 4, 2), Point(0, 0, 0, 1), true, false);
    EXPECT_EQ(cone->mvEnd0, float4(0, 0, 0, 1));
    EXPECT_EQ(cone->mvEnd1, float4(0, 0, 4, 1));
    EXPECT_EQ(cone->mbCap0, 0u);
    EXPECT_EQ(cone->mbCap1, 1u);
    EXPECT_FLOAT_EQ(cone->mfBoundsRadius, 2.0f);
    // The apex fields are read only behind this assertion, since ends of equal radius have no apex
    // to measure from.
    ASSERT_TRUE(cone->mbValidCone);
    // Radii 1 and 2 over length 4: the apex lies 4 before the small end.
    EXPECT_FLOAT_EQ(cone->mfApexToEnd0, 4.0f);
    EXPECT_FLOAT_EQ(cone->mfApexToEnd1, 8.0f);
    ExpectVector(cone->mvApex, float4(0, 0, -4, 1));
    EXPECT_NEAR(cone->mfHalfAngle, std::atan2(1.0f, 4.0f), 1e-6f);
    EXPECT_FLOAT_EQ(cone->mfApexPlaneOffset, 4.0f);
    // c is the squared cosine of the half angle, 16 / 17 for a slope of 1 in 4. The checked
    // entries follow the axis times its transpose, minus c on the diagonal: with the axis along z,
    // [2][2] gains a 1 and becomes 1 / 17, while [0][0] and [3][3] stay at -c.
    const double c = std::pow(std::cos(std::atan2(1.0, 4.0)), 2.0);
    EXPECT_NEAR(cone->mQuadric[2][2], 1.0 - c, 1e-6);
    EXPECT_NEAR(cone->mQuadric[0][0], -c, 1e-6);
    EXPECT_NEAR(cone->mQuadric[3][3], -c, 1e-6);
    EXPECT_EQ(cone->mQuadric[0][3], 0.0);
}

// The squared length is only 2.5e-7, so a guard constant of similar size in the normalisation
// would leave the axis visibly short. The tube of radius 1e-4 must still be met from x = 1e-3 at
// 9e-4.
TEST(QuorRoundedCone, ShortSegmentsKeepAUnitAxis) {
    auto cone = MakeCone(Point(0, 0, 0, 1e-4f), Point(0, 0, 5e-4f, 1e-4f));
    EXPECT_NEAR(gml::Dot4(cone->mvAxis, cone->mvAxis), 1.0f, 1e-6f);
    // The side of the tiny tube is where it belongs.
    EXPECT_NEAR(Hit(*cone, float4(1e-3f, 0, 2.5e-4f, 1), float4(-1, 0, 0, 0)), 9e-4f, 1e-8f);
}

// Length, axis and squared radius are derived here by hand and must agree with the ends and the
// radius, since no builder step follows.
std::unique_ptr<Quor::RoundedCylinder> MakeCylinder(const float4& a, const float4& b, float r,
                                                    bool cap0, bool cap1) {
    std::unique_ptr<Quor::RoundedCylinder> cylinder(new Quor::RoundedCylinder);
    cylinder->mvEnd0 = a;
    cylinder->mvEnd1 = b;
    const float4 e = b - a;
    cylinder->mfLength = std::sqrt(gml::Dot4(e, e));
    // Ends at the same point keep the zero vector as their axis, which avoids dividing by a length
    // of 0.
    cylinder->mvAxis = cylinder->mfLength > 0 ? e * (1.0f / cylinder->mfLength) : e;
    cylinder->mfRadius0 = r;
    cylinder->mfRadius0Squared = r * r;
    cylinder->mbCap0 = cap0;
    cylinder->mbCap1 = cap1;
    return cylinder;
}

TEST(QuorRoundedCylinder, SideHitWithItsTangentFrame) {
    auto cylinder = MakeCylinder(float4(0, 0, 0, 1), float4(10, 0, 0, 1), 0.5f, true, true);
    EXPECT_FLOAT_EQ(Hit(*cylinder, float4(5, 5, 0, 1), float4(0, -1, 0, 0)), 4.5f);
    Quor::SurfaceContext surface{};
    cylinder->updateSurfaceContextFromIntersectionPoint(float4(5, 0.5f, 0, 1), &surface);
    ExpectVector(surface.mPosition, float4(5, 0.5f, 0, 1));
    ExpectVector(surface.mNormal, float4(0, 1, 0, 0));
    ExpectVector(surface.mTangent, float4(10, 0, 0, 0));
    // For the binormal only its relations are pinned: across the axis, across the normal and of
    // unit length. Which way it points along z is left open.
    EXPECT_NEAR(gml::Dot4(surface.mBinormal, float4(1, 0, 0, 0)), 0.0f, 1e-6f);
    EXPECT_NEAR(gml::Dot4(surface.mBinormal, surface.mNormal), 0.0f, 1e-6f);
    EXPECT_NEAR(gml::Dot4(surface.mBinormal, surface.mBinormal), 1.0f, 1e-5f);
}

// Each of the first two rays runs along the axis from 5 outside an end and meets that end's cap
// 0.5 early, at 4.5.
TEST(QuorRoundedCylinder, CapsUseTheOneRadius) {
    auto cylinder = MakeCylinder(float4(0, 0, 0, 1), float4(10, 0, 0, 1), 0.5f, true, true);
    EXPECT_FLOAT_EQ(Hit(*cylinder, float4(-5, 0, 0, 1), float4(1, 0, 0, 0)), 4.5f);
    EXPECT_FLOAT_EQ(Hit(*cylinder, float4(15, 0, 0, 1), float4(-1, 0, 0, 0)), 4.5f);
    auto firstOnly = MakeCylinder(float4(0, 0, 0, 1), float4(10, 0, 0, 1), 0.5f, true, false);
    // Just beyond the uncapped end the ray misses.
    EXPECT_EQ(Hit(*firstOnly, float4(10.2f, 5, 0, 1), float4(0, -1, 0, 0)), -1.0f);
    // The box reaches a full radius beyond the second end even though that cap is off.
    EXPECT_EQ(firstOnly->getBoundsMax(), float4(10.5f + 1e-7f, 0.5f + 1e-7f, 0.5f + 1e-7f, 1));
}

// Both rays run straight through the point where the ends coincide, so a test that accepted a zero
// radius would report a hit at distance 1.
TEST(QuorRoundedCylinder, ZeroRecordIsNeverHit) {
    auto zero = MakeCylinder(float4(0, 0, 0, 1), float4(0, 0, 0, 1), 0.0f, false, false);
    EXPECT_EQ(Hit(*zero, float4(0, 0, -1, 1), float4(0, 0, 1, 0)), -1.0f);
    EXPECT_EQ(Hit(*zero, float4(1, 0, 0, 1), float4(-1, 0, 0, 0)), -1.0f);
}

}  // namespace
