#pragma once
// The single-ray triangle test, in the variants the ray tracer uses. Every variant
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

#include <xmmintrin.h>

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

// The camera-ray test of the tile loop's packets: the reciprocal of the denominator is the
// estimate refined by one Newton step (no division, no report), with culling a ray takes part
// only when sign × reciprocal < 0, only flag bit 3 hides a triangle, and the edges are widened
// by 0.0002 × det: β ≥ −0.0002·det, γ ≥ −0.0002·det, β + γ ≤ 1.0002·det. On a hit within
// [tNear, tHit]: tHit = t, u and v the weights of corners 1 and 2; true.
inline constexpr float kCameraRayEdgeLow = -0.0002f;
inline constexpr float kCameraRayEdgeHigh = 1.0002f;

inline float RefinedReciprocal(float d) {
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d)));
    return r * (2.0f - d * r);
}

template <bool kCullBackFaces>
inline bool TestTriangleForCameraRay(const Triangle& triangle, const float origin[3],
                                     const float direction[3], float tNear, float& tHit, float& u,
                                     float& v) {
    if ((triangle.flags & kTriangleHiddenFromOtherRays) != 0) return false;
    const int k = triangle.k;
    if (k < 0 || k > 2) return false;
    const int iu = TRI_INTERSECT_TABLE[k + 1];
    const int iv = TRI_INTERSECT_TABLE[k + 2];
    const float* d = direction;
    const float* o = origin;
    const float denominator = d[k] + triangle.nu * d[iu] + triangle.nv * d[iv];
    const float r = RefinedReciprocal(denominator);
    if (kCullBackFaces && !(triangle.sign * r < 0.0f)) return false;
    const float t = r * ((triangle.ak - o[k]) + triangle.nu * (triangle.au - o[iu]) +
                         triangle.nv * (triangle.av - o[iv]));
    if (!(t >= tNear && t <= tHit)) return false;
    const float hu = o[iu] + t * d[iu] - triangle.au;
    const float hv = o[iv] + t * d[iv] - triangle.av;
    const float beta = triangle.beta0 * hu + triangle.beta1 * hv;
    const float gamma = triangle.gamma0 * hu + triangle.gamma1 * hv;
    const float low = kCameraRayEdgeLow * triangle.det;
    if (!(beta >= low && gamma >= low)) return false;
    if (!(beta + gamma <= kCameraRayEdgeHigh * triangle.det)) return false;
    tHit = t;
    u = beta * triangle.invDet;
    v = gamma * triangle.invDet;
    return true;
}

}  // namespace Quor
