#pragma once
// What the point and the spot light share: the sample of their emitter disk and their distance
// fall-off. The disk lies through the light's position, faces the shaded point and has the
// light's radius; its samples come from the concentric square-to-disk mapping, except that the
// central hundredth of the square (|2u − 1| and |2v − 1| both below 0.1) aims at a fixed point
// 0.01 along U and 0.02 along V of the disk's frame, whatever the radius. Plain functions,
// called on the render threads.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

struct LightSample {
    float4 direction;  // unit, from P towards the sample point
    float distance;
};

// The sample (u, v) of the disk of radius at position, seen from P.
LightSample SampleLightDisk(float u, float v, const float4& position, float radius,
                            const float4& P);

// The smooth fall-off of the "Attenuation" setting (enable, start, end, ·): 1 when disabled
// (enable ≤ 0) or up to start, 0 from end on, 1 − (3 − 2s)s² at s = (distance − start) /
// (end − start) in between.
float DistanceWindow(const float4& attenuation, float distance);

// (position − P) at unit length.
float4 UnitTowards(const float4& position, const float4& P);

}  // namespace Quor
