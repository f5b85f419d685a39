#pragma once
// Directions over the hemisphere above a normal, drawn from two numbers u, v of the unit
// square: uniformly, cosine-weighted, or from a Phong lobe about an axis. u chooses the azimuth
// φ = 2πu, v the polar angle. All three run on the render threads, allocate nothing and report
// out-of-range input through the ray tracer's assertion report before using a fallback:
// a negative u becomes |u|, and v is kept inside [1e-6, 0.9999] so that no direction lies
// exactly on the pole or the horizon. Results are world-space unit directions, fourth lane 0.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

// Uniform over the hemisphere of N: cos θ = v.
float4 PointOnHemisphereUniform(float u, float v, const float4& N);
// Cosine-weighted over the hemisphere of N: cos θ = √v.
float4 PointOnHemisphereCosineWeighted(float u, float v, const float4& N);
// A direction of the Phong lobe of exponent about axis, cos θ = v^(1 / (exponent + 1)),
// mirrored in the tangent plane of N when it falls below it.
float4 PointOnHemispherePhongWeighted(float u, float v, const float4& axis, const float4& N,
                                      float exponent);

}  // namespace Quor
