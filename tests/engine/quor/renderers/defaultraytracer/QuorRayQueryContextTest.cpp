/*
 * Checks how initChildRay fills a new ray record from its parent: the direction and its
 * reciprocals, the values carried over, the ones reset, and the set of volumes the ray is inside.
 * The records are filled by hand without a scene or a cast, so each expectation depends on the
 * derivation alone.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Quor::float4;
using Quor::RayQueryContext;

TEST(QuorRayQueryContext, ChildOfAnAxisRayGetsAFiniteReciprocal) {
    RayQueryContext parent;
    RayQueryContext child;
    child.initChildRay(parent, float4(1, 2, 3, 1), float4(0, 0, 1, 0));
    // Zero components become 1e-20, whose reciprocal 1e20 still fits a float, where a true zero
    // would give infinity.
    EXPECT_EQ(child.mvDirection, float4(1e-20f, 1e-20f, 1, 0));
    for (int a = 0; a < 2; ++a) {
        EXPECT_TRUE(std::isfinite(child.mvInvDirection[a]));
        EXPECT_NEAR(child.mvInvDirection[a] / 1e20f, 1.0f, 1e-5f);
    }
    EXPECT_NEAR(child.mvInvDirection[2], 1.0f, 1e-6f);
    EXPECT_EQ(child.mvInvDirection[3], 0.0f);

    // A negative component keeps its sign; the estimate is refined to about 22 bits.
    child.initChildRay(parent, float4(0, 0, 0, 1), float4(-3, 0.5f, 7, 0));
    EXPECT_NEAR(child.mvInvDirection[0], -1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(child.mvInvDirection[1], 2.0f, 2e-6f);
}

TEST(QuorRayQueryContext, ChildInheritsTheCameraRayAndIgnoresWhatItsParentHit) {
    RayQueryContext parent;
    parent.mnKindBits = 0x123452;
    parent.mvSamplePos = float4(3, 4, 0, 0);
    parent.mnViewCount = 2;
    parent.mnViewIndex = 1;
    parent.mfWeight = 0.5f;
    parent.mfWavelength = -0.25f;
    parent.mnLane = 3;
    parent.mnSampleIndex = 7;
    parent.mnPass = 11;
    parent.mnPixelX = 20;
    parent.mnPixelY = 30;
    parent.mnDepth = 2;
    parent.mfTMax = 4.0f;
    parent.mfFootprint = 0.5f;
    parent.mfFootprintSpread = 0.25f;
    parent.mbShaderLookup = true;
    // A made-up address that serves only as an identity to compare; deriving a ray must not
    // dereference it.
    auto* hit = reinterpret_cast<Quor::Primitive*>(0x1000);
    parent.mpHit = hit;
    parent.mResult.color = float4(1, 1, 1, 1);

    RayQueryContext child;
    child.initChildRay(parent, float4(1, 2, 3, 1), float4(0, 1, 0, 0));
    EXPECT_EQ(child.mnKindBits, parent.mnKindBits);
    EXPECT_EQ(child.mvSamplePos, parent.mvSamplePos);
    EXPECT_EQ(child.mnViewCount, 2);
    EXPECT_EQ(child.mnViewIndex, 1);
    EXPECT_EQ(child.mfWeight, 0.5f);
    EXPECT_EQ(child.mfWavelength, -0.25f);
    EXPECT_EQ(child.mnLane, 3);
    EXPECT_EQ(child.mnSampleIndex, 7);
    EXPECT_EQ(child.mnPass, 11);
    EXPECT_EQ(child.mnPixelX, 20);
    EXPECT_EQ(child.mnPixelY, 30);
    EXPECT_EQ(child.mnDepth, 3);
    // The range starts afresh instead of taking over the parent's 4, which was the distance to its
    // hit.
    EXPECT_EQ(child.mfTMin, 1e-9f);
    EXPECT_EQ(child.mfTMax, 1e16f);
    EXPECT_EQ(child.mpHit, nullptr);
    EXPECT_EQ(child.mpIgnore, hit);
    // The footprint grows with the distance travelled: 4 × 0.25 + 0.5 = 1.5.
    EXPECT_EQ(child.mfFootprint, 4.0f * 0.25f + 0.5f);
    EXPECT_EQ(child.mfFootprintSpread, 0.25f);
    EXPECT_FALSE(child.mbShaderLookup);
    EXPECT_EQ(child.mResult.color, float4(0, 0, 0, 0));

    child.initChildRayWithWeight(parent, float4(1, 2, 3, 1), float4(0, 1, 0, 0), 0.125f);
    // The given weight replaces the parent's 0.5; multiplying them would give 0.0625.
    EXPECT_EQ(child.mfWeight, 0.125f);
}

TEST(QuorRayQueryContext, VolumesFollowWhatTheParentEnteredAndLeft) {
    auto* water = reinterpret_cast<Quor::TransformedGeometry*>(0x2000);
    auto* glass = reinterpret_cast<Quor::TransformedGeometry*>(0x3000);
    RayQueryContext parent;
    parent.mVolumes.insert(glass);
    parent.mpEnteredVolume = water;
    RayQueryContext child;
    child.initChildRay(parent, float4(0, 0, 0, 1), float4(1, 0, 0, 0));
    // The parent's glass is copied and the water it entered is added. The entered mark is then
    // cleared, so it is not handed down twice.
    EXPECT_EQ(child.mVolumes.size(), 2u);
    EXPECT_EQ(child.mVolumes.count(water), 1u);
    EXPECT_EQ(child.mpEnteredVolume, nullptr);

    // The child holds glass and water; leaving glass takes effect when the next ray is derived,
    // which keeps only water.
    child.mpExitedVolume = glass;
    RayQueryContext grandchild;
    grandchild.initChildRay(child, float4(0, 0, 0, 1), float4(1, 0, 0, 0));
    EXPECT_EQ(grandchild.mVolumes.size(), 1u);
    EXPECT_EQ(grandchild.mVolumes.count(water), 1u);
}

TEST(QuorRayQueryContext, DerivingARecordFromItselfReadsTheParentFirst) {
    auto* hit = reinterpret_cast<Quor::Primitive*>(0x1000);
    auto* water = reinterpret_cast<Quor::TransformedGeometry*>(0x2000);
    RayQueryContext ray;
    ray.mpHit = hit;
    ray.mnDepth = 4;
    ray.mfTMax = 2.0f;
    ray.mfFootprintSpread = 1.0f;
    ray.mpEnteredVolume = water;
    // Parent and child are the same object, so every value must be read before it is reset.
    // Resetting the hit first would lose mpIgnore, and resetting mfTMax first would turn the
    // footprint of 2 × 1 into 1e16.
    ray.initChildRay(ray, ray.mvOrigin, float4(1, 0, 0, 0));
    EXPECT_EQ(ray.mpIgnore, hit);
    EXPECT_EQ(ray.mnDepth, 5);
    EXPECT_EQ(ray.mfFootprint, 2.0f);
    EXPECT_EQ(ray.mVolumes.count(water), 1u);
}

}  // namespace
