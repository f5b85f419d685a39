/*
 * Prepares single rays for casting and derives a child ray from the ray that spawned it. A child
 * copies the camera tags of its parent and reads the parent's hit, hit distance and volume
 * changes, so the parent must have been cast and its volume pointers settled first. Both child
 * entry points end in the weighted one, which sets the direction through setDirection so that
 * direction and reciprocal stay in step.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

#include <xmmintrin.h>

namespace Quor {

float4 ApproximateReciprocalDirection(const float4& direction) {
    const __m128 d = _mm_load_ps(direction.data());
    const __m128 r = _mm_rcp_ps(d);
    const __m128 refined = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(d, r)));
    float4 result;
    _mm_store_ps(result.data(), refined);
    // A w of 0 would come out of the refinement as NaN (infinity times 0), so the lane is
    // overwritten.
    result[3] = 0.0f;
    return result;
}

void RayQueryContext::setDirection(const float4& direction) {
    mvDirection = direction;
    // The comparison also holds for −0, which therefore becomes +1e-20.
    for (int axis = 0; axis < 3; ++axis)
        if (mvDirection[axis] == 0.0f) mvDirection[axis] = kZeroDirectionReplacement;
    mvInvDirection = ApproximateReciprocalDirection(mvDirection);
}

void RayQueryContext::initChildRay(const RayQueryContext& parent, const float4& origin,
                                   const float4& direction) {
    initChildRayWithWeight(parent, origin, direction, parent.mfWeight);
}

void RayQueryContext::initChildRayWithWeight(const RayQueryContext& parent, const float4& origin,
                                             const float4& direction, float weight) {
    if (&parent == this) {
        // Deriving a record from itself: everything read below must be the parent's.
        const RayQueryContext copy = parent;
        // Origin and direction may refer to fields of this very record, which the nested call
        // overwrites, so they are copied too.
        const float4 from = origin, along = direction;
        initChildRayWithWeight(copy, from, along, weight);
        return;
    }
    mResult = ColorPCA{};
    mvOrigin = origin;
    setDirection(direction);

    mnKindBits = parent.mnKindBits;
    mvSamplePos = parent.mvSamplePos;
    mnViewCount = parent.mnViewCount;
    mnViewIndex = parent.mnViewIndex;
    mfWeight = weight;
    mfWavelength = parent.mfWavelength;
    mnLane = parent.mnLane;
    mnSampleIndex = parent.mnSampleIndex;
    mnPass = parent.mnPass;
    mnPixelX = parent.mnPixelX;
    mnPixelY = parent.mnPixelY;
    mpReflectionBackground = parent.mpReflectionBackground;
    mfFootprintSpread = parent.mfFootprintSpread;

    mnDepth = parent.mnDepth + 1;
    mfTMin = kChildRayTMin;
    mfTMax = kChildRayTMax;
    mpHit = nullptr;
    mpIgnore = parent.mpHit;
    // The child starts where the parent's footprint ended.
    mfFootprint = parent.mfTMax * parent.mfFootprintSpread + parent.mfFootprint;
    mbShaderLookup = false;
    mpExitedVolume = nullptr;
    mpEnteredVolume = nullptr;

    // Erasing comes last: a geometry both entered and left at the hit ends up outside the set.
    mVolumes = parent.mVolumes;
    if (parent.mpEnteredVolume != nullptr) mVolumes.insert(parent.mpEnteredVolume);
    if (parent.mpExitedVolume != nullptr) mVolumes.erase(parent.mpExitedVolume);
}

}  // namespace Quor
