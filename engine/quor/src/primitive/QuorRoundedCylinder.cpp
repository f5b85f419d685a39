/*
 * Adapts a cylinder segment's record to the shared rounded-segment routines, with mfRadius0
 * serving the bounds, the slabs, the tube and both caps.
 */
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"

#include "engine/quor/src/primitive/QuorRoundedSegment.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

// The midpoint of the axis; with one radius at both ends it is also the middle of the shape.
float4 RoundedCylinder::getCentroid() const {
    return (mvEnd0 + mvEnd1) * 0.5f;
}

float4 RoundedCylinder::getBoundsMin() const {
    return RoundedSegmentBoundsMin(mvEnd0, mvEnd1, mfRadius0);
}

float4 RoundedCylinder::getBoundsMax() const {
    return RoundedSegmentBoundsMax(mvEnd0, mvEnd1, mfRadius0);
}

float4 RoundedCylinder::getSlabMin(const gml::Matrix4f& axes) const {
    return RoundedSegmentSlabMin(axes, mvEnd0, mvEnd1, mfRadius0);
}

float4 RoundedCylinder::getSlabMax(const gml::Matrix4f& axes) const {
    return RoundedSegmentSlabMax(axes, mvEnd0, mvEnd1, mfRadius0);
}

bool RoundedCylinder::intersectAnalytic(RayQueryContext& query, bool anyHit) {
    if (!AnalyticPrimitiveSeesRay(flags, query.kind())) return false;
    // The squared radius is passed twice, for the tube with its first cap and for the second cap.
    // A zeroed record yields no candidate: its length is below the tube's minimum and both cap
    // flags are false.
    const RoundedSegmentShape shape{mvEnd0,           mvEnd1,           mvAxis,      mfLength,
                                    mfRadius0Squared, mfRadius0Squared, mbCap0 != 0, mbCap1 != 0};
    return IntersectRoundedSegment(shape, query, anyHit);
}

// Takes the hit point in world space; the placement brings it back to the segment's frame.
void RoundedCylinder::updateSurfaceContextFromIntersectionPoint(const float4& point,
                                                                SurfaceContext* surface) const {
    const RoundedSegmentSurface segment{mvEnd0,    mvEnd1,    mvTexCoord0, mvTexCoord1,
                                        mvNormal0, mvNormal1, mbHasNormal, mfRadius0};
    FillRoundedSegmentSurface(segment, placement(), point, surface);
}

}  // namespace Quor
