/*
 * Takes a caller's world ray and range into a collection's object space and turns local distances
 * back into world ones. MakeLocalRay picks one of two builders; both transform the start and the
 * capped far end as points and subtract them, then let FinishRay derive the slab lanes and the
 * division flag. WorldDistance needs the same LocalRay that produced the distance, because the
 * direction's scale and worldOffset differ between the forms.
 */
#include "engine/quor/src/primitive/QuorPrimitiveLocalRay.h"

#include <algorithm>
#include <cmath>

#include "engine/quor/src/primitive/QuorAnalyticPrimitive.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

namespace {

constexpr double kShortestUnitSpan = 1e-6;  // squared length of v
constexpr float kStandInLane = 1e-20f;

double Length(const float4& v) {
    const double4 wide = Widen(v);
    return std::sqrt(gml::Dot4(wide, wide));
}

bool HasZeroLane(const float4& d) {
    return d[0] == 0.0f || d[1] == 0.0f || d[2] == 0.0f;
}

// Runs last in both builders, since it reads the finished origin and direction. The flag looks at
// direction, not inverse, so it still reports a true zero after the unit form has replaced zeros
// for its reciprocal.
void FinishRay(PrimitiveRay& ray, const gml::Matrix4f& slabAxes) {
    ray.slabDirection = slabAxes * ray.direction;
    ray.slabOrigin = slabAxes * ray.origin;
    ray.byDivision = HasZeroLane(ray.direction);
}

LocalRay SegmentForm(const gml::Matrix4f& inverse, const gml::Matrix4f& slabAxes,
                     const RayQueryContext& caller) {
    // An infinite mfTMax would make the far point non-finite; the cap prevents that.
    const float span = std::min(caller.mfTMax, kLocalRayFarthest);
    LocalRay local;
    PrimitiveRay& ray = local.ray;
    ray.origin = WithW(TransformPoint(inverse, caller.mvOrigin), 1.0f);
    const float4 far = TransformPoint(inverse, caller.mvOrigin + caller.mvDirection * span);
    ray.direction = WithW(far - ray.origin, 0.0f);
    for (int axis = 0; axis < 3; ++axis)
        ray.inverse[axis] = ray.direction[axis] == 0.0f ? 0.0f : 1.0f / ray.direction[axis];
    ray.inverse[3] = 0.0f;
    FinishRay(ray, slabAxes);
    // Local 1 stands for world distance span, so a caller range of [2, 10] becomes [0.2, 1].
    local.tMin = caller.mfTMin / span;
    local.tMax = 1.0f;
    local.worldOffset = 0.0f;
    return local;
}

LocalRay UnitForm(const gml::Matrix4f& inverse, const gml::Matrix4f& slabAxes,
                  const RayQueryContext& caller) {
    const float span = std::min(caller.mfTMax, kLocalRayFarthest);
    LocalRay local;
    PrimitiveRay& ray = local.ray;
    const float4 start = caller.mvOrigin + caller.mvDirection * caller.mfTMin;
    ray.origin = WithW(TransformPoint(inverse, start), 1.0f);
    const float4 far = TransformPoint(inverse, caller.mvOrigin + caller.mvDirection * span);
    const float4 v = WithW(far - ray.origin, 0.0f);
    const double length = Length(v);
    if (length * length >= kShortestUnitSpan) {
        const double scale = 1.0 / length;
        ray.direction = float4(v[0] * scale, v[1] * scale, v[2] * scale, 0.0);
    } else {
        ray.direction = float4::Splat(kStandInLane);
    }
    float4 nonZero = ray.direction;
    for (int axis = 0; axis < 3; ++axis)
        if (nonZero[axis] == 0.0f) nonZero[axis] = kStandInLane;
    ray.inverse = ApproximateReciprocalDirection(nonZero);
    FinishRay(ray, slabAxes);
    local.tMin = 0.0f;
    local.tMax = static_cast<float>(length / Length(ray.direction));
    local.worldOffset = caller.mfTMin;
    return local;
}

}  // namespace

LocalRay MakeLocalRay(LocalRayForm form, const gml::Matrix4f& inverse,
                      const gml::Matrix4f& slabAxes, const RayQueryContext& caller) {
    return form == LocalRayForm::Segment ? SegmentForm(inverse, slabAxes, caller)
                                         : UnitForm(inverse, slabAxes, caller);
}

float WorldDistance(const LocalRay& local, const gml::Matrix4f& matrix, float localT,
                    const float4& worldDirection) {
    const float4 travelled = TransformDirection(matrix, local.ray.direction * localT);
    return static_cast<float>(Length(travelled) / Length(worldDirection)) + local.worldOffset;
}

}  // namespace Quor
