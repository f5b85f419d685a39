#pragma once
// Quor::RoundedCone: one segment of a cone polyline of a primitive collection; the bridge draws
// mesh edges and the print volume's edges as chains of them. A segment joins a small end (the
// first) and a big end (the second), each with its own radius, and either end may carry a spherical
// cap so that chained segments show rounded joints.
//
// For the ray test and the surface set-up the segment is a tube of the first, smaller radius with a
// cap of the first radius at the first end and one of the second radius at the second end
// (QuorRoundedSegment.h). The cone proper (apex, half-angle, quadric), which the collection works
// out when it makes the segment, is kept in the record but read by no query.

#include <cstdint>

#include "engine/quor/src/primitive/QuorRoundedSegment.h"

namespace Quor {

// The first end is the one with the smaller radius, the second the one with the larger.
struct RoundedConeRecord : RoundedSegmentFields {
    float mfRadius1 = 0.0f;
    float mfRadius1Squared = 0.0f;
    float mfBoundsRadius = 0.0f;  // the second radius
    uint32_t mbCap0 = 0;
    uint32_t mbCap1 = 0;

    // The cone itself; finite only when mbValidCone.
    bool mbValidCone = false;
    float4 mvApex;
    float mfHalfAngle = 0.0f;
    double mQuadric[4][4] = {};
    float4 mvConeAxis;
    float mfApexPlaneOffset = 0.0f;  // −(apex · axis)
    float mfApexToEnd0 = 0.0f;
    float mfApexToEnd1 = 0.0f;

    float cap1RadiusSquared() const { return mfRadius1Squared; }
    float sweepRadius() const { return mfBoundsRadius; }
};

using RoundedCone = RoundedSegmentPrimitive<RoundedConeRecord>;
extern template class RoundedSegmentPrimitive<RoundedConeRecord>;

}  // namespace Quor
