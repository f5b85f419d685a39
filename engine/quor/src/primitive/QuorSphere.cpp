/*
 * Solves the ray–sphere quadratic for a hit, then rebuilds the shading record from the hit point.
 * The ray test works in double precision and leaves the final word on each root to
 * AcceptAnalyticHit. The surface set-up keeps only a direction from the given point, so position
 * and normal agree with each other.
 */
#include "engine/quor/src/primitive/QuorSphere.h"

#include <cmath>

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

namespace {

// Roots beyond these are no hits.
constexpr float kEntryRootLimit = 1e24f;
constexpr float kExitRootLimit = -1e22f;

// Stands in when the point coincides with the centre and no radial direction exists.
constexpr float4 kRadialFallback(0.0f, 0.0f, 1.0f, 0.0f);
constexpr float4 kNormalFallback(1.0f, 0.0f, 0.0f, 0.0f);

}  // namespace

float4 Sphere::getCentroid() const {
    return mvCenter;
}

bool Sphere::intersectAnalytic(RayQueryContext& query, bool anyHit) {
    if (!AnalyticPrimitiveSeesRay(flags, query.kind()) || mbValid == 0) return false;

    const double4 d = Widen(query.mvDirection);
    const double4 oc = Widen(query.mvOrigin) - Widen(mvCenter);
    const double a = gml::Dot4(d, d);
    const double b = 2.0 * gml::Dot4(oc, d);
    const double c = gml::Dot4(oc, oc) - static_cast<double>(mfRadiusSquared);
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0) return false;
    const double root = std::sqrt(discriminant);

    // The roots stay multiplied by 2a, which is positive, so the sign alone rejects hits behind
    // the origin before any division. With O = (0, 0, −3), D = (0, 0, 1), centre 0 and r = 1: b =
    // −6, c = 8, root = 2, entry = 4 and t = 2; the exit is 8, t = 4.
    const double entry = -b - root;
    if (entry > 0.0) {
        const double t = entry / (2.0 * a);
        if (t < kEntryRootLimit && AcceptAnalyticHit(query, t)) return true;
    }
    // An any-hit ray that starts inside the sphere therefore reports nothing.
    if (anyHit) return false;

    const double exit = root - b;
    if (exit <= 0.0) return false;
    const double t = exit / (2.0 * a);
    return t > kExitRootLimit && AcceptAnalyticHit(query, t);
}

void Sphere::updateSurfaceContextFromIntersectionPoint(const float4& point,
                                                       SurfaceContext* surface) const {
    const PrimitivePlacement frame = placement();
    const float4 local = WithW(TransformPoint(*frame.inverse, WithW(point, 1.0f)), 1.0f);
    const float4 centre = WithW(mvCenter, 1.0f);

    float4 normal;
    float4 offset;
    if (!mbHasNormal) {
        offset = NormalizeOr(WithW(local - centre, 0.0f), kRadialFallback);
        normal = TransformDirection(*frame.normal, offset);
    } else {
        normal = mvNormal;
        // The explicit normal is in world space; the offset must be in object space, where centre
        // and radius are.
        offset = NormalizeOr(WithW(TransformDirection(*frame.inverseNormal, mvNormal), 0.0f),
                             kNormalFallback);
    }
    const float4 unitNormal = NormalizeOr(WithW(normal, 0.0f), kNormalFallback);

    surface->mPosition = TransformPoint(*frame.matrix, centre + offset * mfRadius);
    surface->mNormal = unitNormal;
    surface->mFaceNormal = unitNormal;
    surface->mTangent = float4{};
    surface->mBinormal = float4{};
    surface->mTexCoord[0] = mvTexCoord;
    surface->mColor = mvColor;
}

}  // namespace Quor
