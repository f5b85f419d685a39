/*
 * Provides quaternion arithmetic, conversions between quaternions, angle-axis pairs, Euler angles
 * and matrices, and spherical interpolation. Components are listed as w, x, y, z in each KivQuat
 * initializer. KivQuatRotateMatrix and KivMatrixToQuat share one matrix layout and undo each other
 * up to the sign of the quaternion, whereas RotationAxisAngle reads the transposed layout, so
 * feeding it a matrix from KivQuatRotateMatrix reverses the axis. Angle units also differ:
 * GetQuatFromAngleAxis takes degrees, the other functions work in radians.
 */
#include "base/math/KivQuaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivVectorFunctions.h"

namespace {

// Half of π/180: degrees to half-angle radians.
constexpr float kHalfDegreesToRadians = 0.008726646f;
// Below this sine of the half angle the rotation has no usable axis.
constexpr float kNoAxisSine = 0.0001f;
// EulerFromQuat's pole test, as a fraction of the squared norm.
constexpr float kPoleFraction = 0.499f;
// Above this cosine two quaternions are blended linearly.
constexpr float kLinearBlendCosine = 0.9995f;
// Below this sine of the arc the spherical weights are replaced by linear ones.
constexpr double kSmallArcSine = 0.001;

// Rounding can push a cosine slightly past 1, for which acos would return NaN; the clamp makes the
// angle 0 instead.
double ClampedAcos(double c) {
    return std::acos(std::clamp(c, -1.0, 1.0));
}

double ClampedAsin(double s) {
    return std::asin(std::clamp(s, -1.0, 1.0));
}

KivQuat Normalized(KivQuat q) {
    KivNormalizeQuat(q);
    return q;
}

// The axis has unit length, or is zero when there is no rotation; the angle is in radians from 0
// to π.
struct AxisAngle {
    float axis[3];
    float angle;
};

// The axis and angle of a rotation matrix in the row-vector layout. Its antisymmetric part is
// 2·sin θ·[n]ₓ and its trace 1 + 2·cos θ, so θ = atan2(sin θ, cos θ) stays accurate near a
// half turn, where acos is not. The antisymmetric part vanishes at a half turn, so beyond a
// quarter turn the axis comes from the symmetric part instead, (m + mᵀ)/2 − cos θ·I =
// (1 − cos θ)·n·nᵀ, with the sign taken from the antisymmetric part where it has one.
AxisAngle RotationAxisAngle(const KivLegacyMatrix& m) {
    const double c =
        std::clamp((static_cast<double>(m[0][0]) + m[1][1] + m[2][2] - 1.0) * 0.5, -1.0, 1.0);
    const double v[3] = {static_cast<double>(m[1][2]) - m[2][1],
                         static_cast<double>(m[2][0]) - m[0][2],
                         static_cast<double>(m[0][1]) - m[1][0]};
    const double vLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double n[3] = {0.0, 0.0, 0.0};
    if (c < 0.0) {
        double b[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                b[i][j] = 0.5 * (static_cast<double>(m[i][j]) + m[j][i]) - (i == j ? c : 0.0);
        // The divisor n[i] comes from the largest diagonal element. For a rotation it is at least
        // 1/√3, so the division below cannot blow up.
        int i = 0;
        for (int k = 1; k < 3; ++k)
            if (b[k][k] > b[i][i]) i = k;
        const double oneMinusC = 1.0 - c;
        n[i] = std::sqrt(std::max(b[i][i], 0.0) / oneMinusC);
        for (int j = 0; j < 3; ++j)
            if (j != i) n[j] = b[i][j] / (oneMinusC * n[i]);
        // The root made n[i] positive, which may be the opposite axis. At an exact half turn v is
        // zero and either sign describes the same rotation: diag(−1, −1, 1) gives c = −1, axis (0,
        // 0, 1) and angle π.
        if (n[0] * v[0] + n[1] * v[1] + n[2] * v[2] < 0.0)
            for (double& k : n)
                k = -k;
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& k : n)
            k /= length;
    } else if (vLength > 0.0) {
        for (int k = 0; k < 3; ++k)
            n[k] = v[k] / vLength;
    }
    AxisAngle r;
    for (int k = 0; k < 3; ++k)
        r.axis[k] = static_cast<float>(n[k]);
    r.angle = static_cast<float>(std::atan2(0.5 * vLength, c));
    return r;
}

}  // namespace

bool KivCheckQuat(const KivQuat& q) {
    // Summed in float like the norm in KivNormalizeQuat, so components whose squares overflow or
    // vanish in float are refused here as well. Unit length is not tested.
    const float sum = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    const double norm = std::sqrt(static_cast<double>(sum));
    return std::isfinite(norm) && norm != 0.0;
}

// The norm must be non-zero: a zero quaternion becomes NaN in every component. KivCheckQuat tells
// beforehand.
void KivNormalizeQuat(KivQuat& q) {
    const float norm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    q.w /= norm;
    q.x /= norm;
    q.y /= norm;
    q.z /= norm;
}

void KivAddQuat(const KivQuat& a, const KivQuat& b, KivQuat& out) {
    out = KivQuat{a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}

void KivScalarMultQuat(const KivQuat& q, float s, KivQuat& out) {
    out = KivQuat{q.w * s, q.x * s, q.y * s, q.z * s};
}

float KivDotQuat(const KivQuat& a, const KivQuat& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

// The Hamilton product a·b, which depends on the order: x times y gives +z, y times x gives −z.
// The result is complete before it is assigned, so out may be a or b.
void KivMultiplyQuat(const KivQuat& a, const KivQuat& b, KivQuat& out) {
    out = KivQuat{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                  a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x};
}

void KivInvertQuat(const KivQuat& q, KivQuat& out) {
    const float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    // Written this way round so that NaN is caught along with zero; out then keeps its old value.
    if (!(n > 0.0f)) return;
    out = KivQuat{q.w / n, -q.x / n, -q.y / n, -q.z / n};
}

void GetQuatFromAngleAxis(const KivAngleAxis& r, KivQuat& q) {
    // A turn of 90 degrees gives h = π/4 and c = s = 0.7071. The axis must have unit length for q
    // to have it.
    const double h = r.angle * kHalfDegreesToRadians;
    const float c = static_cast<float>(std::cos(h));
    const float s = static_cast<float>(std::sin(h));
    q = KivQuat{c, r.x * s, r.y * s, r.z * s};
}

void KivAngleAxisFromQuat(const KivQuat& q, float* angle, float (&axis)[3]) {
    // q must be normalized. A negative w gives an angle above π, up to 2π, because q is not
    // flipped to its shorter equivalent.
    const float a = static_cast<float>(2.0 * ClampedAcos(q.w));
    const float s = static_cast<float>(std::sin(a * 0.5));
    *angle = a;
    // Dividing by so small a sine would magnify rounding noise into an arbitrary direction. The
    // angle has already been stored and may be near 2π here.
    if (std::fabs(s) < kNoAxisSine) {
        KivVectorAssign(axis, 0.0f, 0.0f, 0.0f);
        return;
    }
    KivVectorAssign(axis, q.x / s, q.y / s, q.z / s);
    KivNormalize(axis);
}

void QuatFromEuler(const float (&e)[3], KivQuat& q) {
    const double attitude = e[0] * 0.5, heading = e[1] * 0.5, bank = e[2] * 0.5;
    const float ca = static_cast<float>(std::cos(attitude)),
                sa = static_cast<float>(std::sin(attitude));
    const float ch = static_cast<float>(std::cos(heading)),
                sh = static_cast<float>(std::sin(heading));
    const float cb = static_cast<float>(std::cos(bank)), sb = static_cast<float>(std::sin(bank));
    // Equals the product of a turn by e[1] about y, one by e[0] about z and one by e[2] about x,
    // in that order. Note that e[0] belongs to z and e[2] to x; EulerFromQuat uses the same
    // assignment.
    q = KivQuat{ch * ca * cb - sh * sa * sb, sh * sa * cb + ch * ca * sb,
                sh * ca * cb + ch * sa * sb, ch * sa * cb - sh * ca * sb};
}

void EulerFromQuat(const KivQuat& q, float (&e)[3]) {
    const double sqw = q.w * q.w, sqx = q.x * q.x, sqy = q.y * q.y, sqz = q.z * q.z;
    const double test = q.w * q.z + q.x * q.y;
    const double n = sqx + sqy + sqz + sqw;
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    constexpr double halfPi = std::numbers::pi / 2.0;
    double heading, attitude, bank;
    // test/n is half the sine of the attitude, so this branch starts at a sine of 0.998, about
    // 86.4 degrees, and snaps to 90. There heading and bank turn about the same axis, so the
    // heading takes the whole turn and bank is set to 0. Comparing with n lets q have a length
    // other than 1.
    if (test > static_cast<double>(kPoleFraction) * n) {
        heading = 2.0 * std::atan2(x, w);
        attitude = halfPi;
        bank = 0.0;
    } else if (test < -static_cast<double>(kPoleFraction) * n) {
        heading = -2.0 * std::atan2(x, w);
        attitude = -halfPi;
        bank = 0.0;
    } else {
        heading = std::atan2(2.0 * w * y - 2.0 * x * z, sqx - sqy - sqz + sqw);
        attitude = ClampedAsin(2.0 * test / n);
        bank = std::atan2(2.0 * x * w - 2.0 * y * z, -sqx + sqy - sqz + sqw);
    }
    e[0] = static_cast<float>(attitude);
    e[1] = static_cast<float>(heading);
    e[2] = static_cast<float>(bank);
}

void EulerAngleToAxisAngle(const float (&e)[3], float (&axis)[3], float& angle) {
    // Gives the same result as RotationAxisAngle would for the identity, without building the
    // matrix.
    if (e[0] == 0.0f && e[1] == 0.0f && e[2] == 0.0f) {
        KivVectorAssign(axis, 0.0f, 0.0f, 0.0f);
        angle = 0.0f;
        return;
    }
    KivLegacyMatrix m;
    EulerRotationMatrix(e, m);
    const AxisAngle r = RotationAxisAngle(m);
    KivVectorAssign(axis, r.axis);
    angle = r.angle;
}

void SphericalLinearInterpolate(float t, const KivQuat& a, const KivQuat& b, KivQuat& out) {
    const KivQuat from = Normalized(a);
    KivQuat to = Normalized(b);
    float d = KivDotQuat(from, to);
    // q and −q are the same rotation, so flipping one end selects the shorter way round.
    if (d < 0.0f) {
        KivScalarMultQuat(to, -1.0f, to);
        d = -d;
    }
    double wa, wb;
    // Within about 1.8 degrees of arc the sines are nearly proportional to their angles, and
    // linear weights avoid dividing by a small sine.
    if (d > kLinearBlendCosine) {
        wa = 1.0 - t;
        wb = t;
    } else {
        const double theta = ClampedAcos(d);
        const double s = std::sin(theta);
        if (s > kSmallArcSine) {
            // With the quaternions 90 degrees apart and t = 0.5 both weights are sin 45° = 0.7071.
            wa = std::sin((1.0 - t) * theta) / s;
            wb = std::sin(t * theta) / s;
        } else {
            wa = 1.0 - t;
            wb = t;
        }
    }
    KivQuat blend{
        static_cast<float>(wa * from.w + wb * to.w), static_cast<float>(wa * from.x + wb * to.x),
        static_cast<float>(wa * from.y + wb * to.y), static_cast<float>(wa * from.z + wb * to.z)};
    // Linear weights cut across the arc and shorten the result, so the length is restored. out is
    // written last and may be a or b.
    KivNormalizeQuat(blend);
    out = blend;
}

void KivQuatRotateMatrix(const KivQuat& q, KivLegacyMatrix& m) {
    const KivQuat n = Normalized(q);
    const float w = n.w, x = n.x, y = n.y, z = n.z;
    KivIdentityMatrix(m);
    // A quarter turn about z has w = z = 0.7071, so m[0][1] = −1 and m[1][0] = 1: a column vector
    // along x turns to +y, a row vector to −y.
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y - w * z);
    m[0][2] = 2.0f * (x * z + w * y);
    m[1][0] = 2.0f * (x * y + w * z);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z - w * x);
    m[2][0] = 2.0f * (x * z - w * y);
    m[2][1] = 2.0f * (y * z + w * x);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void KivMatrixToQuat(const KivLegacyMatrix& m, KivQuat& q) {
    const float tr = m[0][0] + m[1][1] + m[2][2];
    KivQuat r;
    // With m[3][3] = 1, s is twice the component computed first. A trace of at least 0 keeps s at
    // 1 or more here; for a rotation, the largest-diagonal branch has s above 1 too, so neither
    // divides by a small number.
    if (tr >= 0.0f) {
        const double s = std::sqrt(static_cast<double>(tr) + m[3][3]);
        const double f = 0.5 / s;
        r = KivQuat{static_cast<float>(s * 0.5), static_cast<float>((m[2][1] - m[1][2]) * f),
                    static_cast<float>((m[0][2] - m[2][0]) * f),
                    static_cast<float>((m[1][0] - m[0][1]) * f)};
    } else {
        // Start from the largest diagonal element: its component is the largest of x, y, z.
        int h = m[1][1] > m[0][0] ? 1 : 0;
        if (m[2][2] > m[h][h]) h = 2;
        const int i = h, j = (h + 1) % 3, k = (h + 2) % 3;
        // A half turn about x, diag(1, −1, −1), has trace −1 and i = 0: s = √(1 + 2 + 1) = 2, so x
        // = 1 and the rest are 0.
        const double s = std::sqrt(static_cast<double>(m[i][i]) -
                                   (static_cast<double>(m[j][j]) + m[k][k]) + m[3][3]);
        const double f = 0.5 / s;
        float v[3];
        v[i] = static_cast<float>(s * 0.5);
        v[j] = static_cast<float>((static_cast<double>(m[i][j]) + m[j][i]) * f);
        v[k] = static_cast<float>((static_cast<double>(m[k][i]) + m[i][k]) * f);
        r = KivQuat{static_cast<float>((static_cast<double>(m[k][j]) - m[j][k]) * f), v[0], v[1],
                    v[2]};
    }
    if (m[3][3] != 1.0f) KivScalarMultQuat(r, static_cast<float>(1.0 / std::sqrt(m[3][3])), r);
    q = r;
}
