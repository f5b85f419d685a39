/*
 * Checks a single sphere, from the ray test through the surface data to its bounds.
 * intersectAnalytic moves the ray's mfTMax to the hit and leaves it alone on a miss;
 * updateSurfaceContextFromIntersectionPoint turns a hit point into a position and normals. The
 * surface tests pass their point in directly, so they need no ray first. Spheres are built afresh
 * inside the tests, as some of them change flags, validity or the normal.
 */
#include "engine/quor/src/primitive/QuorSphere.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "tests/engine/quor/primitive/QuorPrimitiveTestKit.h"

namespace {

using Quor::float4;
using quor_test::MakeRay;

// mfRadiusSquared has to match mfRadius, and mbValid has to be 1, since a record with 0 there is
// not hit. The lanes of the texture coordinate and of the colour all differ, so swapped lanes
// would show.
std::unique_ptr<Quor::Sphere> MakeSphere(const float4& centre, float radius) {
    std::unique_ptr<Quor::Sphere> sphere(new Quor::Sphere);
    sphere->mvCenter = centre;
    sphere->mfRadius = radius;
    sphere->mfRadiusSquared = radius * radius;
    sphere->mvTexCoord = float4(0.25f, 0.75f, 0.0f, 1.0f);
    sphere->mvColor = float4(0.1f, 0.2f, 0.3f, 1.0f);
    sphere->mbValid = 1;
    return sphere;
}

void ExpectVector(const float4& actual, const float4& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "lane " << i;
}

TEST(QuorSphere, HitsAtTheEntryRootAndFillsTheSurfaceOnTheSphere) {
    auto sphere = MakeSphere(float4(0, 0, 0, 1), 1.0f);
    Quor::RayQueryContext ray = MakeRay(float4(0, 0, -5, 1), float4(0, 0, 1, 0));
    ASSERT_TRUE(sphere->intersectAnalytic(ray, false));
    EXPECT_FLOAT_EQ(ray.mfTMax, 4.0f);

    Quor::SurfaceContext surface{};
    // Filled before the call so that an overwrite shows; a field left at zero could hide one that
    // writes zeros.
    surface.mAuxAttrib = float4(9, 9, 9, 9);
    sphere->updateSurfaceContextFromIntersectionPoint(float4(0, 0, -1, 1), &surface);
    ExpectVector(surface.mPosition, float4(0, 0, -1, 1));
    ExpectVector(surface.mNormal, float4(0, 0, -1, 0));
    ExpectVector(surface.mFaceNormal, float4(0, 0, -1, 0));
    EXPECT_EQ(surface.mTangent, float4{});
    EXPECT_EQ(surface.mBinormal, float4{});
    EXPECT_EQ(surface.mTexCoord[0], sphere->mvTexCoord);
    EXPECT_EQ(surface.mColor, sphere->mvColor);
    EXPECT_EQ(surface.mAuxAttrib, float4(9, 9, 9, 9)) << "fields it does not own stay";
}

// The point is 2.3 from the centre along z and is drawn back to the radius of 2, from z = 5.3 to z
// = 5.
TEST(QuorSphere, MovesAnInexactHitPointOntoTheSurface) {
    auto sphere = MakeSphere(float4(1, 2, 3, 1), 2.0f);
    Quor::SurfaceContext surface{};
    sphere->updateSurfaceContextFromIntersectionPoint(float4(1.0f, 2.0f, 5.3f, 1.0f), &surface);
    ExpectVector(surface.mPosition, float4(1, 2, 5, 1));
}

// From the centre the roots are -1 and 1, so only the exit lies ahead. The any-hit form turns it
// down and must leave the end of the range as it was.
TEST(QuorSphere, RayFromInsideFindsTheExitOnlyInTheNearestForm) {
    auto sphere = MakeSphere(float4(0, 0, 0, 1), 1.0f);
    Quor::RayQueryContext nearest = MakeRay(float4(0, 0, 0, 1), float4(0, 0, 1, 0));
    ASSERT_TRUE(sphere->intersectAnalytic(nearest, false));
    EXPECT_FLOAT_EQ(nearest.mfTMax, 1.0f);
    Quor::RayQueryContext any = MakeRay(float4(0, 0, 0, 1), float4(0, 0, 1, 0));
    EXPECT_FALSE(sphere->intersectAnalytic(any, true));
    EXPECT_EQ(any.mfTMax, 1e16f);
}

TEST(QuorSphere, AcceptsHitsFromTheRangeStartUpToButNotIncludingItsEnd) {
    auto sphere = MakeSphere(float4(0, 0, 0, 1), 1.0f);
    struct Case {
        float tMin, tMax;
        bool hit;
        float distance;
    };
    // The ray from z = -5 enters at 4 and leaves at 6. The range is closed at its start and open
    // at its end, so a start of 4 keeps the entry while an end of 4 drops it. A start of 4.5 drops
    // the entry too, and the exit at 6 answers.
    const Case cases[] = {
        {1e-9f, 1e16f, true, 4.0f},  // ordinary
        {4.0f, 1e16f, true, 4.0f},   // exactly at the start
        {1e-9f, 4.0f, false, 4.0f},  // exactly at the end
        {1e-9f, 3.9f, false, 3.9f},  // beyond the end
        {4.5f, 1e16f, true, 6.0f},   // past the entry: the exit
    };
    for (const Case& c : cases) {
        Quor::RayQueryContext ray =
            MakeRay(float4(0, 0, -5, 1), float4(0, 0, 1, 0), c.tMin, c.tMax);
        EXPECT_EQ(sphere->intersectAnalytic(ray, false), c.hit) << c.tMin << " " << c.tMax;
        // A miss must keep the old range end, or whatever is tested next with the same ray would
        // be cut off too early.
        EXPECT_FLOAT_EQ(ray.mfTMax, c.hit ? c.distance : c.tMax);
    }
    Quor::RayQueryContext miss = MakeRay(float4(0, 3, -5, 1), float4(0, 0, 1, 0));
    EXPECT_FALSE(sphere->intersectAnalytic(miss, false));
    EXPECT_EQ(miss.mfTMax, 1e16f);
}

TEST(QuorSphere, FlagsAndRayKindsDecideVisibility) {
    struct Case {
        uint32_t flags;
        uint32_t kind;
        bool hit;
    };
    // The value 8 hides the sphere in both rows that set it. The value 1 lets a ray of kind 2 see
    // it, as {0, 2} misses and {1, 2} hits, but {9, 2} shows that 8 wins over it. Without flags,
    // kinds 0 and 3 hit while 1 and 2 miss.
    const Case cases[] = {{0, 0, true}, {8, 0, false}, {0, 2, false}, {0, 1, false},
                          {1, 2, true}, {9, 2, false}, {0, 3, true}};
    for (const Case& c : cases) {
        auto sphere = MakeSphere(float4(0, 0, 0, 1), 1.0f);
        sphere->flags = c.flags;
        Quor::RayQueryContext ray =
            MakeRay(float4(0, 0, -5, 1), float4(0, 0, 1, 0), 1e-9f, 1e16f, c.kind);
        EXPECT_EQ(sphere->intersectAnalytic(ray, false), c.hit) << c.flags << " " << c.kind;
    }
    // Apart from mbValid this is the first row's case, which hits, so that field alone makes the
    // miss.
    auto invalid = MakeSphere(float4(0, 0, 0, 1), 1.0f);
    invalid->mbValid = 0;
    Quor::RayQueryContext ray = MakeRay(float4(0, 0, -5, 1), float4(0, 0, 1, 0));
    EXPECT_FALSE(invalid->intersectAnalytic(ray, false));
}

TEST(QuorSphere, BoundsAndSlabsReachTheRadiusPlusMargin) {
    auto sphere = MakeSphere(float4(1, 1, 1, 1), 2.0f);
    // Radius and margin are added first, as a single reach, because the comparisons below are
    // exact and another grouping could round differently.
    const float lo = 1.0f - (2.0f + 1e-7f), hi = 1.0f + (2.0f + 1e-7f);
    EXPECT_EQ(sphere->getBoundsMin(), float4(lo, lo, lo, 1.0f));
    EXPECT_EQ(sphere->getBoundsMax(), float4(hi, hi, hi, 1.0f));
    EXPECT_EQ(sphere->getCentroid(), float4(1, 1, 1, 1));

    const gml::Matrix4f axes = Quor::BVHP<Quor::Primitive>::SlabAxes();
    const float4 slabMin = sphere->getSlabMin(axes), slabMax = sphere->getSlabMax(axes);
    for (int j = 0; j < 4; ++j) {
        // For the centre (1, 1, 1) the dot product is the plain sum of the row. Along a unit axis
        // the sphere reaches 2 to either side of it, and the tolerance leaves room for the margin.
        const float along = axes(j, 0) + axes(j, 1) + axes(j, 2);  // axis · centre
        EXPECT_NEAR(slabMin[j], along - 2.0f, 1e-5f);
        EXPECT_NEAR(slabMax[j], along + 2.0f, 1e-5f);
    }
}

// A point on the centre gives no direction to normalise, so the z axis stands in and the position
// becomes the centre plus one radius along z.
TEST(QuorSphere, DegenerateHitAtTheCentreFallsBackToTheZAxis) {
    auto sphere = MakeSphere(float4(0, 0, 0, 1), 1.0f);
    Quor::SurfaceContext surface{};
    sphere->updateSurfaceContextFromIntersectionPoint(float4(0, 0, 0, 1), &surface);
    ExpectVector(surface.mNormal, float4(0, 0, 1, 0));
    ExpectVector(surface.mPosition, float4(0, 0, 1, 1));
}

TEST(QuorSphere, TinySpheresKeepTheirTrueNormals) {
    // The smallest radius squares to 1e-40, below the normal range of float. A fixed length
    // threshold would take such points for the centre and answer with the z axis instead of x.
    for (const float radius : {1e-4f, 1e-7f, 1e-20f}) {
        auto sphere = MakeSphere(float4(0, 0, 0, 1), radius);
        Quor::SurfaceContext surface{};
        sphere->updateSurfaceContextFromIntersectionPoint(float4(radius, 0, 0, 1), &surface);
        ExpectVector(surface.mNormal, float4(1, 0, 0, 0));
        ExpectVector(surface.mFaceNormal, float4(1, 0, 0, 0));
    }
}

// The stored normal is shown at unit length, (0, 3, 0) becoming (0, 1, 0). The position follows
// it, as the centre plus the radius of 2 along y, though the point passed in lies on x.
TEST(QuorSphere, ExplicitNormalIsShownAndOffsetsThePosition) {
    auto sphere = MakeSphere(float4(0, 0, 0, 1), 2.0f);
    sphere->mbHasNormal = true;
    sphere->mvNormal = float4(0, 3, 0, 0);
    Quor::SurfaceContext surface{};
    sphere->updateSurfaceContextFromIntersectionPoint(float4(2, 0, 0, 1), &surface);
    ExpectVector(surface.mNormal, float4(0, 1, 0, 0));
    ExpectVector(surface.mPosition, float4(0, 2, 0, 1));
}

}  // namespace
