/*
 * Converts planes between coefficients (a, b, c, d), with a·x + b·y + c·z + d = 0, and a point
 * with a normal, intersects them with rays and segments, and builds mirror and environment-map
 * matrices. The intersection tests report a miss through their return value, while the reflected
 * camera throws an error code when no valid frame exists. Many dot products take all four lanes,
 * so points need w = 1 and directions w = 0. No state is kept between calls.
 */
#include "base/math/KivPlanes.h"

#include <cmath>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivErrorCodes.h"

namespace {

// Compared with dot products of vectors that are not normalised, so the effective angle depends on
// their lengths.
constexpr float kParallelDenominator = 1e-12f;
constexpr double kSegmentInPlaneDenominator = 1e-64;
constexpr double kParallelSegmentsDenominator = 1e-25;
constexpr float kUsableAxisCoefficient = 1e-6f;
// The reflected camera's frame vectors must be longer than this (squared) to be normalised,
// and the reciprocal determinant of its frame larger than the second value.
constexpr float kMirrorFrameThreshold = 1e-12f;
constexpr float kMirrorMinReciprocalDeterminant = 1e-20f;
// A quarter turn, as the float that the environment maps were authored with.
constexpr float kQuarterTurn = 1.57079637f;

// Clears w so that a plane's d does not enter lengths and dot products.
gml::Vector4f Direction3(const gml::Vector4f& v) {
    return gml::Vector4f(v.x(), v.y(), v.z(), 0.0f);
}

bool AllFinite(const gml::Vector4f& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()) &&
           std::isfinite(v.w());
}

// The approximate normalisation with a caller's threshold on the squared length.
bool NormalizeAbove(gml::Vector4f& v, float threshold) {
    // The negated test also refuses a NaN length. The result is only approximately of unit length.
    const float s = gml::LengthSquared(v);
    if (!(s >= threshold)) return false;
    v = v * gml::ApproxReciprocalSqrt(s);
    return true;
}

gml::Matrix4f RotationAboutX(float radians) {
    KivLegacyMatrix legacy;
    KivIdentityMatrix(legacy);
    SetMatrixToRotateX(legacy, radians);
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, legacy);
    return m;
}

// Sums in double as (x + z) + (y + w); another order can change the last bits, and with them the
// side a point very near the plane falls on.
double Dot4d(const gml::Vector4f& a, const gml::Vector4f& b) {
    return (static_cast<double>(a.x()) * b.x() + static_cast<double>(a.z()) * b.z()) +
           (static_cast<double>(a.y()) * b.y() + static_cast<double>(a.w()) * b.w());
}

}  // namespace

bool KivPlaneThreePointsToABCD(gml::Vector4f& abcd, const gml::Vector4f& p1,
                               const gml::Vector4f& p2, const gml::Vector4f& p3) {
    const gml::Vector4f n = gml::Cross(Direction3(p2 - p1), Direction3(p3 - p1));
    // The triple product equals n·p1, so d is its negative. For (0, 0, 2), (1, 0, 2) and (0, 1,
    // 2), n is (0, 0, 1) and d is −2, the plane z = 2.
    const float d = -gml::Dot3(p1, gml::Cross(p2, p3));
    const float length = std::sqrt(gml::Dot3(n, n));
    // Collinear or coincident points span no plane; abcd then keeps its old value. Only a length
    // of exactly 0 is refused.
    if (length == 0.0f) return false;
    abcd = gml::Vector4f(n.x() / length, n.y() / length, n.z() / length, d / length);
    return true;
}

void KivPlanePointAndNormalToABCD(gml::Vector4f& abcd, const gml::Vector4f& point,
                                  const gml::Vector4f& normal) {
    const gml::Vector4f n = gml::Normalized(normal);
    // The normal must have w = 0, or its w times the point's would enter d.
    abcd = gml::Vector4f(n.x(), n.y(), n.z(), -gml::Dot4(n, point));
}

bool KivPlaneABCDToPointAndNormal(gml::Vector4f& point, gml::Vector4f& normal,
                                  const gml::Vector4f& abcd) {
    const gml::Vector4f n = Direction3(abcd);
    // Assigned before the length test, so normal is overwritten even when the function returns
    // false.
    normal = gml::Normalized(n);
    if (!(gml::LengthSquared(n) >= gml::kNormaliseThreshold)) return false;
    const float a = abcd.x(), b = abcd.y(), c = abcd.z(), d = abcd.w();
    // The point is where the plane meets the z axis, or else the y or x axis, so that no division
    // is by a tiny coefficient. (0, 0, 2, −6) gives (0, 0, 3).
    if (std::fabs(c) > kUsableAxisCoefficient) {
        point = gml::Point(0.0f, 0.0f, -d / c);
    } else if (std::fabs(b) > kUsableAxisCoefficient) {
        point = gml::Point(0.0f, -d / b, 0.0f);
    } else if (std::fabs(a) > kUsableAxisCoefficient) {
        point = gml::Point(-d / a, 0.0f, 0.0f);
    } else {
        return false;
    }
    return true;
}

// Picks the axis of the largest absolute component, along which the projected outline loses least
// area: (0.2, −0.9, 0.4) gives Y. Ties prefer X, then Y.
int CalculateProjectionDirectionFor2DTriangulationFromPlaneNormal(const gml::Vector4f& n) {
    const float x = std::fabs(n.x()), y = std::fabs(n.y()), z = std::fabs(n.z());
    if (x >= y && x >= z) return kKivProjectAlongX;
    if (y >= x && y >= z) return kKivProjectAlongY;
    return kKivProjectAlongZ;
}

// Forms I − 2·n·nᵀ with translation 2·(point·n)·n. The normal must have unit length, since it is
// not normalised here; its sign does not matter. With point (0, 0, 3) and normal +Z, z = 5 maps to
// −5 + 6 = 1.
void KivCalculateWorldToReflectedWorldMatrix(gml::Matrix4f& out, const gml::Vector4f& point,
                                             const gml::Vector4f& normal) {
    const float twiceOffset = 2.0f * gml::Dot3(point, normal);
    out = gml::Matrix4f::Identity();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            out(r, c) -= 2.0f * normal[r] * normal[c];
        out(c, 3) = twiceOffset * normal[c];
    }
}

void KivComputeReflectedPosition(gml::Vector4f& out, const gml::Vector4f& p,
                                 const gml::Vector4f& plane) {
    const gml::Vector4f n = gml::Normalized(Direction3(plane));
    // Dot4(plane, p) is the signed distance only if (a, b, c) has unit length and p.w is 1. For
    // plane (0, 0, 1, −3) and z = 5 the distance is 2 and the result z = 1.
    out = p - n * (2.0f * gml::Dot4(plane, p));
}

// Places a camera at the mirrored eye, looking along the mirror normal towards the real eye's
// side, with its image plane parallel to the mirror. The original view direction only decides how
// the image axes lie in that plane.
void KivComputeReflectedCameraModelviewMatrixThrow(gml::Matrix4f& out,
                                                   const gml::Matrix4f& modelView,
                                                   const gml::Vector4f& plane) {
    const gml::Matrix4f cameraToWorld = gml::Inverse(modelView);
    const gml::Vector4f eye = cameraToWorld * gml::Point(0.0f, 0.0f, 0.0f);
    const gml::Vector4f view = cameraToWorld * gml::Direction(0.0f, 0.0f, -1.0f);
    gml::Vector4f mirroredEye;
    KivComputeReflectedPosition(mirroredEye, eye, plane);

    // The mirror normal, facing the eye.
    gml::Vector4f n = gml::Normalized(Direction3(plane));
    if (gml::Dot4(plane, eye) < 0.0f) n = -n;

    // A across the view in the mirror plane, B the view direction projected into it.
    gml::Vector4f a = gml::Cross(n, view);
    // Looking straight at the mirror leaves no direction across the view, so the X axis is tried.
    if (gml::LengthSquared(a) < kMirrorFrameThreshold) a = gml::Direction(1.0f, 0.0f, 0.0f);
    gml::Vector4f b = gml::Cross(a, n);
    if (gml::LengthSquared(b) < kMirrorFrameThreshold) {
        // X itself lies along the normal, as with a mirror facing +X seen head-on; Y then gives a
        // usable b.
        a = gml::Direction(0.0f, 1.0f, 0.0f);
        b = gml::Cross(a, n);
    }
    // NaN passes the less-than tests above, so it has to be caught here.
    if (!AllFinite(a) || !AllFinite(b)) throw kKivErrInvalidCamera;
    if (!NormalizeAbove(a, kMirrorFrameThreshold) || !NormalizeAbove(b, kMirrorFrameThreshold)) {
        throw kKivErrInvalidCamera;
    }
    if (gml::Dot4(view, b) < 0.0f) b = -b;

    gml::Vector4f origin = mirroredEye;
    origin.w() = 1.0f;
    const gml::Matrix4f frame = gml::Matrix4f::FromColumns(b, a, -n, origin);
    float reciprocalDeterminant = 0.0f;
    // The frame maps camera to world, and its inverse is the world-to-camera matrix wanted. The
    // reciprocal determinant serves as the validity check.
    out = gml::Inverse(frame, &reciprocalDeterminant);
    // Exact arithmetic would give an infinite reciprocal for a singular frame.
    if (!std::isfinite(reciprocalDeterminant) ||
        !(std::fabs(reciprocalDeterminant) > kMirrorMinReciprocalDeterminant)) {
        throw kKivErrInvalidCamera;
    }
}

void KivCalculateSSEReflectionMatrix(gml::Matrix4f& out, const gml::Matrix4f& view,
                                     const gml::Matrix4f& model) {
    gml::Matrix4f inverseViewRotation = gml::Inverse(view);
    // Reflection vectors are directions, so only the view's orientation counts and the eye's
    // position is dropped.
    inverseViewRotation.col[3] = gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    const gml::Matrix4f inverseModel = gml::Inverse(model);
    out = RotationAboutX(kQuarterTurn) * inverseModel * inverseViewRotation;
}

void KivCalculateSSEReflectionMatrixForEnvironmentMap(gml::Matrix4f& out, const gml::Matrix4f& view,
                                                      KivUpDirection up,
                                                      const gml::Matrix4f* model) {
    // Placed before the model transformation and inverted with it in the call below, this turn
    // adds to the fixed quarter turn there: a Y-up world gets half a turn about X in total, any
    // other a quarter.
    const gml::Matrix4f upright =
        up == kKivYUp ? RotationAboutX(-kQuarterTurn) : gml::Matrix4f::Identity();
    const gml::Matrix4f placement = model != nullptr ? *model * upright : upright;
    KivCalculateSSEReflectionMatrix(out, view, placement);
}

bool KivTestPlaneRayIntersection(const gml::Vector4f& planePoint, const gml::Vector4f& planeNormal,
                                 const gml::Vector4f& origin, const gml::Vector4f& direction,
                                 gml::Vector4f& hit, bool allowBehind, float* t) {
    const float denominator = gml::Dot4(direction, planeNormal);
    if (!(std::fabs(denominator) > kParallelDenominator)) return false;
    // Measured in lengths of direction, which need not be a unit vector: with the plane at z = 3,
    // the origin at 0 and direction (0, 0, 2), along is 1.5.
    const float along = gml::Dot4(planeNormal, planePoint - origin) / denominator;
    if (!std::isfinite(along)) return false;
    // An origin lying on the plane gives 0 and counts as behind.
    if (along <= 0.0f && !allowBehind) return false;
    hit = origin + direction * along;
    if (t != nullptr) *t = along;
    return true;
}

bool KivTestPlaneSegmentIntersection(const gml::Vector4f& planePoint,
                                     const gml::Vector4f& planeNormal, const gml::Vector4f& a,
                                     const gml::Vector4f& b, gml::Vector4f& hit) {
    const gml::Vector4f edge = b - a;
    const float denominator = gml::Dot4(edge, planeNormal);
    float t = -1.0f;
    if (std::fabs(denominator) > kParallelDenominator) {
        const float along = gml::Dot4(planeNormal, planePoint - a) / denominator;
        // A segment that starts on the plane is not a hit, while one that ends on it is. Beyond
        // the end, hit is still written although the function returns false, so use it only after
        // true.
        if (along > 0.0f && std::isfinite(along)) {
            hit = a + edge * along;
            t = along;
        }
    }
    return t >= 0.0f && t <= 1.0f;
}

bool KivCalculateSegmentPlaneIntersectionSSE(gml::Vector4f& hit, const gml::Vector4f& a,
                                             const gml::Vector4f& b, const gml::Vector4f& plane) {
    const double da = Dot4d(plane, a), db = Dot4d(plane, b);
    // Both ends strictly on one side. An end on the plane makes the product 0 and counts as a
    // crossing.
    if (da * db > 0.0) return false;
    double denominator = 0.0;
    for (int i = 0; i < 4; ++i)
        denominator += static_cast<double>(plane[i]) * (static_cast<double>(b[i]) - a[i]);
    if (std::fabs(denominator) < kSegmentInPlaneDenominator) return false;
    const double t = -da / denominator;
    for (int i = 0; i < 4; ++i)
        hit[i] = static_cast<float>(a[i] + t * (static_cast<double>(b[i]) - a[i]));
    return true;
}

// Returns 1 or −1 when both ends lie strictly in front of or behind the plane, otherwise 0. A
// segment within the plane also returns 0 but leaves hit and t untouched, so 0 alone does not show
// that they were set.
int CalculateSegmentPlaneIntersection(float* a, float* b, const float* plane, float* hit,
                                      float& t) {
    double da = plane[3], db = plane[3], denominator = 0.0;
    for (int i = 0; i < 3; ++i) {
        da += static_cast<double>(plane[i]) * a[i];
        db += static_cast<double>(plane[i]) * b[i];
        denominator += static_cast<double>(plane[i]) * (static_cast<double>(b[i]) - a[i]);
    }
    if (da * db > 0.0) return da > 0.0 ? 1 : -1;
    if (std::fabs(denominator) < kSegmentInPlaneDenominator) return 0;
    const double along = -da / denominator;
    for (int i = 0; i < 3; ++i)
        hit[i] = static_cast<float>(a[i] + along * (static_cast<double>(b[i]) - a[i]));
    t = static_cast<float>(along);
    return 0;
}

bool KivTestSegmentSegmentXYIntersection(gml::Vector4f& hit, const gml::Vector4f* s,
                                         const gml::Vector4f* q, gml::Vector4f* offsets) {
    const double s0x = s[0].x(), s0y = s[0].y(), q0x = q[0].x(), q0y = q[0].y();
    const double d1x = static_cast<double>(s[1].x()) - s0x,
                 d1y = static_cast<double>(s[1].y()) - s0y;
    const double d2x = static_cast<double>(q[1].x()) - q0x,
                 d2y = static_cast<double>(q[1].y()) - q0y;
    // Solves s0 + t·d1 = q0 + u·d2 in x and y. For (0, 0)–(4, 0) and (1, −1)–(1, 1), den is −8, t
    // is 0.25 and u is 0.5, so hit is (1, 0, 0). Parallel segments return false even when they
    // overlap.
    const double den = d1y * d2x - d1x * d2y;
    if (std::fabs(den) < kParallelSegmentsDenominator) return false;
    const double t = ((q0x - s0x) * d2y - (q0y - s0y) * d2x) * (-1.0 / den);
    const double u = ((s0x - q0x) * d1y - (s0y - q0y) * d1x) * (1.0 / den);
    // Both ranges include their ends, so segments that merely touch intersect.
    if (!(t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)) return false;
    hit = gml::Point(static_cast<float>(s0x + t * d1x), static_cast<float>(s0y + t * d1y), 0.0f);
    if (offsets != nullptr) {
        offsets[0] = q[0] - hit;
        offsets[1] = q[1] - hit;
    }
    return true;
}
