#pragma once
// The reflected colour of an uber-shader surface whose material has an "EnvironmentTexture":
// traced into the scene when "TrueReflections" is on and the parent ray is shallow enough
// (depth 1 or less), else, or when the traced ray escapes, looked up in the environment map
// along the direction by the latitude–longitude mapping below. The result is tinted by the
// material's reflection colour: traceOrSampleEnvironment blends the "ReflectionTexture" over
// "Reflection" (alpha 1), traceOrSampleEnvironment2 takes "Reflection" as it stands, alpha
// included.
//
// Mapping: d = "EnvironmentTransform" × direction (a column vector, all four components),
// normalised; v = acos(|d.y|) / π, mirrored to 1 − v below the horizon, so that v runs from 0
// at the upward pole to 1 at the downward one; u = (atan2(d.x, d.z) + π) / (2π); both clamped
// to [1e-6, 0.999999], with the poles at u = 1e-6 and d.x = d.z = 0 at u = 0. A direction whose
// transformed squared length is below 1e-11 is reported ("Bad Ray Direction") and reads (0, 0).
//
// filtered selects the plain filtered lookup at the placed coordinates with width
// (scale.u + scale.v) × footprint × 0.5 over the scaled lookup with the map's placement. Runs
// on the render workers; reads the material and writes only the render context.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

class MarvaneUberShader;
class RenderContext;
struct RayQueryContext;

float4 traceOrSampleEnvironment(const MarvaneUberShader& material, RenderContext& context,
                                const RayQueryContext& parent, const float4& texCoord,
                                const float4& direction, float footprint, const float4& origin,
                                bool filtered);
float4 traceOrSampleEnvironment2(const MarvaneUberShader& material, RenderContext& context,
                                 const RayQueryContext& parent, const float4& texCoord,
                                 const float4& direction, float footprint, const float4& origin,
                                 bool filtered);

// The (u, v, 0, 0) of the environment map in direction after the material's transform M
// (row-major, M[4 i + j] weighs component j in component i); false for a direction too short
// to look up, with (0, 0).
bool EnvironmentCoordinates(const float* M, const float4& direction, float4& uv);

}  // namespace Quor
