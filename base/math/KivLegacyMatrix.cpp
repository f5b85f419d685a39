/*
 * Builds, tests, multiplies, inverts and applies 4×4 float matrices to row vectors. The public
 * functions are thin layers over a few local helpers: one elementary rotation, one product, one
 * row transform and one affine inverse. Products, row transforms and inverses are worked out in
 * locals before the destination is written, which is what lets a caller pass an input as the
 * output. Nothing is kept between calls.
 */
#include "base/math/KivLegacyMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// A legacy matrix that can be returned by value.
struct Matrix {
    // Declared without braces the elements are unset, so the user has to fill all sixteen. Being a
    // struct it can also be assigned, which the loop in KivMatrixStack needs.
    KivLegacyMatrix m;
};

// These double as indices into the 3×3 block and into angle triples, and the Euler loops count
// from X to Z, so the values must stay 0, 1 and 2.
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;

// Running extremes of a transformed box start here.
constexpr float kBoxExtremeStart = 1e8f;
// The affine inverse calls a block singular when |det| < (Σ|triple products|)·this.
constexpr double kRelativeSingularity = 1e-12;

void Copy(const KivLegacyMatrix& src, KivLegacyMatrix& dst) {
    // memmove, since src and dst may be the same matrix.
    std::memmove(dst, src, sizeof(KivLegacyMatrix));
}

void SetIdentity(KivLegacyMatrix& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

Matrix Product(const KivLegacyMatrix& a, const KivLegacyMatrix& b) {
    Matrix p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.m[r][c] =
                a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
    return p;
}

// The rotation about one axis in the layout of the file comment: with (i, j) the two other
// axes in cyclic order, m[i][i] = m[j][j] = c, m[i][j] = s, m[j][i] = −s.
void SetElementaryRotation(int axis, float radians, KivLegacyMatrix& m) {
    SetIdentity(m);
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    // For Z the pair is i = 0, j = 1: at 90° row 0 becomes about (0, 1, 0), so X turns to Y. For Y
    // it is i = 2, j = 0; taking that pair in ascending order would reverse the turn.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i][i] = c;
    m[i][j] = s;
    m[j][i] = -s;
    m[j][j] = c;
}

void MultiplyByRotation(int axis, float radians, KivLegacyMatrix& m) {
    KivLegacyMatrix r;
    SetElementaryRotation(axis, radians, r);
    const Matrix p = Product(m, r);
    Copy(p.m, m);
}

// (p, w)·m for the first `components` output components.
void TransformRow(const KivLegacyMatrix& m, float x, float y, float z, float w, float* out,
                  int components) {
    // All sums finish before out is touched, so out may even be a row of m. components must not
    // exceed 4 or the room in out.
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + w * m[3][c];
    std::copy(r, r + components, out);
}

bool AllElements(const KivLegacyMatrix& m, auto&& test) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!test(r, c, m[r][c])) return false;
    return true;
}

bool NearIdentityElement(int r, int c, float value) {
    const double expected = r == c ? 1.0 : 0.0;
    // NaN fails, as its comparison is false. On the diagonal only exactly 1 passes, because the
    // nearest float is about 6e-8 away; elsewhere 1e-16 passes, but the 4e-8 left by a float
    // cosine of 90° does not.
    return std::fabs(static_cast<double>(value) - expected) < kKivMatrixElementTolerance;
}

// The inverse of an affine matrix; writes out only when the block is regular.
bool AffineInverse(const KivLegacyMatrix& in, KivLegacyMatrix& out) {
    const double a00 = in[0][0], a01 = in[0][1], a02 = in[0][2];
    const double a10 = in[1][0], a11 = in[1][1], a12 = in[1][2];
    const double a20 = in[2][0], a21 = in[2][1], a22 = in[2][2];
    const auto [positive, negative] = KivSubmatrixTripleProducts(in);
    const double det = positive + negative;
    // negative is at most 0, so the difference is the sum of magnitudes. The limit scales with the
    // block: a uniform scale of 1e-5 has det 1e-15 against a limit of 1e-27 and still inverts. An
    // all-zero block makes both sides 0, hence the separate test for 0.
    if (det == 0.0 || (positive - negative) * kRelativeSingularity > std::fabs(det)) return false;
    // Cofactors over det, transposed: element [r][c] comes from the minor without row c and column
    // r.
    const double inv[3][3] = {
        {(a11 * a22 - a12 * a21) / det, -(a01 * a22 - a02 * a21) / det,
         (a01 * a12 - a02 * a11) / det},
        {-(a10 * a22 - a12 * a20) / det, (a00 * a22 - a02 * a20) / det,
         -(a00 * a12 - a02 * a10) / det},
        {(a10 * a21 - a11 * a20) / det, -(a00 * a21 - a01 * a20) / det,
         (a00 * a11 - a01 * a10) / det},
    };
    const double t[3] = {in[3][0], in[3][1], in[3][2]};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[r][c] = static_cast<float>(inv[r][c]);
        out[r][3] = 0.0f;
    }
    // p = v·A + t gives v = p·A⁻¹ − t·A⁻¹, hence the minus. A scale of 2 with translation (6, 0,
    // 0) inverts to a scale of 0.5 with (−3, 0, 0).
    for (int c = 0; c < 3; ++c)
        out[3][c] = static_cast<float>(-(t[0] * inv[0][c] + t[1] * inv[1][c] + t[2] * inv[2][c]));
    out[3][3] = 1.0f;
    return true;
}

// (−1)^(row + column) times the determinant of the 3×3 minor of a 4×4 array.
double Cofactor(const double* m, int row, int column) {
    int rows[3], columns[3];
    // Collects the surviving indices in ascending order, {0, 2, 3} for row 1; another order could
    // flip the sign of the minor. row and column must lie in 0 to 3, or a fourth index would run
    // past the arrays.
    for (int k = 0, r = 0, c = 0; k < 4; ++k) {
        if (k != row) rows[r++] = k;
        if (k != column) columns[c++] = k;
    }
    const auto e = [&](int i, int j) { return m[4 * rows[i] + columns[j]]; };
    const double minor = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                         e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
    return (row + column) % 2 == 0 ? minor : -minor;
}

}  // namespace

void KivIdentityMatrix(KivLegacyMatrix& m) {
    SetIdentity(m);
}

void SetMatrixToIdentity(KivLegacyMatrix& m) {
    SetIdentity(m);
}

void KivCopyMatrix(const KivLegacyMatrix& src, KivLegacyMatrix& dst) {
    Copy(src, dst);
}

void TransposeMatrix(const KivLegacyMatrix& src, KivLegacyMatrix& dst) {
    // Writing straight into dst would, for dst = src, overwrite elements before they are read.
    Matrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[c][r] = src[r][c];
    Copy(t.m, dst);
}

void KivSetScale(const float (&s)[3], KivLegacyMatrix& m) {
    // The factors travel by value, so s may be a row of m although m is reset first.
    SetMatrixToScaleXYZ(m, s[0], s[1], s[2]);
}

void KivSetScale(const KivPosition& p, KivLegacyMatrix& m) {
    SetMatrixToScaleXYZ(m, p.x, p.y, p.z);
}

void SetMatrixToScaleXYZ(KivLegacyMatrix& m, float x, float y, float z) {
    SetIdentity(m);
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
}

void KivSetTranslate(const float (&t)[3], KivLegacyMatrix& m) {
    SetIdentity(m);
    m[3][0] = t[0];
    m[3][1] = t[1];
    m[3][2] = t[2];
}

void SetMatrixToRotateX(KivLegacyMatrix& m, float radians) {
    SetElementaryRotation(kAxisX, radians, m);
}

void SetMatrixToRotateY(KivLegacyMatrix& m, float radians) {
    SetElementaryRotation(kAxisY, radians, m);
}

void SetMatrixToRotateZ(KivLegacyMatrix& m, float radians) {
    SetElementaryRotation(kAxisZ, radians, m);
}

void XAxisRotationMatrix(float radians, KivLegacyMatrix& m) {
    SetElementaryRotation(kAxisX, radians, m);
}

void YAxisRotationMatrix(float radians, KivLegacyMatrix& m) {
    SetElementaryRotation(kAxisY, radians, m);
}

void ZAxisRotationMatrix(float radians, KivLegacyMatrix& m) {
    SetElementaryRotation(kAxisZ, radians, m);
}

void EulerRotationMatrix(const float (&e)[3], KivLegacyMatrix& m) {
    // Copied first, because SetIdentity would wipe the angles if e were a row of m.
    const float angles[3] = {e[0], e[1], e[2]};
    SetIdentity(m);
    // Each factor goes on the right and so acts after the earlier ones. With 90° about X and about
    // Z, the Y axis goes to Z and stays there; the opposite order would send it to −X.
    for (int axis = kAxisX; axis <= kAxisZ; ++axis)
        if (angles[axis] != 0.0f) MultiplyByRotation(axis, angles[axis], m);
}

void KivVectorRotateMatrix(const float (&e)[3], KivLegacyMatrix& m) {
    const float angles[3] = {e[0], e[1], e[2]};
    SetIdentity(m);
    for (int axis = kAxisX; axis <= kAxisZ; ++axis)
        MultiplyByRotation(axis, angles[axis], m);
}

void KivAngleAxisRotateMatrix(const KivAngleAxis& r, KivLegacyMatrix& m) {
    double u[3] = {r.x, r.y, r.z};
    // In double the squares of floats neither overflow nor vanish, so the length is 0 only when
    // all three components are.
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length == 0.0) {
        u[0] = 0.0;
        u[1] = 0.0;
        u[2] = 1.0;
    } else {
        for (double& k : u)
            k /= length;
    }
    // Check with the axis (0, 0, 1): m[0][1] = s, m[1][0] = −s and m[2][2] = c + (1 − c) = 1, the
    // same as ZAxisRotationMatrix.
    const double c = std::cos(static_cast<double>(r.angle));
    const double s = std::sin(static_cast<double>(r.angle));
    // m[i][j] = c·δij + (1 − c)·ui·uj + s·εijk·uk.
    const double crossTerm[3][3] = {{0.0, u[2], -u[1]}, {-u[2], 0.0, u[0]}, {u[1], -u[0], 0.0}};
    SetIdentity(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = static_cast<float>((i == j ? c : 0.0) + (1.0 - c) * u[i] * u[j] +
                                         s * crossTerm[i][j]);
}

void KivConstructMatrixFromColumnVectors(KivLegacyMatrix& m, const float (&a)[3],
                                         const float (&b)[3], const float (&c)[3]) {
    const float* rows[3] = {a, b, c};
    // Zeroed, so row 3 and column 3 need only the final 1; kept apart from m, so a, b and c may be
    // its rows.
    Matrix t{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            t.m[r][k] = rows[r][k];
    t.m[3][3] = 1.0f;
    Copy(t.m, m);
}

bool KivIsIdentityMatrix(const KivLegacyMatrix& m) {
    return AllElements(m, NearIdentityElement);
}

// m[3][3] counts too, so an affine matrix, with its 1 there, is not a zero matrix.
bool KivIsZeroMatrix(const KivLegacyMatrix& m) {
    return AllElements(m, [](int, int, float v) {
        return std::fabs(static_cast<double>(v)) < kKivMatrixElementTolerance;
    });
}

bool KivIsRotationIdentityMatrix(const KivLegacyMatrix& m) {
    return AllElements(
        m, [](int r, int c, float v) { return r == 3 || c == 3 || NearIdentityElement(r, c, v); });
}

bool KivMatrixFlipped(const KivLegacyMatrix& m) {
    // A scale of (−1, 1, 1) gives cz = −1 and a product of −1, flipped; mirroring two axes gives
    // +1, not flipped. A flat block gives 0 and counts as not flipped.
    const float cx = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    const float cy = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    const float cz = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return cx * m[2][0] + cy * m[2][1] + cz * m[2][2] < 0.0f;
}

float KivCompareMatricesForEquality(const KivLegacyMatrix& a, const KivLegacyMatrix& b) {
    float sum = 0.0f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Squared, so the caller's tolerance must be squared as well: one element off by 0.1
            // yields 0.01.
            const float d = a[r][c] - b[r][c];
            sum += d * d;
        }
    return sum;
}

bool KivCheckMatrixForBadFloats(const KivLegacyMatrix& m) {
    return AllElements(m, [](int, int, float v) { return std::isfinite(v); });
}

void KivMatrixMultiply(const KivLegacyMatrix& a, const KivLegacyMatrix& b, KivLegacyMatrix& out) {
    const Matrix p = Product(a, b);
    Copy(p.m, out);
}

void MultiplyMatrix(const KivLegacyMatrix& a, const KivLegacyMatrix& b, KivLegacyMatrix& out) {
    KivMatrixMultiply(a, b, out);
}

void KivTransform(const KivLegacyMatrix& a, const KivLegacyMatrix& b, KivLegacyMatrix& out) {
    KivMatrixMultiply(a, b, out);
}

void MultiplyMatrix(KivLegacyMatrix& a, const KivLegacyMatrix& b) {
    KivMatrixMultiply(a, b, a);
}

void KivMatrixStack(float (*out)[4][4], ...) {
    if (out == nullptr) return;
    const float(*list[kKivMaxLegacyMatrixListLength])[4][4];
    int count = 0;
    va_list arguments;
    va_start(arguments, out);
    while (count < kKivMaxLegacyMatrixListLength) {
        // The arguments carry no type check: each must point to a whole matrix and the end must be
        // nullptr, as a plain 0 would be passed as an int. Matrices cut off by the limit are those
        // at the end of the list, the ones that would act first.
        const float(*next)[4][4] = va_arg(arguments, float(*)[4][4]);
        if (next == nullptr) break;
        list[count++] = next;
    }
    va_end(arguments);
    if (count == 0) return;
    // Mn·…·M1, built from the left: the last matrix listed acts first on a row vector.
    Matrix accumulated;
    // For the list T, R this starts with R, and k = 0 then makes R·T. *out is written after the
    // last read of the list, so it may appear in it.
    Copy(*list[count - 1], accumulated.m);
    for (int k = count - 2; k >= 0; --k)
        accumulated = Product(accumulated.m, *list[k]);
    Copy(accumulated.m, *out);
}

void KivScale(const KivLegacyMatrix& m, const float (&s)[3], KivLegacyMatrix& out) {
    // Otherwise the columns of m are scaled, its translation included: row 3 = (5, 0, 0) with
    // factors of 2 becomes (10, 0, 0).
    if (s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f) {
        Copy(m, out);
        return;
    }
    KivLegacyMatrix scale;
    KivSetScale(s, scale);
    KivMatrixMultiply(m, scale, out);
}

void KivTranslate(const KivLegacyMatrix& m, const float (&t)[3], KivLegacyMatrix& out) {
    KivLegacyMatrix translation;
    KivSetTranslate(t, translation);
    // For an affine m this equals KivOffset. With another column 3, each row r gains m[r][3]·t,
    // which KivOffset would not add.
    KivMatrixMultiply(m, translation, out);
}

void KivOffset(const float (&t)[3], KivLegacyMatrix& m) {
    KivAddTranslationToMatrix(m, t);
}

void KivAddTranslationToMatrix(KivLegacyMatrix& m, const float* t) {
    m[3][0] += t[0];
    m[3][1] += t[1];
    m[3][2] += t[2];
}

void KivScalerMatrixMultiply(const KivLegacyMatrix& m, float s, KivLegacyMatrix& out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m[r][c] * s;
}

void KivTransformPoint(const float (&p)[3], const KivLegacyMatrix& m, float (&out)[3]) {
    // w = 1 brings in the translation of row 3. The fourth component is dropped, with no division
    // by it.
    TransformRow(m, p[0], p[1], p[2], 1.0f, out, 3);
}

void TransformPoint(const KivLegacyMatrix& m, const float* p, float* out) {
    TransformRow(m, p[0], p[1], p[2], 1.0f, out, 3);
}

void KivTransformVectorAs3DPoint(float (&out)[3], const KivLegacyMatrix& m, const float (&p)[3]) {
    TransformRow(m, p[0], p[1], p[2], 1.0f, out, 3);
}

void KivTransformPoint(float& x, float& y, float& z, const KivLegacyMatrix& m) {
    float r[3];
    TransformRow(m, x, y, z, 1.0f, r, 3);
    x = r[0];
    y = r[1];
    z = r[2];
}

void KivTransformVectorAs3DPoint(const KivLegacyMatrix& m, float (&v)[3]) {
    TransformRow(m, v[0], v[1], v[2], 1.0f, v, 3);
}

void TransformPoint(const KivLegacyMatrix& m, const KivPosition& p, KivPosition& out) {
    float r[3];
    TransformRow(m, p.x, p.y, p.z, 1.0f, r, 3);
    out.x = r[0];
    out.y = r[1];
    out.z = r[2];
}

void KivTransformVector(const KivLegacyMatrix& m, float (&v)[3]) {
    // w = 0 cancels row 3, so directions ignore the translation.
    TransformRow(m, v[0], v[1], v[2], 0.0f, v, 3);
}

void KivVectorTransform(const KivLegacyMatrix& m, const float (&in)[3], float (&out)[3]) {
    TransformRow(m, in[0], in[1], in[2], 0.0f, out, 3);
}

void TransformHomogeneousPoint(const KivLegacyMatrix& m, const float* p, float* out) {
    TransformRow(m, p[0], p[1], p[2], 1.0f, out, 4);
}

void KivTransformVectorAs3DPointToFourVector(float (&out)[4], const KivLegacyMatrix& m,
                                             const gml::Vector4f& p) {
    TransformRow(m, p[0], p[1], p[2], 1.0f, out, 4);
}

void TransformFourVector(const KivLegacyMatrix& m, const float* v, float* out) {
    TransformRow(m, v[0], v[1], v[2], v[3], out, 4);
}

KivPosition KivGetTransformedBoundingBoxCenter(KivBoundingBox& out, const KivBoundingBox& in,
                                               const KivLegacyMatrix& m) {
    const float xs[2] = {in.xMin, in.xMax}, ys[2] = {in.yMin, in.yMax}, zs[2] = {in.zMin, in.zMax};
    float low[3] = {kBoxExtremeStart, kBoxExtremeStart, kBoxExtremeStart};
    float high[3] = {-kBoxExtremeStart, -kBoxExtremeStart, -kBoxExtremeStart};
    for (int corner = 0; corner < 8; ++corner) {
        float p[3];
        // The bits of corner choose min or max per axis: corner 5, binary 101, is xMax, yMin,
        // zMax. All eight are needed, since a rotation can carry any of them to an extreme.
        TransformRow(m, xs[corner & 1], ys[(corner >> 1) & 1], zs[(corner >> 2) & 1], 1.0f, p, 3);
        for (int k = 0; k < 3; ++k) {
            // With the running value as first argument, min and max keep it when p[k] is NaN.
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    float center[3];
    // The centre is the middle of the new extremes. The box stays aligned to the axes and may
    // grow: a unit cube turned 45° about Z becomes about 1.414 wide in x and y.
    for (int k = 0; k < 3; ++k)
        center[k] = (low[k] + high[k]) * 0.5f;
    out = KivBoundingBox{low[0],    high[0], center[0], low[1],   high[1],
                         center[1], low[2],  high[2],   center[2]};
    KivPosition result;
    result.x = center[0];
    result.y = center[1];
    result.z = center[2];
    return result;
}

KivTripleProductSums KivSubmatrixTripleProducts(const KivLegacyMatrix& m) {
    const double a00 = m[0][0], a01 = m[0][1], a02 = m[0][2];
    const double a10 = m[1][0], a11 = m[1][1], a12 = m[1][2];
    const double a20 = m[2][0], a21 = m[2][1], a22 = m[2][2];
    KivTripleProductSums sums;
    // Rows (1, 1, 0), (1, 1, 0), (0, 0, 1) give positive 1 and negative −1: a determinant of 0
    // beside magnitudes of 2, which AffineInverse weighs against each other.
    for (const double t : {a00 * a11 * a22, a01 * a12 * a20, a02 * a10 * a21, -a02 * a11 * a20,
                           -a01 * a10 * a22, -a00 * a12 * a21})
        (t >= 0.0 ? sums.positive : sums.negative) += t;
    return sums;
}

void KivInvertMatrix(const KivLegacyMatrix& m, KivLegacyMatrix& out) {
    Matrix inverse;
    // AffineInverse leaves its output unset on failure, so the identity must be filled in before
    // the copy.
    if (!AffineInverse(m, inverse.m)) SetIdentity(inverse.m);
    Copy(inverse.m, out);
}

void InvertMatrix(const KivLegacyMatrix& m, KivLegacyMatrix& out) {
    Matrix inverse;
    // Nothing reports a singular m, so out should hold a usable value before the call.
    if (AffineInverse(m, inverse.m)) Copy(inverse.m, out);
}

void KivInvertMatrix(KivLegacyMatrix& m) {
    KivInvertMatrix(m, m);
}

bool KivInvertDoubleMatrix(const double* m, double* out, double tolerance) {
    double column0[4];
    double det = 0.0;
    for (int i = 0; i < 4; ++i) {
        column0[i] = Cofactor(m, i, 0);
        // Expansion along column 0; the same four cofactors later form the first row of the
        // inverse.
        det += m[4 * i] * column0[i];
    }
    // A determinant that is not finite would pass the tolerance and fill out with NaN.
    if (tolerance > std::fabs(det) || !std::isfinite(det)) {
        std::copy(column0, column0 + 4, out);
        return false;
    }
    // The adjugate, out[j][i] = C(i, j), over the determinant.
    double inverse[16];
    // Each further cofactor still reads m, so the result is gathered apart and out may be m.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            inverse[4 * j + i] = (j == 0 ? column0[i] : Cofactor(m, i, j)) / det;
    std::copy(inverse, inverse + 16, out);
    return true;
}

void MatrixToGL(const KivLegacyMatrix& m, float* gl) {
    std::memmove(gl, m, sizeof(KivLegacyMatrix));
}

void GLToMatrix(const float* gl, KivLegacyMatrix& m) {
    std::memmove(m, gl, sizeof(KivLegacyMatrix));
}

void MatrixToGLd(const KivLegacyMatrix& m, double* gl) {
    // k / 4 is the row and k % 4 the column: k = 13 reads m[3][1], the y translation. Widening is
    // exact; GLToMatrixd rounds on the way back.
    for (int k = 0; k < 16; ++k)
        gl[k] = m[k / 4][k % 4];
}

void GLToMatrixd(const double* gl, KivLegacyMatrix& m) {
    for (int k = 0; k < 16; ++k)
        m[k / 4][k % 4] = static_cast<float>(gl[k]);
}

void PrintMatrix(const KivLegacyMatrix&) {}

void PrintGLMatrix(const float*) {}
