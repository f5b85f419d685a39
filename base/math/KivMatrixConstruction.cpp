/*
 * Builds rotation, camera and position matrices for column vectors and takes such matrices apart
 * again. Conversions to and from positions detour through a 4×4 legacy array, so the engine's
 * angle convention stays with the legacy position functions. Euler angles pass from the axis-code
 * lookup to a quaternion, which is normalised and then expanded into a matrix. Several builders
 * store the identity in out before testing their input, so an early return leaves a usable matrix.
 */
#include "base/math/KivMatrixConstruction.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "base/math/KivLegacyPosition.h"
#include "base/math/KivPolarDecomposition.h"
#include "base/math/KivSSEMatrix.h"

namespace {

// π/180 rounded to float and widened: the rotation builders multiply in double with it.
constexpr double kDegreesToRadiansWide = 0.01745329238474369;
// Column and view lengths below this (squared) count as zero.
constexpr float kTinySquaredLength = 1e-16f;
// The frame inverse of the rotation about a line needs |1/det| above this.
constexpr float kMinReciprocalDeterminant = 1e-16f;
// The axis after each axis, with a fourth entry because the lookups below reach index 3. First
// axis 0 gives the order 0, 1, 2 with parity 0 and 0, 2, 1 with parity 1; first axis 2 with parity
// 0 reads entries 2 and 3 and gives 2, 0, 1.
constexpr int kNextAxis[4] = {1, 2, 0, 1};

bool Normalisable(const gml::Vector4f& v) {
    return gml::LengthSquared(v) >= gml::kNormaliseThreshold;
}

float CosF(float a) {
    return static_cast<float>(std::cos(static_cast<double>(a)));
}
float SinF(float a) {
    return static_cast<float>(std::sin(static_cast<double>(a)));
}

// The frame inverse as the caller checks it: a singular frame makes the reciprocal
// determinant not finite, a huge determinant makes it tiny.
bool InvertFrame(const gml::Matrix4f& frame, gml::Matrix4f& inverse) {
    float reciprocal = 0.0f;
    inverse = gml::Inverse(frame, &reciprocal);
    return std::isfinite(reciprocal) && std::fabs(reciprocal) > kMinReciprocalDeterminant;
}

// Writes the sine (±1) and cosine (0) of the quarter turn directly, so the entries are exact. Sign
// +1 takes +Y to +Z and +Z to −Y.
gml::Matrix4f RotationAboutXByQuarterTurn(float sign) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[1] = gml::Direction(0.0f, 0.0f, sign);
    m.col[2] = gml::Direction(0.0f, -sign, 0.0f);
    return m;
}

// The result points into the shared table and is not the caller's to free; a null or unknown code
// gives null.
const Tuple* FindAxisCode(const char* axes) {
    if (axes == nullptr) return nullptr;
    const KivEulerAxisTable& table = Axis2Tuple();
    const auto it = table.find(std::string_view(axes));
    return it == table.end() ? nullptr : &it->second;
}

// Unit quaternion (x, y, z, w) to the rotation matrix it stands for.
gml::Matrix4f RotationOfUnitQuaternion(float x, float y, float z, float w) {
    // The input must have length 1, or the columns come out scaled and skewed. For (0, 0, 0.7071,
    // 0.7071), a quarter turn about Z, column 0 becomes (0, 1, 0).
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[0] =
        gml::Direction(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w);
    m.col[1] =
        gml::Direction(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w);
    m.col[2] =
        gml::Direction(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y);
    return m;
}

}  // namespace

void KivMakeSSEMatrixRotationAroundAxis(gml::Matrix4f& out, float degrees,
                                        const gml::Vector4f& axis) {
    out = gml::Matrix4f::Identity();
    if (axis.w() != 0.0f || !Normalisable(axis)) return;
    const gml::Vector4f n = gml::Normalized(axis);
    const double angle = static_cast<double>(degrees) * kDegreesToRadiansWide;
    const double s = std::sin(angle), c = std::cos(angle), t = 1.0 - c;
    const double x = n.x(), y = n.y(), z = n.z();
    const auto f = [](double v) { return static_cast<float>(v); };
    // The axis-angle formula, column by column. With the Z axis and 90 degrees, s and t are about
    // 1 and c about 0, so column 0 is (0, 1, 0): +X turns to +Y.
    out.col[0] = gml::Direction(f(x * x * t + c), f(x * y * t + z * s), f(x * z * t - y * s));
    out.col[1] = gml::Direction(f(x * y * t - z * s), f(y * y * t + c), f(y * z * t + x * s));
    out.col[2] = gml::Direction(f(x * z * t + y * s), f(y * z * t - x * s), f(z * z * t + c));
}

bool KivMakeSSEMatrixRotationAroundLine(gml::Matrix4f& out, float degrees,
                                        const gml::Vector4f& point,
                                        const gml::Vector4f& direction) {
    out = gml::Matrix4f::Identity();
    if (!Normalisable(direction)) return false;
    const gml::Vector4f n = gml::NormalizedOrTiny(direction);
    gml::Vector4f u, v;
    KivSSEVectorGetOrthogonals(n, u, v);
    // With a left-handed frame the turn about its z axis would run backwards in the world.
    if (gml::Dot3(gml::Cross(n, u), v) < 0.0f) v = -v;  // (u, v, n) right-handed

    // F maps the line's frame (z along the line, origin on it) to the world.
    gml::Matrix4f frame =
        gml::Matrix4f::FromColumns(u, v, n, gml::Point(point.x(), point.y(), point.z()));
    gml::Matrix4f frameInverse;
    if (!InvertFrame(frame, frameInverse)) return false;
    // Replaces frame by the inverse of its inverse, so the two outer factors of the product match
    // each other, and checks the inverse by the same determinant test.
    if (!InvertFrame(frameInverse, frame)) return false;

    gml::Matrix4f aboutZ;
    KivMakeSSEMatrixRotationAroundAxis(aboutZ, degrees, gml::Direction(0.0f, 0.0f, 1.0f));
    // Applied from right to left: into the line's frame, the turn about its z axis, and back to
    // the world.
    KivSSEMatrixMultiply(&out, &frame, &aboutZ, &frameInverse, nullptr);
    return true;
}

void KivMakeSSEMatrixTransformationFromZUp(gml::Matrix4f& out, KivUpDirection up) {
    out = up == kKivYUp ? RotationAboutXByQuarterTurn(-1.0f) : gml::Matrix4f::Identity();
}

void KivMakeSSEMatrixTransformationFromYUp(gml::Matrix4f& out, KivUpDirection up) {
    out = up == kKivZUp ? RotationAboutXByQuarterTurn(1.0f) : gml::Matrix4f::Identity();
}

void KivPositionToSSEMatrix(gml::Matrix4f& out, const KivPosition& pos) {
    float legacy[4][4];
    KivPositionToMatrix(&pos, legacy);
    KivConvertLegacyKivMatrixToSSEMatrix(out, legacy);
}

// Normalises a copy, column by column, because KivMatrixToPosition expects a matrix without scale.
// Only lengths are removed: skew or mirroring in m is passed on as it is.
void KivSSEMatrixToPosition(KivPosition& out, const gml::Matrix4f& m) {
    gml::Matrix4f unscaled = m;
    for (int c = 0; c < 3; ++c) {
        gml::Vector4f& column = unscaled.col[c];
        const float s = gml::LengthSquared(column);
        if (s >= kTinySquaredLength) {
            column = column * (1.0f / std::sqrt(s));
        } else {
            // A collapsed column has no direction left, so its own unit axis stands in and nothing
            // is divided by zero.
            column = gml::Vector4f{};
            column[c] = 1.0f;
        }
    }
    float legacy[4][4];
    KivConvertSSEMatrixToLegacyKivMatrix(legacy, unscaled);
    KivMatrixToPosition(legacy, &out);
}

void KivDecomposeSSETransformationMatrixSSE(const gml::Matrix4f& m, const gml::Vector4f& pivot,
                                            gml::Vector4f& translation, gml::Vector4f& rotation,
                                            gml::Vector4f& scale) {
    float legacy[4][4];
    KivConvertSSEMatrixToLegacyKivMatrix(legacy, m);
    KivDecomposeTransformationMatrixSSE(legacy, pivot, translation, rotation, scale);
}

void KivDecomposeTransformationMatrixSSE(const float (&m)[4][4], const gml::Vector4f& pivot,
                                         gml::Vector4f& translation, gml::Vector4f& rotation,
                                         gml::Vector4f& scale) {
    // Zero angles make the pivot a pure translation.
    const KivPosition pivotPosition{pivot.x(), pivot.y(), pivot.z(), 0.0f, 0.0f, 0.0f};
    float remainder[4][4], rotationMatrix[4][4];
    KivPosition scaleFactors{};
    KivDecomposeTransformationMatrix(m, pivotPosition, remainder, rotationMatrix, scaleFactors);
    KivPosition moved, turned;
    KivMatrixToPosition(remainder, &moved);
    KivMatrixToPosition(rotationMatrix, &turned);
    // Only the translation of the remainder and only the angles of the rotation matrix are used;
    // their other halves are dropped.
    translation = gml::Direction(moved.x, moved.y, moved.z);
    rotation = gml::Direction(turned.rotX, turned.rotY, turned.rotZ);
    scale = gml::Direction(scaleFactors.x, scaleFactors.y, scaleFactors.z);
}

void KivPositionTargetAndUpVectorToSSEMatrix(gml::Matrix4f& out, const gml::Vector4f& position,
                                             const gml::Vector4f& target, const gml::Vector4f& up) {
    out = gml::Matrix4f::Identity();
    const gml::Vector4f forward = target - position;
    // The negated comparisons send NaN lengths to the identity as well.
    if (!(gml::LengthSquared(forward) >= kTinySquaredLength) ||
        !(gml::LengthSquared(up) >= kTinySquaredLength)) {
        return;
    }
    // From (0, 0, 5) to the origin with up +Y, forward is (0, 0, −5), right (5, 0, 0) and trueUp
    // (0, 25, 0). Crossing twice makes the up column perpendicular to the view even if up was not.
    // Position becomes column 3 unchanged, so its w must be 1.
    const gml::Vector4f right = gml::Cross(forward, up);
    const gml::Vector4f trueUp = gml::Cross(right, forward);
    const gml::Vector4f backward = -forward;
    // The length of right shrinks with the sine of the angle between view and up, so this test
    // also catches the nearly parallel case.
    if (Normalisable(right) && Normalisable(trueUp) && Normalisable(backward)) {
        out = gml::Matrix4f::FromColumns(gml::Normalized(right), gml::Normalized(trueUp),
                                         gml::Normalized(backward), position);
        return;
    }
    // Up (nearly) along the view, or a view shorter than 0.001: any frame around the view.
    const gml::Vector4f away = position - target;
    gml::Vector4f u, v;
    KivSSEVectorGetOrthogonals(away, u, v);
    out = gml::Matrix4f::FromColumns(u, v, away, position);
}

void KivConvertEulerAnglesToSSEQuaternion(gml::Quaternionf& q, const gml::Vector4f& angles,
                                          const char* axes) {
    const Tuple* code = FindAxisCode(axes);
    if (code == nullptr) return;
    const int i = code->firstAxis;
    const int j = kNextAxis[i + code->parity];
    const int k = kNextAxis[i - code->parity + 1];
    float ai = angles.x(), aj = angles.y(), ak = angles.z();
    // Turns about axes that move with the body equal turns about fixed axes in reverse order, so
    // the outer angles change places.
    if (code->frame == 1) std::swap(ai, ak);
    // An odd axis order mirrors the even one: the middle angle is negated here and the middle
    // component again at the end. Both steps belong together.
    if (code->parity == 1) aj = -aj;
    ai *= 0.5f;
    aj *= 0.5f;
    ak *= 0.5f;
    const float ci = CosF(ai), si = SinF(ai), cj = CosF(aj), sj = SinF(aj), ck = CosF(ak),
                sk = SinF(ak);
    const float cc = ci * ck, cs = ci * sk, sc = si * ck, ss = si * sk;
    float v[3];
    float w;
    // First and third turn share axis i here. With aj = 0 this reduces to w = cos(ai + ak) and
    // v[i] = sin(ai + ak) in half angles, one turn by the sum.
    if (code->repetition == 1) {
        w = cj * (cc - ss);
        v[i] = cj * (cs + sc);
        v[j] = sj * (cc + ss);
        v[k] = sj * (cs - sc);
    } else {
        w = cj * cc + sj * ss;
        v[i] = cj * sc - sj * cs;
        v[j] = cj * ss + sj * cc;
        v[k] = cj * cs - sj * sc;
    }
    if (code->parity == 1) v[j] = -v[j];
    q = gml::Quaternionf(v[0], v[1], v[2], w);
}

void KivConvertEulerAnglesToSSERotationMatrix(gml::Matrix4f& out, const gml::Vector4f& angles,
                                              const char* axes) {
    // Tested before the conversion, which would return without setting q.
    if (FindAxisCode(axes) == nullptr) {
        out = gml::Matrix4f::Identity();
        return;
    }
    gml::Quaternionf q;
    KivConvertEulerAnglesToSSEQuaternion(q, angles, axes);
    float x = q.x(), y = q.y(), z = q.z(), w = q.w();
    // Twice, so that the rounding of the first pass is taken out as well.
    for (int pass = 0; pass < 2; ++pass) {
        const float length = std::sqrt(x * x + y * y + z * z + w * w);
        x /= length, y /= length, z /= length, w /= length;
    }
    out = RotationOfUnitQuaternion(x, y, z, w);
}

// Goes through a rotation matrix because the two conventions do not match angle for angle. The
// angles are read before out is written, so in and out may be the same object.
void KivConvertSXYZEulerAnglesToKivEulerAngles(KivPosition& out, const KivPosition& in) {
    const gml::Vector4f radians(in.rotX * kKivDegreesToRadians, in.rotY * kKivDegreesToRadians,
                                in.rotZ * kKivDegreesToRadians, 0.0f);
    gml::Matrix4f rotation;
    KivConvertEulerAnglesToSSERotationMatrix(rotation, radians, "sxyz");
    KivSSEMatrixToPosition(out, rotation);
}
