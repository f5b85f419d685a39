/*
 * Implements the float[3] helpers on a few private routines for squared length, cross product and
 * approximate normalisation, which the public variants wrap for arrays, raw pointers and
 * positions. Nothing is kept between calls; results go straight to the caller's arrays. The
 * orthogonal pair builds on the cross product and the approximate normalisation, while camera
 * vectors come from a matrix formed out of the position. The variants differ mainly in precision
 * and in how they treat a zero vector, so they are not interchangeable.
 */
#include "base/math/KivVectorFunctions.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/math/KivSSEMatrix.h"

namespace {

// The fast inverse square root's magic number, a little below the commonly published one.
constexpr int32_t kInvSqrtMagic = 0x5F3759D5;
// Below this in every component a tangent or binormal counts as missing.
constexpr double kMissingBasisTolerance = 1e-16;

float SquaredLength(const float* v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// All three components are computed before the first write, so out may be a or b.
void Cross(const float* a, const float* b, float* out) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void NormalizeApprox(float* v) {
    const float s = SquaredLength(v);
    // The estimate for s = 1 is about 0.9983, so without this exit a unit vector would shrink a
    // little on every call.
    if (s == 1.0f || s == 0.0f) return;
    const float r = KivInvSqrt(s);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
}

// A NaN component fails its comparison, so such a vector does not count as missing.
bool AllBelow(const float* v, double tolerance) {
    return std::fabs(static_cast<double>(v[0])) <= tolerance &&
           std::fabs(static_cast<double>(v[1])) <= tolerance &&
           std::fabs(static_cast<double>(v[2])) <= tolerance;
}

gml::Matrix4f CameraMatrix(const KivPosition& camera) {
    float legacy[4][4];
    KivPositionToMatrix(&camera, legacy);
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, legacy);
    return m;
}

}  // namespace

bool KivVectorsEqual(const float (&a)[3], const float (&b)[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

bool KivPointsEqual(const float (&a)[2], const float (&b)[2]) {
    return a[0] == b[0] && a[1] == b[1];
}

float KivDotProduct(const float (&a)[3], const float (&b)[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float KivVectorDotProduct(const float (&a)[3], const float (&b)[3]) {
    return KivDotProduct(a, b);
}

void KivVectorCrossProduct(const float (&a)[3], const float (&b)[3], float (&out)[3]) {
    Cross(a, b, out);
}

// Only x, y and z of out are written; its rotation angles keep their values.
void KivPositionCrossProduct(const KivPosition* a, const KivPosition* b, KivPosition* out) {
    const float av[3] = {a->x, a->y, a->z};
    const float bv[3] = {b->x, b->y, b->z};
    float r[3];
    Cross(av, bv, r);
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
}

float KivVectorLength(const float (&v)[3]) {
    return std::sqrt(SquaredLength(v));
}

float KivVectorLengthFV(const float* v) {
    return std::sqrt(SquaredLength(v));
}

float KivVectorMagnitude(const float (&v)[3]) {
    return std::sqrt(SquaredLength(v));
}

float KivInvSqrt(float x) {
    const int32_t i = std::bit_cast<int32_t>(x);
    // Shifting the bits right halves the exponent and the subtraction negates it, which gives a
    // first guess at x to the power −1/2. The argument must be positive. For x = 4 the guess is
    // about 0.4831, and the Newton step below brings it to about 0.4992, against an exact 0.5.
    const float y = std::bit_cast<float>(kInvSqrtMagic - (i >> 1));
    return y * (1.5f - 0.5f * x * y * y);
}

void KivNormalize(float (&v)[3]) {
    NormalizeApprox(v);
}

void KivNormalizeApprox(float (&v)[3]) {
    NormalizeApprox(v);
}

void KivNormalizeFV(float* v) {
    const float s = SquaredLength(v);
    if (s == 1.0f) return;
    const float length = std::sqrt(s);
    // Very short vectors land here as well: (1e-30, 0, 0) has a squared length that underflows to
    // 0 in float, so it becomes (0, 0, 1) and loses its direction.
    if (length == 0.0f) {
        v[0] = 0.0f;
        v[1] = 0.0f;
        v[2] = 1.0f;
        return;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

void KivNormalizePosition(KivPosition* p) {
    float v[3] = {p->x, p->y, p->z};
    KivNormalizeFV(v);
    p->x = v[0];
    p->y = v[1];
    p->z = v[2];
}

void KivVectorNormalize(float* v) {
    const float s = SquaredLength(v);
    // Written as a negation so that a NaN squared length also returns and leaves v as it was.
    if (!(s > 0.0f)) return;
    const double r = 1.0 / std::sqrt(static_cast<double>(s));
    for (int i = 0; i < 3; ++i)
        v[i] = static_cast<float>(v[i] * r);
}

void KivVectorScale(const float (&v)[3], float length, float (&out)[3]) {
    const float current = KivVectorLength(v);
    // The caller must have given out a value beforehand if v can be zero. Otherwise (3, 4, 0) with
    // length 10 has current 5 and f = 2, giving (6, 8, 0); a negative length reverses the
    // direction.
    if (current == 0.0f) return;
    const float f = length / current;
    const float x = v[0] * f, y = v[1] * f, z = v[2] * f;
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void KivVectorLinearCombine(const float (&a)[3], const float (&b)[3], float (&out)[3], float sa,
                            float sb) {
    for (int i = 0; i < 3; ++i)
        out[i] = sa * a[i] + sb * b[i];
}

void KivVectorMultiply(float* out, float s, const float* in) {
    for (int i = 0; i < 3; ++i)
        out[i] = s * in[i];
}

void KivVectorDiff(const float (&a)[3], const float (&b)[3], float (&out)[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

void KivInvertVector(float (&v)[3]) {
    for (float& c : v)
        c = -c;
}

void KivVectorAssign(float* out, const float* in) {
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
}

void KivVectorAssign(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void LinearInterpolateVector(float t, const float (&a)[3], const float (&b)[3], float (&out)[3]) {
    const double td = t;
    // Weighting both ends, rather than adding t·(b − a) to a, returns finite a exactly at t = 0
    // and finite b exactly at t = 1. t is not clamped, so values outside 0 to 1 extrapolate.
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(td * b[i] + (1.0 - td) * a[i]);
}

gml::Vector4f KivVectorToKivfloat4(const float (&v)[3]) {
    return gml::Vector4f(v[0], v[1], v[2], 0.0f);
}

gml::Vector3f KivVectorToKivfloat3(const float (&v)[3]) {
    return gml::Vector3f(v[0], v[1], v[2]);
}

gml::Vector<3, double, gml::Plain> KivVectorToKivdouble3(const float (&v)[3]) {
    return gml::Vector<3, double, gml::Plain>(v[0], v[1], v[2]);
}

gml::Vector2f KivPointToKivfloat2(const float (&p)[2]) {
    return gml::Vector2f(p[0], p[1]);
}

void KivVectorGetOrthogonals(const float (&v)[3], float (&o1)[3], float (&o2)[3]) {
    // Copied first because o1 or o2 may be the same array as v.
    const float x = v[0], y = v[1], z = v[2];
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        KivVectorAssign(o1, 1.0f, 0.0f, 0.0f);
        KivVectorAssign(o2, 0.0f, 1.0f, 0.0f);
        return;
    }
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    // The largest component is the divisor, so o1·v = 0 without cancellation trouble.
    float u[3];
    // For a finite non-zero v the largest component is not zero, so the division is defined. In
    // this branch u·v = (y + z) − y − z = 0; the other two do the same for y and z. For v = (0, 0,
    // 1) the last branch gives u = (−1, −1, 0), normalised to about (−0.707, −0.707, 0), and the
    // cross product then gives about (−0.707, 0.707, 0).
    if (ax >= ay && ax >= az) {
        KivVectorAssign(u, (y + z) / x, -1.0f, -1.0f);
    } else if (ay >= ax && ay >= az) {
        KivVectorAssign(u, -1.0f, (x + z) / y, -1.0f);
    } else {
        KivVectorAssign(u, -1.0f, -1.0f, (x + y) / z);
    }
    NormalizeApprox(u);
    const float vv[3] = {x, y, z};
    float w[3];
    Cross(u, vv, w);
    // The cross product's length grows with that of v, which need not be a unit vector, so w needs
    // its own normalisation.
    NormalizeApprox(w);
    KivVectorAssign(o1, u);
    KivVectorAssign(o2, w);
}

bool KivComputeTangentBasisForTriangle(const float (&xs)[3], const float (&ys)[3],
                                       const float (&zs)[3], const float (&us)[3],
                                       const float (&vs)[3], float* tangent, float* binormal) {
    const float dU1 = us[0] - us[1], dV1 = vs[0] - vs[1];
    const float dU2 = us[0] - us[2], dV2 = vs[0] - vs[2];
    // Each coordinate solves dP1 = dU1·T + dV1·B and dP2 = dU2·T + dV2·B by Cramer's rule, with
    // det shared by all three. Taking vertex 0 minus the others flips the sign on both sides, so
    // it cancels. For positions (0,0), (1,0), (0,1) in the plane z = 0 with UVs (0,0), (2,0),
    // (0,1), det is 2, the tangent (0.5, 0, 0) and the binormal (0, 1, 0).
    const float det = dU1 * dV2 - dV1 * dU2;
    const float* coordinates[3] = {xs, ys, zs};
    for (int k = 0; k < 3; ++k) {
        const float* p = coordinates[k];
        const float dP1 = p[0] - p[1], dP2 = p[0] - p[2];
        if (det == 0.0f) {
            tangent[k] = 0.0f;
            binormal[k] = 0.0f;
        } else {
            tangent[k] = (dP1 * dV2 - dP2 * dV1) / det;
            binormal[k] = (dU1 * dP2 - dU2 * dP1) / det;
        }
    }
    // The zeros stored for det = 0 are replaced here, as are those of a triangle whose positions
    // coincide. Each vector is tested separately, so one may be a default while the other is
    // computed.
    if (AllBelow(tangent, kMissingBasisTolerance)) KivVectorAssign(tangent, 1.0f, 0.0f, 0.0f);
    if (AllBelow(binormal, kMissingBasisTolerance)) KivVectorAssign(binormal, 0.0f, 1.0f, 0.0f);
    return true;
}

void KivComputeCameraBasisVectors(const KivPosition& camera, gml::Vector4f& direction,
                                  gml::Vector4f& up) {
    const gml::Matrix4f m = CameraMatrix(camera);
    // The vector stands on the right of the matrix and has w = 0, so the camera's translation
    // drops out and only its rotation acts.
    direction = m * gml::Direction(0.0f, 0.0f, -1.0f);
    up = m * gml::Direction(0.0f, 1.0f, 0.0f);
}

void KivGetCameraDirection(const KivPosition& camera, gml::Vector4f& direction) {
    direction = CameraMatrix(camera) * gml::Direction(0.0f, 0.0f, -1.0f);
}

void KivGetCameraUpVector(const KivPosition& camera, gml::Vector4f& up) {
    up = CameraMatrix(camera) * gml::Direction(0.0f, 1.0f, 0.0f);
}

void KivGetVectorsFromBoundingBox(const KivBoundingBox& box, float (*starts)[3], float (*ends)[3]) {
    // A corner is a choice of maximum (true) or minimum (false) on x, y and z.
    struct Corner {
        bool x, y, z;
    };
    // The four starting corners differ from one another on two axes, so no edge joins two of them
    // and their three edges each make twelve without a repeat. The two corners of a row differ on
    // exactly one axis; the first row runs from xMax to xMin at yMax, zMax. Callers that pair
    // starts and ends by index rely on both being filled from the same row.
    constexpr Corner kEdges[kKivBoxEdgeCount][2] = {
        {{true, true, true}, {false, true, true}},
        {{true, true, true}, {true, false, true}},
        {{true, true, true}, {true, true, false}},
        {{false, true, false}, {true, true, false}},
        {{false, true, false}, {false, false, false}},
        {{false, true, false}, {false, true, true}},
        {{true, false, false}, {false, false, false}},
        {{true, false, false}, {true, true, false}},
        {{true, false, false}, {true, false, true}},
        {{false, false, true}, {true, false, true}},
        {{false, false, true}, {false, true, true}},
        {{false, false, true}, {false, false, false}},
    };
    const auto place = [&box](const Corner& c, float* out) {
        KivVectorAssign(out, c.x ? box.xMax : box.xMin, c.y ? box.yMax : box.yMin,
                        c.z ? box.zMax : box.zMin);
    };
    for (int e = 0; e < kKivBoxEdgeCount; ++e) {
        place(kEdges[e][0], starts[e]);
        place(kEdges[e][1], ends[e]);
    }
}
