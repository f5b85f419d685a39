#pragma once
// The single-ray triangle test, in the three variants the ray tracer uses. Every variant
// evaluates the same single-precision expressions in the same order, so a hit, its distance
// and its weights are the same bit for bit whichever walk or brute-force loop runs it (the
// four-wide walks of the scene tree repeat these expressions lane by lane).
//
// Visibility:
//  - ByRayKind (nearest-hit casts): a ray of kind 2 sees only triangles with flag bit 0, any
//    other ray skips triangles with flag bit 3;
//  - Shadow (any-hit tests): every ray skips triangles with flag bit 3.
// A triangle whose dominant axis is out of range, or whose denominator is below 1e-36 in
// magnitude, is skipped after an assertion report, every time it is met. NaN distances and
// weights are misses.

#include <cmath>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/primitive/QuorTriangle.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

enum class TriangleVisibility { ByRayKind, Shadow };

inline constexpr float kTriangleDivisionGuard = 1e-36f;

template <TriangleVisibility kVisibility>
inline bool IsTriangleVisible(uint32_t flags, uint32_t kindBits) {
    if (kVisibility == TriangleVisibility::ByRayKind &&
        (kindBits & kRayKindMask) == kRayKindTransparent)
        return (flags & kTriangleSeenByTransparentRays) != 0;
    return (flags & kTriangleHiddenFromOtherRays) == 0;
}

inline void ReportBadDominantAxis() {
    QUOR_KIV_REPORT("[ false ]", "index out of range for TRI_INTERSECT_TABLE!");
}

inline void ReportVanishingDenominator() {
    QUOR_KIV_REPORT("[ false ]", "division by 0 imminent!");
}

// On a hit within [mfTMin, mfTMax]: mfTMax = t, the weights of corners 1 and 2 go to lanes 1
// and 2 of mvBarycentric, mpHit = the triangle; true. Nothing changes on a miss.
template <bool kCullBackFaces, TriangleVisibility kVisibility, bool kSkipIgnored>
inline bool TestTriangle(const Triangle& triangle, RayQueryContext& query) {
    if (kSkipIgnored && &triangle == query.mpIgnore) return false;
    if (!IsTriangleVisible<kVisibility>(triangle.flags, query.mnKindBits)) return false;
    const int k = triangle.k;
    if (k < 0 || k > 2) {
        ReportBadDominantAxis();
        return false;
    }
    const int u = TRI_INTERSECT_TABLE[k + 1];
    const int v = TRI_INTERSECT_TABLE[k + 2];
    const float* d = query.mvDirection.data();
    const float* o = query.mvOrigin.data();

    const float denominator = d[k] + triangle.nu * d[u] + triangle.nv * d[v];
    if (kCullBackFaces && triangle.sign * denominator > 0.0f) return false;
    if (std::fabs(denominator) < kTriangleDivisionGuard) {
        ReportVanishingDenominator();
        return false;
    }
    const float t = ((triangle.ak - o[k]) + triangle.nu * (triangle.au - o[u]) +
                     triangle.nv * (triangle.av - o[v])) *
                    (1.0f / denominator);
    if (!(t >= query.mfTMin && t <= query.mfTMax)) return false;

    const float hu = o[u] + t * d[u] - triangle.au;
    const float hv = o[v] + t * d[v] - triangle.av;
    const float beta = triangle.beta0 * hu + triangle.beta1 * hv;
    if (!(beta >= 0.0f)) return false;
    const float gamma = triangle.gamma0 * hu + triangle.gamma1 * hv;
    if (!(gamma >= 0.0f)) return false;
    if (!(beta + gamma <= triangle.det)) return false;

    query.mfTMax = t;
    query.mvBarycentric[1] = beta * triangle.invDet;
    query.mvBarycentric[2] = gamma * triangle.invDet;
    query.mpHit = const_cast<Triangle*>(&triangle);
    return true;
}

}  // namespace Quor
