/*
 * Converts between camera descriptions and 4×4 matrices in row-vector layout, with the translation
 * in row 3. KivPositionAndTargetToMatrix and KivLookAtMatrix produce camera-to-world matrices
 * whose row 2 points from the target back to the eye, which is what KivMatrixToPositionAndTarget
 * reads. KivGetMatrixFromUpDir instead gives a pure rotation that takes the view direction onto
 * +Z. KivGenerateProjectionMatrix checks both its ranges and its finished terms, and leaves the
 * identity when either check fails.
 */
#include "base/math/KivLegacyCameraMatrices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivScalarFunctions.h"
#include "base/math/KivVectorFunctions.h"

namespace {

// A direction shorter than this in every component counts as no direction.
constexpr double kNoDirection = 1e-20;
// A projection range narrower than this is degenerate.
constexpr double kDegenerateRange = 1e-12;

void SetRows(KivLegacyMatrix& m, const float (&r0)[3], const float (&r1)[3], const float (&r2)[3],
             const float (&r3)[3]) {
    const float* rows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = rows[r][c];
        m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
}

// Yaw w about Y, pitch p and roll r in the layout of KivGetMatrixFromUpDir.
void SetYawPitchRoll(KivLegacyMatrix& m, double w, double p, double r) {
    // With roll 0 the unit direction of yaw w and pitch p, multiplied as a row vector, lands on
    // +Z. The roll then mixes the first two columns: x' = cr·x − sr·y and y' = sr·x + cr·y.
    const double sa = std::sin(-w), ca = std::cos(-w);
    const double sp = std::sin(p), cp = std::cos(p);
    const double sr = std::sin(r), cr = std::cos(r);
    const double rows[3][3] = {
        {cr * ca - sr * sa * sp, cr * sa * sp + sr * ca, -sa * cp},
        {-sr * cp, cr * cp, sp},
        {sr * ca * sp + cr * sa, sr * sa - cr * ca * sp, ca * cp},
    };
    KivIdentityMatrix(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = static_cast<float>(rows[i][j]);
}

}  // namespace

void KivMatrixToPositionAndTarget(const KivLegacyMatrix& m, float (&eye)[3], float (&target)[3]) {
    const float e[3] = {m[3][0], m[3][1], m[3][2]};
    for (int k = 0; k < 3; ++k) {
        // Row 2 points backwards, so the target lies one row length ahead: eye (0, 0, 5) with row
        // 2 = (0, 0, 1) gives (0, 0, 4). The matrix does not keep the distance to the target it
        // was built from.
        target[k] = e[k] - m[2][k];
        eye[k] = e[k];
    }
}

void KivPositionAndTargetToMatrix(const float (&eye)[3], const float (&target)[3],
                                  KivLegacyMatrix& m) {
    float d[3];
    KivVectorDiff(eye, target, d);
    KivNormalize(d);
    // No up vector takes part, so the roll about d is whatever KivVectorGetOrthogonals picks.
    float o1[3], o2[3];
    KivVectorGetOrthogonals(d, o1, o2);
    // (o1, o2, d) is left-handed; −o1 makes it right-handed.
    KivInvertVector(o1);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    KivLegacyMatrix rotation, translation;
    SetRows(rotation, o1, o2, d, origin);
    KivSetTranslate(eye, translation);
    KivMatrixMultiply(rotation, translation, m);
}

void KivLookAtMatrix(const float (&eye)[3], const float (&target)[3], const float (&up)[3],
                     KivLegacyMatrix& m) {
    float f[3];
    KivVectorDiff(target, eye, f);
    KivNormalize(f);
    const float down[3] = {-up[0], -up[1], -up[2]};
    float side[3];
    // Parallel vectors have a zero cross product, which gives no side axis, so a fixed one is
    // used. Looking along +Y with up = +Y yields side (1, 0, 0), u (0, 0, 1) and back (0, −1, 0).
    if (KivVectorsEqual(f, up) || KivVectorsEqual(f, down)) {
        const float xAxis[3] = {1.0f, 0.0f, 0.0f};
        if (KivVectorsEqual(up, xAxis)) {
            KivVectorAssign(side, 0.0f, 0.0f, 1.0f);
        } else {
            KivVectorAssign(side, xAxis);
        }
    } else {
        KivVectorCrossProduct(f, up, side);
        KivNormalize(side);
    }
    float u[3];
    KivVectorCrossProduct(side, f, u);
    const float back[3] = {-f[0], -f[1], -f[2]};
    const float e[3] = {eye[0], eye[1], eye[2]};
    SetRows(m, side, u, back, e);
}

void KivGetMatrixFromUpDir(KivLegacyMatrix& m, const float (&from)[3], const float (&to)[3],
                           const float (&up)[3]) {
    double d[3] = {static_cast<double>(to[0]) - from[0], static_cast<double>(to[1]) - from[1],
                   static_cast<double>(to[2]) - from[2]};
    if (std::all_of(d, d + 3, [](double c) { return std::fabs(c) < kNoDirection; })) {
        d[0] = 0.0;
        d[1] = 0.0;
        d[2] = -1.0;
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Rounding can push the quotient just past ±1, where asin returns NaN; the clamp prevents
    // that.
    const double pitch = std::asin(std::clamp(d[1] / length, -1.0, 1.0));
    const double yaw = KivGetAngleByXY(static_cast<float>(d[2]), static_cast<float>(d[0]));
    const bool upEqualsFrom = KivVectorsEqual(up, from);
    SetYawPitchRoll(m, yaw, pitch, 0.0);
    if (upEqualsFrom) return;
    // up's coordinates in the rotated frame; the roll turns them onto +Y.
    const float x = up[0] * m[0][0] + up[1] * m[1][0] + up[2] * m[2][0];
    const float y = up[0] * m[0][1] + up[1] * m[1][1] + up[2] * m[2][1];
    // The pass without roll shows where up falls. If that is (1, 0), its angle is 0, the roll is
    // π/2 and the second pass moves it to (0, 1).
    const double roll = std::numbers::pi / 2.0 - KivGetAngleByXY(x, y);
    SetYawPitchRoll(m, yaw, pitch, roll);
}

bool KivGenerateProjectionMatrix(float (*m)[4][4], double left, double right, double bottom,
                                 double top, double nearPlane, double farPlane, bool orthographic) {
    if (m == nullptr) return false;
    KivIdentityMatrix(*m);
    if (std::fabs(left - right) < kDegenerateRange || std::fabs(bottom - top) < kDegenerateRange ||
        std::fabs(nearPlane - farPlane) < kDegenerateRange) {
        return false;
    }
    const double width = right - left, height = top - bottom, depth = farPlane - nearPlane;
    double p[4][4] = {};
    if (orthographic) {
        p[0][0] = 2.0 / width;
        p[1][1] = 2.0 / height;
        p[2][2] = -2.0 / depth;
        p[3][0] = -(right + left) / width;
        p[3][1] = -(top + bottom) / height;
        p[3][2] = -(farPlane + nearPlane) / depth;
        p[3][3] = 1.0;
    } else {
        p[0][0] = 2.0 * nearPlane / width;
        p[1][1] = 2.0 * nearPlane / height;
        p[2][0] = (right + left) / width;
        p[2][1] = (top + bottom) / height;
        p[2][2] = -(farPlane + nearPlane) / depth;
        // This term makes w = −z. With near 1 and far 3, p[2][2] = −2 and p[3][2] = −3, so z = −1
        // gives −1/1 = −1 and z = −3 gives 3/3 = 1.
        p[2][3] = -1.0;
        p[3][2] = -2.0 * farPlane * nearPlane / depth;
    }
    // Terms that are finite as doubles can overflow as floats, so the check runs on the converted
    // values, and *m receives them only if it passes.
    KivLegacyMatrix terms;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            terms[r][c] = static_cast<float>(p[r][c]);
    if (!KivCheckMatrixForBadFloats(terms)) return false;
    KivCopyMatrix(terms, *m);
    return true;
}
