/*
 * Adapts a cone segment's record to the shared rounded-segment routines. The bounds and slab
 * extents use the larger radius at both ends, while the ray test and surface set-up treat the body
 * as a tube of the first radius.
 */
#include "engine/quor/src/primitive/QuorRoundedCone.h"

#include "engine/quor/src/primitive/QuorRoundedSegment.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

float4 RoundedCone::getCentroid() const {
    return (mvEnd0 + mvEnd1) * 0.5f;
}

// The tube radius would be too small here, since the second end's cap can reach further out than
// the tube.
float4 RoundedCone::getBoundsMin() const {
    return RoundedSegmentBoundsMin(mvEnd0, mvEnd1, mfBoundsRadius);
}

float4 RoundedCone::getBoundsMax() const {
    return RoundedSegmentBoundsMax(mvEnd0, mvEnd1, mfBoundsRadius);
}

float4 RoundedCone::getSlabMin(const gml::Matrix4f& axes) const {
    return RoundedSegmentSlabMin(axes, mvEnd0, mvEnd1, mfBoundsRadius);
}

float4 RoundedCone::getSlabMax(const gml::Matrix4f& axes) const {
    return RoundedSegmentSlabMax(axes, mvEnd0, mvEnd1, mfBoundsRadius);
}

bool RoundedCone::intersectAnalytic(RayQueryContext& query, bool anyHit) {
    // Rays the flags exclude are turned away before any geometry is computed.
    if (!AnalyticPrimitiveSeesRay(flags, query.kind())) return false;
    // The first squared radius serves both the tube and the first cap; the second belongs to the
    // second cap alone.
    const RoundedSegmentShape shape{mvEnd0,           mvEnd1,           mvAxis,      mfLength,
                                    mfRadius0Squared, mfRadius1Squared, mbCap0 != 0, mbCap1 != 0};
    return IntersectRoundedSegment(shape, query, anyHit);
}

void RoundedCone::updateSurfaceContextFromIntersectionPoint(const float4& point,
                                                            SurfaceContext* surface) const {
    const RoundedSegmentSurface segment{mvEnd0,    mvEnd1,    mvTexCoord0, mvTexCoord1,
                                        mvNormal0, mvNormal1, mbHasNormal, mfRadius0};
    FillRoundedSegmentSurface(segment, placement(), point, surface);
}

}  // namespace Quor
