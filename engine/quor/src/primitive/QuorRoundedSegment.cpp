/*
 * Intersects rays with a tube that may have a sphere at either end, and rebuilds the surface at a
 * hit point. The primitive's methods pack their record into a small shape or surface struct;
 * IntersectRoundedSegment then gathers the best candidate from the tube and caps and offers it to
 * the query, entries before exits. The surface step runs separately and works only from the point,
 * by projecting it onto the axis, so nothing has to be kept from the intersection.
 */
#include "engine/quor/src/primitive/QuorRoundedSegment.h"

#include <cmath>
#include <optional>

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorRoundedCone.h"
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

namespace {

// Below this length the axis gives no usable tube, and only the caps can be hit.
constexpr double kShortestTube = 1e-12;
constexpr float kEntryRootLimit = 1e24f;
constexpr float kExitRootLimit = -1e12f;
// Keeps the projection on a segment without length finite.
constexpr double kProjectionGuard = 1e-12;

constexpr float4 kRadialFallback(0.0f, 0.0f, 1.0f, 0.0f);
constexpr float4 kNormalFallback(1.0f, 0.0f, 0.0f, 0.0f);

enum class Root { Entry, Exit };

// The ray in double precision, since the discriminants subtract large products that nearly cancel
// when the origin is far from a thin tube.
struct WideRay {
    double4 origin;
    double4 direction;
};

// Removes the axis component from the ray, which leaves a circle test in the plane across the
// axis, then keeps the root only if it falls between the ends. The axis must have unit length for
// this to hold. For end0 at 0, axis x, length 4, radius 1 and a ray from (2, 5, 0) along -y: qa =
// 1, qb = -10, qc = 24, the discriminant is 4, the entry is 8 / 2 = 4 and the exit 12 / 2 = 6.
std::optional<double> TubeCandidate(const RoundedSegmentShape& shape, const WideRay& ray,
                                    Root root) {
    if (static_cast<double>(shape.length) < kShortestTube) return std::nullopt;
    const double4 a = Widen(shape.axis);
    const double4 p0 = Widen(shape.end0);
    const double4 across = ray.direction - a * gml::Dot4(ray.direction, a);
    const double qa = gml::Dot4(across, across);
    if (qa == 0.0) return std::nullopt;  // parallel to the axis
    const double4 w = ray.origin - p0;
    const double4 wAcross = w - a * gml::Dot4(w, a);
    const double qb = 2.0 * gml::Dot4(across, wAcross);
    const double qc = gml::Dot4(wAcross, wAcross) - static_cast<double>(shape.tubeRadiusSquared);
    const double discriminant = qb * qb - 4.0 * qa * qc;
    if (discriminant < 0.0) return std::nullopt;
    const double rootOfDisc = std::sqrt(discriminant);
    const double q = root == Root::Entry ? -qb - rootOfDisc : rootOfDisc - qb;
    // Rejects roots at or behind the origin; the negated comparison also rejects NaN.
    if (!(q > 0.0)) return std::nullopt;
    const double t = q / (2.0 * qa);
    if (root == Root::Entry ? !(t < kEntryRootLimit) : !(t > kExitRootLimit)) return std::nullopt;
    const double h = gml::Dot4(a, (ray.origin + ray.direction * t) - p0);
    // The tube is open at both ends, so a ray passing through an end meets a surface there only if
    // that end has a cap.
    if (!(h >= 0.0 && h <= static_cast<double>(shape.length))) return std::nullopt;
    return t;
}

// Tests the whole sphere, not just the half beyond the end, and leaves the choice between
// overlapping surfaces to BestCandidate. A direction of zero length gives q = 0 and returns before
// the division by qa.
std::optional<double> CapCandidate(const float4& centre, float radiusSquared, const WideRay& ray,
                                   Root root) {
    const double4 oc = ray.origin - Widen(centre);
    const double qa = gml::Dot4(ray.direction, ray.direction);
    const double qb = 2.0 * gml::Dot4(ray.direction, oc);
    const double qc = gml::Dot4(oc, oc) - static_cast<double>(radiusSquared);
    const double discriminant = qb * qb - 4.0 * qa * qc;
    if (discriminant < 0.0) return std::nullopt;
    const double rootOfDisc = std::sqrt(discriminant);
    const double q = root == Root::Entry ? -qb - rootOfDisc : rootOfDisc - qb;
    if (!(q > 0.0)) return std::nullopt;
    return q / (2.0 * qa);
}

// The nearest entry (or the farthest exit) among the tube and the present caps; none when no
// surface gives a candidate. Entries start from 1e24 and exits from −1e12.
std::optional<double> BestCandidate(const RoundedSegmentShape& shape, const WideRay& ray,
                                    Root root) {
    const bool entry = root == Root::Entry;
    double best = entry ? kEntryRootLimit : kExitRootLimit;
    bool found = false;
    const auto consider = [&](std::optional<double> candidate, bool alwaysTake) {
        if (!candidate) return;
        if (alwaysTake || (entry ? *candidate < best : *candidate > best)) {
            best = *candidate;
            found = true;
        }
    };
    // The tube must come first: it is taken without comparison, so after a cap it could replace a
    // better candidate. Its own limits already hold, and the caps then have to beat it.
    consider(TubeCandidate(shape, ray, root), true);
    if (shape.cap0) consider(CapCandidate(shape.end0, shape.tubeRadiusSquared, ray, root), false);
    if (shape.cap1) consider(CapCandidate(shape.end1, shape.cap1RadiusSquared, ray, root), false);
    if (!found) return std::nullopt;
    return best;
}

}  // namespace

// An origin inside the shape makes the entry root negative, so only the exit pass can report that
// surface. The exit is also tried when the query refuses the entry, but not for anyHit.
bool IntersectRoundedSegment(const RoundedSegmentShape& shape, RayQueryContext& query,
                             bool anyHit) {
    const WideRay ray{Widen(query.mvOrigin), Widen(query.mvDirection)};
    if (const auto entry = BestCandidate(shape, ray, Root::Entry)) {
        if (AcceptAnalyticHit(query, *entry)) return true;
    }
    if (anyHit) return false;
    if (const auto exit = BestCandidate(shape, ray, Root::Exit)) {
        return AcceptAnalyticHit(query, *exit);
    }
    return false;
}

void FillRoundedSegmentSurface(const RoundedSegmentSurface& segment,
                               const PrimitivePlacement& frame, const float4& point,
                               SurfaceContext* surface) {
    const float4 e = WithW(segment.end1 - segment.end0, 0.0f);
    const float4 local = WithW(TransformPoint(*frame.inverse, WithW(point, 1.0f)), 1.0f);
    const float squaredLength = gml::Dot4(e, e);
    // For an axis from x = 0 to x = 4 and a point at x = 3, s is 12 / 16 = 0.75. If the ends
    // coincide, e is zero and the guard makes this 0 / 1e-12 = 0, which selects the first end.
    float s = gml::Dot4(local - segment.end0, e) / (squaredLength + kProjectionGuard);

    float4 axisPoint;
    float4 texCoord;
    if (!(s >= 0.0f)) {  // also NaN
        s = 0.0f;
        axisPoint = segment.end0;
        texCoord = segment.texCoord0;
    } else if (s > 1.0f) {
        s = 1.0f;
        axisPoint = segment.end1;
        texCoord = segment.texCoord1;
    } else {
        // The same s blends the position and the texture coordinates, and below the explicit
        // normals, so they all describe one place on the axis.
        axisPoint = segment.end0 + (segment.end1 - segment.end0) * s;
        texCoord = segment.texCoord0 + (segment.texCoord1 - segment.texCoord0) * s;
    }
    axisPoint = WithW(axisPoint, 1.0f);
    const float4 radial = WithW(local - axisPoint, 0.0f);

    float4 normal;
    float4 offset;
    if (!segment.hasNormal) {
        // Without explicit normals the direction from the axis to the point is the offset, and
        // frame.normal carries it over to give the surface normal.
        offset = NormalizeOr(radial, kRadialFallback);
        normal = TransformDirection(*frame.normal, offset);
    } else {
        // Explicit normals go the other way: the blend is used as the surface normal as it stands,
        // and inverseNormal takes it back to the segment's frame to give the offset.
        normal = segment.normal0 + (segment.normal1 - segment.normal0) * s;
        offset = NormalizeOr(WithW(TransformDirection(*frame.inverseNormal, normal), 0.0f),
                             kNormalFallback);
    }
    const float4 unitNormal = NormalizeOr(WithW(normal, 0.0f), kNormalFallback);

    // The position is rebuilt from the axis point and the offset instead of copied from the input,
    // so with explicit normals it moves to the side of the tube the normal faces.
    surface->mPosition =
        TransformPoint(*frame.matrix, WithW(axisPoint + offset * segment.tubeRadius, 1.0f));
    surface->mNormal = unitNormal;
    surface->mFaceNormal = unitNormal;
    // The guard keeps the divisor above zero when both ends coincide.
    const float around =
        segment.tubeRadius / std::sqrt(squaredLength + static_cast<float>(kProjectionGuard));
    surface->mBinormal = NormalizeOr(gml::Cross(e, unitNormal) * around, float4{});
    surface->mTangent = TransformDirection(*frame.matrix, e);
    surface->mTexCoord[0] = texCoord;
    surface->mColor = float4(kSegmentSurfaceColor[0], kSegmentSurfaceColor[1],
                             kSegmentSurfaceColor[2], kSegmentSurfaceColor[3]);
}

template <class Record>
float4 RoundedSegmentPrimitive<Record>::getCentroid() const {
    return (this->mvEnd0 + this->mvEnd1) * 0.5f;
}

// One body serves both record types: cap1RadiusSquared() supplies the only radius that differs
// between them.
template <class Record>
bool RoundedSegmentPrimitive<Record>::intersectAnalytic(RayQueryContext& query, bool anyHit) {
    if (!AnalyticPrimitiveSeesRay(this->flags, query.kind())) return false;
    const RoundedSegmentShape shape{this->mvEnd0,           this->mvEnd1,
                                    this->mvAxis,           this->mfLength,
                                    this->mfRadius0Squared, this->cap1RadiusSquared(),
                                    this->mbCap0 != 0,      this->mbCap1 != 0};
    return IntersectRoundedSegment(shape, query, anyHit);
}

template <class Record>
void RoundedSegmentPrimitive<Record>::updateSurfaceContextFromIntersectionPoint(
    const float4& point, SurfaceContext* surface) const {
    const RoundedSegmentSurface segment{this->mvEnd0,      this->mvEnd1,    this->mvTexCoord0,
                                        this->mvTexCoord1, this->mvNormal0, this->mvNormal1,
                                        this->mbHasNormal, this->mfRadius0};
    FillRoundedSegmentSurface(segment, this->placement(), point, surface);
}

// The member templates are defined in this source file and the headers declare these
// instantiations extern, so a new record type needs its own line here to link.
template class RoundedSegmentPrimitive<RoundedConeRecord>;
template class RoundedSegmentPrimitive<RoundedCylinderRecord>;

}  // namespace Quor
