/*
 * Converts between matrices and positions, a translation with three angles in degrees, and
 * combines scales, positions and matrices into object transformations. KivPositionToMatrix and
 * DecomposePosition are the two directions of one angle convention, so a sign changed in one must
 * change in the other. The larger functions turn their inputs into matrices and join them with
 * KivMatrixStack.
 */
#include "base/math/KivLegacyPosition.h"

#include <algorithm>
#include <cmath>

#include "base/math/KivLegacyMatrix.h"

namespace {

// Below this |cos ry| the X and Z turns cannot be told apart (gimbal lock).
constexpr double kGimbalLockCosine = 0.005;
// A scale factor this close to 1 leaves the scale as it is.
constexpr double kUnitFactorTolerance = 1e-9;

// Keeps one NaN or infinite component from spreading over several matrix elements.
float FiniteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

struct SineCosine {
    float s, c;
};

SineCosine SinCos(float radians) {
    return {static_cast<float>(std::sin(static_cast<double>(radians))),
            static_cast<float>(std::cos(static_cast<double>(radians)))};
}

// Translation and angles (degrees) of a rotation-and-translation matrix. Real is the
// precision of the arc tangents.
template <typename Real>
void DecomposePosition(const KivLegacyMatrix& m, float (&t)[3], float (&degrees)[3]) {
    // m[0][2] is −sin ry. Rounding can push it just past ±1, where asin gives NaN, hence the
    // clamp. The matrix must carry no scale: doubled, the 0.5 of ry = −30° becomes 1 and reads as
    // −90°.
    const double s = std::clamp(static_cast<double>(m[0][2]), -1.0, 1.0);
    const double b = -std::asin(s);
    const double cb = std::cos(b);
    degrees[1] = static_cast<float>(b) * kKivRadiansToDegrees;
    // ry lies within ±90°, so cb is positive here and dividing both arguments by it keeps the
    // quadrant. An original ry of 120° comes back as 60° with X and Z turned by 180°, the same
    // rotation.
    if (std::fabs(cb) > kGimbalLockCosine) {
        const Real c = static_cast<Real>(cb);
        degrees[0] = static_cast<float>(std::atan2(static_cast<Real>(-m[1][2]) / c,
                                                   static_cast<Real>(m[2][2]) / c)) *
                     kKivRadiansToDegrees;
        degrees[2] = static_cast<float>(std::atan2(static_cast<Real>(-m[0][1]) / c,
                                                   static_cast<Real>(m[0][0]) / c)) *
                     kKivRadiansToDegrees;
    } else {
        // Within about 0.29° of ±90° X is set to 0 and Z takes the whole turn: (30, 90, 50) gives
        // m[1][0] = sin 20° and m[1][1] = cos 20°, so (0, 90, 20).
        degrees[0] = 0.0f;
        degrees[2] =
            static_cast<float>(std::atan2(static_cast<Real>(m[1][0]), static_cast<Real>(m[1][1]))) *
            kKivRadiansToDegrees;
    }
    t[0] = m[3][0];
    t[1] = m[3][1];
    t[2] = m[3][2];
}

struct FlooredScale {
    float scale;    // the new scale
    float applied;  // the factor that turns the old scale into the new one
};

// One axis of the floored scaling: factors below the minimum are raised to it, and so is
// the product. A zero base cannot tell the applied factor, so it keeps the one given.
FlooredScale FloorScale(float base, float factor) {
    if (factor < kKivMinimumScaleFactor) factor = kKivMinimumScaleFactor;
    if (!(std::fabs(static_cast<double>(factor) - 1.0) > kUnitFactorTolerance)) {
        // A factor of 1 returns the base as it is, even one below the minimum.
        return {base, factor};
    }
    const float scale = std::max(kKivMinimumScaleFactor, factor * base);
    // If the product was raised to the minimum, the given factor no longer describes the change;
    // the quotient does. Base 2 with factor 3 gives scale 6, applied 3.
    return {scale, base != 0.0f ? scale / base : factor};
}

}  // namespace

// The block is R_X(−rotX)·R_Y(rotY)·R_Z(−rotZ) multiplied out. X and Z turn against the builders
// of KivLegacyMatrix, so EulerRotationMatrix with the same angles is no substitute. p must not be
// null.
void KivPositionToMatrix(const KivPosition* p, KivLegacyMatrix& m) {
    const SineCosine a = SinCos(FiniteOrZero(p->rotX) * kKivDegreesToRadians);
    const SineCosine b = SinCos(FiniteOrZero(p->rotY) * kKivDegreesToRadians);
    const SineCosine c = SinCos(FiniteOrZero(p->rotZ) * kKivDegreesToRadians);
    const float sa = a.s, ca = a.c, sb = b.s, cb = b.c, sc = c.s, cc = c.c;
    m[0][0] = cb * cc;
    m[0][1] = -cb * sc;
    m[0][2] = -sb;
    m[0][3] = 0.0f;
    m[1][0] = ca * sc - cc * sa * sb;
    m[1][1] = ca * cc + sa * sb * sc;
    m[1][2] = -sa * cb;
    m[1][3] = 0.0f;
    m[2][0] = sa * sc + cc * sb * ca;
    m[2][1] = cc * sa - sb * ca * sc;
    m[2][2] = ca * cb;
    m[2][3] = 0.0f;
    m[3][0] = FiniteOrZero(p->x);
    m[3][1] = FiniteOrZero(p->y);
    m[3][2] = FiniteOrZero(p->z);
    m[3][3] = 1.0f;
}

void PositionToMatrix(const KivPosition* p, KivLegacyMatrix& m) {
    KivPositionToMatrix(p, m);
}

void KivMatrixToPosition(const KivLegacyMatrix& m, KivPosition* p) {
    float t[3], r[3];
    DecomposePosition<float>(m, t, r);
    *p = KivPosition{t[0], t[1], t[2], r[0], r[1], r[2]};
}

void MatrixToPosition(const KivLegacyMatrix& m, KivPosition* p) {
    KivMatrixToPosition(m, p);
}

void KivMatrixToVectorAngle(const KivLegacyMatrix& m, float (&translation)[3],
                            float (&degrees)[3]) {
    DecomposePosition<double>(m, translation, degrees);
}

void KivObjectPositionToMatrix(const KivPosition& p, float sx, float sy, float sz,
                               const KivBoundingBox& box, KivLegacyMatrix& m) {
    const float toOrigin[3] = {-box.xCenter, -box.yCenter, -box.zCenter};
    const float place[3] = {p.x, p.y, p.z};
    KivPosition rotationOnly = p;
    rotationOnly.x = rotationOnly.y = rotationOnly.z = 0.0f;
    KivLegacyMatrix centre, scale, rotation, translation;
    KivSetTranslate(toOrigin, centre);
    SetMatrixToScaleXYZ(scale, sx, sy, sz);
    KivPositionToMatrix(&rotationOnly, rotation);
    KivSetTranslate(place, translation);
    // Centre, scale, rotate, place: the box centre lands on p. With xCenter = 10, sx = 2, p.x = 5
    // and no rotation, x = 12 goes to 2, 4, then 9.
    KivMatrixStack(&m, &translation, &rotation, &scale, &centre, nullptr);
}

void KivScaleMultiply(KivPosition& out, const KivPosition& base, KivPosition& factor) {
    // Copied first, so out may be base. factor is also an output and receives the applied factors.
    const float bases[3] = {base.x, base.y, base.z};
    float* factors[3] = {&factor.x, &factor.y, &factor.z};
    float scales[3];
    for (int k = 0; k < 3; ++k) {
        const FlooredScale f = FloorScale(bases[k], *factors[k]);
        scales[k] = f.scale;
        *factors[k] = f.applied;
    }
    out.x = scales[0];
    out.y = scales[1];
    out.z = scales[2];
}

void KivCalculateGeneralObjectTransformation(
    const KivLegacyMatrix& a, const KivLegacyMatrix& b, const KivPosition& oldScale,
    const KivLegacyMatrix& d, const KivLegacyMatrix& e, const KivPosition& scaleFactor,
    const KivLegacyMatrix& g, const KivLegacyMatrix& h, const KivPosition& pivot, bool both,
    KivLegacyMatrix& outK, KivLegacyMatrix& outL, KivPosition& newScale, KivPosition* newPosition) {
    KivLegacyMatrix pivotMatrix, pivotInverse;
    KivPositionToMatrix(&pivot, pivotMatrix);
    KivInvertMatrix(pivotMatrix, pivotInverse);

    KivLegacyMatrix oldScaleMatrix, x, xInverse;
    KivSetScale(oldScale, oldScaleMatrix);
    KivMatrixMultiply(oldScaleMatrix, b, x);
    // An old scale of 0 on an axis makes x singular; its inverse is then the identity.
    KivInvertMatrix(x, xInverse);

    const float olds[3] = {oldScale.x, oldScale.y, oldScale.z};
    const float factors[3] = {scaleFactor.x, scaleFactor.y, scaleFactor.z};
    float scales[3], applied[3];
    for (int k = 0; k < 3; ++k) {
        const FlooredScale f = FloorScale(olds[k], factors[k]);
        scales[k] = f.scale;
        applied[k] = f.applied;
    }
    KivLegacyMatrix appliedScale, y;
    // Uses the applied factors, so the matrices agree with newScale where the floor took effect.
    KivSetScale(applied, appliedScale);
    KivMatrixMultiply(appliedScale, e, y);

    if (newPosition != nullptr) {
        KivLegacyMatrix be;
        KivMatrixMultiply(b, e, be);
        // Taken from b·e without the scales, which would distort the angles.
        KivMatrixToPosition(be, newPosition);
    }

    // KivMatrixStack lists the factors last-applied first, so a written product A·B·C is
    // listed C, B, A.
    KivLegacyMatrix l, k;
    if (both) {
        // L = X·X⁻¹·P⁻¹·Y·P·X and K = D·A, with P the pivot matrix. For a regular X the first two
        // factors cancel.
        KivMatrixStack(&l, &x, &pivotMatrix, &y, &pivotInverse, &xInverse, &x, nullptr);
        KivMatrixStack(&k, &a, &d, nullptr);
    } else {
        KivLegacyMatrix z;
        // Z = X·H·Y·G·X⁻¹ takes the place of Y in the same chain, and K = H·D·G·A.
        KivMatrixStack(&z, &xInverse, &g, &y, &h, &x, nullptr);
        KivMatrixStack(&l, &x, &pivotMatrix, &z, &pivotInverse, &xInverse, &x, nullptr);
        KivMatrixStack(&k, &a, &g, &d, &h, nullptr);
    }
    // Copied only after the last read of the inputs, so outK and outL may be among them.
    KivCopyMatrix(l, outL);
    KivCopyMatrix(k, outK);
    newScale.x = scales[0];
    newScale.y = scales[1];
    newScale.z = scales[2];
}
