#pragma once
// Quor::RoundedCylinder: one segment of a cylinder polyline of a primitive collection; the bridge
// draws a 3D printer's tool path as chains of them, one chain per move sequence. A segment joins
// two points with one radius, its first point's, and its ends may carry spherical caps of that
// radius: the first end's is always set, the second only on the last segment of an open chain, so
// every joint is rounded by the following segment's first cap.
//
// It is the rounded cone's shape (QuorRoundedSegment.h) with one radius everywhere. A record that
// the collection left zero (no length, no radius, no caps) is hit by no ray.

#include <cstdint>

#include "engine/quor/src/primitive/QuorRoundedSegment.h"

namespace Quor {

// The ends are the segment's two polyline points; mfRadius0 is the one radius.
struct RoundedCylinderRecord : RoundedSegmentFields {
    uint32_t mbCap0 = 0;
    uint32_t mbCap1 = 0;

    float cap1RadiusSquared() const { return mfRadius0Squared; }
    float sweepRadius() const { return mfRadius0; }
};

using RoundedCylinder = RoundedSegmentPrimitive<RoundedCylinderRecord>;
extern template class RoundedSegmentPrimitive<RoundedCylinderRecord>;

}  // namespace Quor
