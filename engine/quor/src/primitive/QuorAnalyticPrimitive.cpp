/*
 * Gives analytic primitives what their ray tests and surface set-up share: placement matrices
 * taken from the owner, acceptance of a hit that narrows the query's range, and normalization with
 * a fallback.
 */
#include "engine/quor/src/primitive/QuorAnalyticPrimitive.h"

#include <cmath>

#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

namespace {

// Squared lengths the single-precision estimate handles without underflow or overflow.
constexpr double kEstimateLow = 1e-30;
constexpr double kEstimateHigh = 1e30;

constexpr gml::Matrix4f kIdentity = gml::Matrix4f::Identity();

}  // namespace

PrimitivePlacement AnalyticPrimitive::placement() const {
    if (mpOwner == nullptr) return {&kIdentity, &kIdentity, &kIdentity, &kIdentity};
    const TransformedGeometry& owner = *mpOwner;
    return {owner.getMatrix(), owner.getInverseMatrix(), owner.getNormalMatrix(),
            owner.getInverseNormalMatrix()};
}

bool AcceptAnalyticHit(RayQueryContext& query, double t) {
    // Negated so that a NaN t is rejected too. Storing t as a float cannot widen the range: mfTMax
    // is itself a float, so a smaller t rounds to at most that value.
    if (!(static_cast<double>(query.mfTMin) <= t && t < static_cast<double>(query.mfTMax))) {
        return false;
    }
    query.mfTMax = static_cast<float>(t);
    return true;
}

float4 NormalizeOr(const float4& v, const float4& fallback) {
    const double4 wide = Widen(v);
    const double squared = gml::Dot4(wide, wide);
    if (!(squared > 0.0) || !std::isfinite(squared)) return fallback;
    // For example, (1e-20, 0, 0, 0) has the squared length 1e-40, below the low limit, so the
    // double path scales it by 1e20 to (1, 0, 0, 0).
    if (squared < kEstimateLow || squared > kEstimateHigh) {
        const double scale = 1.0 / std::sqrt(squared);
        return float4(wide[0] * scale, wide[1] * scale, wide[2] * scale, wide[3] * scale);
    }
    return v * gml::ApproxReciprocalSqrt(static_cast<float>(squared));
}

}  // namespace Quor
