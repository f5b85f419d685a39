#pragma once
// A ray taken into a primitive collection's object space, in the two forms the collection's queries
// use, and the way back to a world distance. With the placement M (object to world), its inverse W,
// the caller's origin o, direction d and range [t₀, t₁], and T = min(t₁, 1e12):
//
// - segment form: o′ = W·o, d′ = W·(o + T·d) − o′ (not normalised), local range [t₀ / T, 1];
// - unit form: o′ = W·(o + t₀·d), v = W·(o + T·d) − o′, d′ = v / |v| (every lane 1e-20 when
//   |v|² < 1e-6), local range [0, |v| / |d′|].
//
// A local distance m maps back to |M·(m·d′)| / |d|, plus t₀ for the unit form. The origin is a
// point (w = 1) and d′ a direction. Boxes are tested by division when d′ has an exact zero in x, y
// or z, and through the reciprocal direction otherwise.

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

struct RayQueryContext;

// What the tree walk reads of a local ray.
struct PrimitiveRay {
    float4 origin;     // w = 1
    float4 direction;  // w = 0 (1e-20 for the unit form's stand-in)
    // Segment form: 1 / d′ per lane, 0 where d′ is 0. Unit form: the reciprocal estimate and one
    // Newton step, zero lanes first replaced by 1e-20. w = 0.
    float4 inverse;
    float4 slabDirection;  // lane j: a_j · d′
    float4 slabOrigin;     // lane j: a_j · o′
    bool byDivision;       // d′ has an exact zero in x, y or z
};

enum class LocalRayForm { Segment, Unit };

struct LocalRay {
    PrimitiveRay ray;
    float tMin;
    float tMax;
    float worldOffset;  // t₀ for the unit form, 0 for the segment form
};

// Caps the far end of the range before it is taken into object space.
inline constexpr float kLocalRayFarthest = 1e12f;

LocalRay MakeLocalRay(LocalRayForm form, const gml::Matrix4f& inverse,
                      const gml::Matrix4f& slabAxes, const RayQueryContext& caller);

// The caller's distance for the local distance localT along ray.
float WorldDistance(const LocalRay& ray, const gml::Matrix4f& matrix, float localT,
                    const float4& worldDirection);

}  // namespace Quor
