#pragma once
// Quor::Sphere: the analytic sphere of a primitive collection, one per vertex marker. Centre and
// radius are in the collection's object space (QuorAnalyticPrimitive.h for the frame and the
// ray-test conventions); texture coordinate and colour are constant over the surface, and an
// explicit world normal may replace the radial one.
//
// The collection fills every field when it makes the sphere (flags 0, lightIndex −1, mbValid 1) and
// deletes it with itself.

#include <cstdint>

#include "engine/quor/src/primitive/QuorAnalyticPrimitive.h"

namespace Quor {

// Bounded as a sweep that stays at the centre.
class Sphere final : public SweptSpherePrimitive<Sphere> {
  public:
    Sphere() = default;
    ~Sphere() override = default;

    float4 getCentroid() const override;
    // The quadratic |O + tD − centre|² = r²: the entry root, then (nearest form) the exit root.
    bool intersectAnalytic(RayQueryContext& query, bool anyHit) override;
    // Position on the sphere along the normal from the centre (which removes the error of the ray
    // parameter), radial or explicit normal, no tangent frame, the sphere's texture coordinate and
    // colour.
    void updateSurfaceContextFromIntersectionPoint(const float4& point,
                                                   SurfaceContext* surface) const override;

    float4 mvCenter;    // (x, y, z, 1)
    float4 mvTexCoord;  // (u, v, 0, 1)
    float4 mvNormal;    // explicit world normal (x, y, z, 0), zero when absent
    bool mbHasNormal = false;
    float4 mvColor;  // RGBA
    float mfRadius = 0.0f;
    float mfRadiusSquared = 0.0f;
    uint32_t mbValid = 0;  // non-zero: the sphere can be hit

    const float4& sweepEnd0() const { return mvCenter; }
    const float4& sweepEnd1() const { return mvCenter; }
    float sweepRadius() const { return mfRadius; }
};

}  // namespace Quor
