#pragma once
// The shape that rounded cones and rounded cylinders share, and its ray test and surface set-up. A
// segment from P0 to P1 is a tube, the circular cylinder of the tube radius r0 around the segment,
// closed by a sphere at each end whose cap flag is set: radius r0 at P0 and the second cap radius
// at P1 (the cone's larger radius, the cylinder's one radius). A segment shorter than 1e-12 has no
// tube and is hit only through its caps.
//
// The ray test's entry pass takes the nearest entry point of the tube and the caps; the nearest
// form then tries an exit pass, the farthest exit point, for a ray that starts inside. See
// QuorAnalyticPrimitive.h for the frame and the acceptance rule.
//
// The surface set-up projects the hit on the segment (s clamped to [0, 1]): the texture coordinate
// runs linearly from the first end's to the second end's, the tangent follows the segment and the
// binormal goes around it. The surface point is put at the tube radius from the axis point, also on
// the caps.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/primitive/QuorAnalyticPrimitive.h"

namespace Quor {

struct RayQueryContext;
struct SurfaceContext;

// Views of a segment's fields; they borrow from the primitive for the length of one call.
struct RoundedSegmentShape {
    const float4& end0;  // P0 (x, y, z, 1)
    const float4& end1;  // P1
    const float4& axis;  // P1 − P0, of unit length unless the segment has none
    float length;
    float tubeRadiusSquared;  // also the first cap's
    float cap1RadiusSquared;
    bool cap0;
    bool cap1;
};

struct RoundedSegmentSurface {
    const float4& end0;
    const float4& end1;
    const float4& texCoord0;
    const float4& texCoord1;
    const float4& normal0;  // explicit world normals, used when hasNormal
    const float4& normal1;
    bool hasNormal;
    float tubeRadius;
};

bool IntersectRoundedSegment(const RoundedSegmentShape& shape, RayQueryContext& query, bool anyHit);

void FillRoundedSegmentSurface(const RoundedSegmentSurface& segment,
                               const PrimitivePlacement& frame, const float4& point,
                               SurfaceContext* surface);

// The colour a segment gives a surface record: segments carry none of their own.
inline constexpr float kSegmentSurfaceColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The fields that lead both segment records, in their order.
struct RoundedSegmentFields {
    float4 mvEnd0;       // (x, y, z, 1), the first end
    float4 mvEnd1;       // the second end
    float4 mvTexCoord0;  // (u, v, 0, 1)
    float4 mvTexCoord1;
    float4 mvNormal0;  // explicit world normals (x, y, z, 0), zero when absent
    float4 mvNormal1;
    bool mbHasNormal = false;
    float4 mvAxis;  // mvEnd1 − mvEnd0, of unit length unless the segment has none
    float mfLength = 0.0f;
    float mfRadius0 = 0.0f;
    float mfRadius0Squared = 0.0f;

    const float4& sweepEnd0() const { return mvEnd0; }
    const float4& sweepEnd1() const { return mvEnd1; }
};

// A rounded cone or rounded cylinder: Record holds the fields in their order and says which
// radius the second cap (cap1RadiusSquared) and the bounds (sweepRadius) take.
template <class Record>
class RoundedSegmentPrimitive final : public SweptSpherePrimitive<RoundedSegmentPrimitive<Record>>,
                                      public Record {
  public:
    RoundedSegmentPrimitive() = default;
    ~RoundedSegmentPrimitive() override = default;

    float4 getCentroid() const override;
    bool intersectAnalytic(RayQueryContext& query, bool anyHit) override;
    void updateSurfaceContextFromIntersectionPoint(const float4& point,
                                                   SurfaceContext* surface) const override;
};

}  // namespace Quor
