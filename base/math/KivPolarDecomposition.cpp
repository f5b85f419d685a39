#include "base/math/KivPolarDecomposition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/math/KivQuaternion.h"
#include "base/math/KivVectorFunctions.h"

namespace {

// Own decompositions.
constexpr float kSmallestEulerScale = 0.0001f;
constexpr float kEulerPoleSine = 0.9999f;
constexpr double kEulerGimbalCosine = 0.01;

// Polar decomposition.
constexpr float kPolarTolerance = 1e-6f;
// The scaled Newton iteration converges quadratically and needs a handful of steps; the cap
// only guards against a loop that floating point keeps from settling.
constexpr int kMaxPolarIterations = 100;
constexpr int kMaxJacobiSweeps = 20;
constexpr float kSqrtHalf = 0.70710677f;
// A singular value below this fraction of the largest counts as zero.
constexpr double kRankTolerance = 1e-6;
// Blocks whose singular values spread further than this take the singular-vector
// construction instead of the Newton iteration.
constexpr double kConditionLimit = 1e-3;

struct Mat3 {
    float a[3][3];
};

Mat3 UpperBlock(const KivLegacyMatrix& m) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.a[i][j] = m[i][j];
    return r;
}

Mat3 Transposed(const Mat3& m) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.a[i][j] = m.a[j][i];
    return r;
}

Mat3 Product(const Mat3& x, const Mat3& y) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.a[i][j] = x.a[i][0] * y.a[0][j] + x.a[i][1] * y.a[1][j] + x.a[i][2] * y.a[2][j];
    return r;
}

// ‖·‖₁: the largest absolute column sum.
float NormOne(const Mat3& m) {
    float best = 0.0f;
    for (int j = 0; j < 3; ++j)
        best = std::max(best, std::fabs(m.a[0][j]) + std::fabs(m.a[1][j]) + std::fabs(m.a[2][j]));
    return best;
}

// ‖·‖∞: the largest absolute row sum.
float NormInf(const Mat3& m) {
    return NormOne(Transposed(m));
}

// adj(m)ᵀ, the cofactor matrix: each row the cross product of the other two.
Mat3 AdjointTranspose(const Mat3& m) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        const float* p = m.a[(i + 1) % 3];
        const float* q = m.a[(i + 2) % 3];
        r.a[i][0] = p[1] * q[2] - p[2] * q[1];
        r.a[i][1] = p[2] * q[0] - p[0] * q[2];
        r.a[i][2] = p[0] * q[1] - p[1] * q[0];
    }
    return r;
}

void Pad(const Mat3& m, KivLegacyMatrix& out) {
    KivIdentityMatrix(out);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = m.a[i][j];
}

// Cyclic Jacobi on a symmetric 3×3 block in double: a becomes diagonal (its eigenvalues)
// and v collects the rotations, so that the input equals v·diag(a)·vᵀ.
void JacobiEigen(double (&a)[3][3], double (&v)[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v[i][j] = i == j ? 1.0 : 0.0;
    constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < kMaxJacobiSweeps; ++sweep) {
        if (std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]) == 0.0) break;
        for (const auto& [p, q] : pairs) {
            const double off = a[p][q];
            if (std::fabs(off) == 0.0) continue;
            const double h = a[q][q] - a[p][p];
            double t;
            if (std::fabs(h) + 100.0 * std::fabs(off) == std::fabs(h)) {
                t = off / h;
            } else {
                const double theta = 0.5 * h / off;
                t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                if (theta < 0.0) t = -t;
            }
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            const double tau = s / (1.0 + c);
            a[p][p] -= t * off;
            a[q][q] += t * off;
            a[p][q] = a[q][p] = 0.0;
            const int r = 3 - p - q;
            const double arp = a[r][p], arq = a[r][q];
            a[r][p] = a[p][r] = arp - s * (arq + tau * arp);
            a[r][q] = a[q][r] = arq + s * (arp - tau * arq);
            for (auto& row : v) {
                const double g = row[p], e = row[q];
                row[p] = g - s * (e + tau * g);
                row[q] = e + s * (g - tau * e);
            }
        }
    }
}

using Vec3d = std::array<double, 3>;

Vec3d Cross(const Vec3d& a, const Vec3d& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vec3d& a, const Vec3d& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3d Unit(Vec3d a) {
    const double length = std::sqrt(Dot(a, a));
    for (double& c : a)
        c /= length;
    return a;
}

// A unit vector orthogonal to the unit vector a.
Vec3d AnyOrthogonal(const Vec3d& a) {
    int smallest = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(a[k]) < std::fabs(a[smallest])) smallest = k;
    Vec3d axis{0.0, 0.0, 0.0};
    axis[smallest] = 1.0;
    return Unit(Cross(a, axis));
}

// Gram-Schmidt: a minus its components along the unit vectors before it, made unit length.
Vec3d OrthonormalTo(Vec3d a, const Vec3d* before, int count) {
    for (int k = 0; k < count; ++k) {
        const double along = Dot(a, before[k]);
        for (int i = 0; i < 3; ++i)
            a[i] -= along * before[k][i];
    }
    return Unit(a);
}

struct OrthogonalFactor {
    Mat3 q;
    float determinant;  // ±1, or 0 for a singular block
};

// The orthogonal factor U·Vᵀ of m = U·Σ·Vᵀ, from the eigenvectors V of mᵀm in double: uᵢ =
// m·vᵢ/σᵢ. When m is singular (σ below 1e-6 of the largest) the factor is fixed on the range
// of m and free on its null space: the missing uᵢ complete a right-handed frame and the last,
// which meets a zero σ, is turned round when V is left-handed, so the factor is a rotation.
OrthogonalFactor FactorFromSingularVectors(const Mat3& m) {
    double gram[3][3], v[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            gram[i][j] = static_cast<double>(m.a[0][i]) * m.a[0][j] +
                         static_cast<double>(m.a[1][i]) * m.a[1][j] +
                         static_cast<double>(m.a[2][i]) * m.a[2][j];
    JacobiEigen(gram, v);
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int p, int q) { return gram[p][p] > gram[q][q]; });
    Vec3d right[3], image[3];
    double sigma[3];
    for (int k = 0; k < 3; ++k) {
        right[k] = {v[0][order[k]], v[1][order[k]], v[2][order[k]]};
        for (int i = 0; i < 3; ++i)
            image[k][i] =
                m.a[i][0] * right[k][0] + m.a[i][1] * right[k][1] + m.a[i][2] * right[k][2];
        sigma[k] = std::sqrt(Dot(image[k], image[k]));
    }
    OrthogonalFactor f{Mat3{}, 0.0f};
    if (!(sigma[0] > 0.0)) {
        for (int i = 0; i < 3; ++i)
            f.q.a[i][i] = 1.0f;
        return f;
    }
    int rank = 1;
    while (rank < 3 && sigma[rank] > sigma[0] * kRankTolerance)
        ++rank;
    Vec3d left[3];
    for (int k = 0; k < rank; ++k)
        left[k] = OrthonormalTo(image[k], left, k);
    if (rank == 1) left[1] = AnyOrthogonal(left[0]);
    const bool rightHanded = Dot(Cross(right[0], right[1]), right[2]) > 0.0;
    if (rank < 3) {
        left[2] = Cross(left[0], left[1]);
        if (!rightHanded)
            for (double& c : left[2])
                c = -c;
    } else {
        const bool leftRightHanded = Dot(Cross(left[0], left[1]), left[2]) > 0.0;
        f.determinant = leftRightHanded == rightHanded ? 1.0f : -1.0f;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            f.q.a[i][j] = static_cast<float>(left[0][i] * right[0][j] + left[1][i] * right[1][j] +
                                             left[2][i] * right[2][j]);
    return f;
}

// With ‖adj M‖ ≈ σ₁σ₂ and |det M| = σ₁σ₂σ₃, these ratios estimate σ₂/σ₁ and σ₃/σ₁. Below
// the limit the cofactors, or the determinant, carry too much rounding for the Newton
// iteration's inverse to be trusted.
bool WellConditioned(const Mat3& m, const Mat3& adjT, float det) {
    const double mOne = NormOne(m), adjOne = NormOne(adjT);
    return adjOne > kConditionLimit * mOne * mOne &&
           std::fabs(static_cast<double>(det)) > kConditionLimit * mOne * adjOne;
}

std::array<float, 4> Components(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}

Quat FromComponents(const std::array<float, 4>& c) {
    return Quat{c[0], c[1], c[2], c[3]};
}

// The Hamilton product a·b: R(a·b) = R(a)·R(b) for column vectors.
Quat Multiply(const Quat& a, const Quat& b) {
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat Conjugate(const Quat& q) {
    return Quat{-q.x, -q.y, -q.z, q.w};
}

// The column-vector rotation matrix of a unit quaternion.
Mat3 RotationOf(const Quat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return Mat3{{{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)},
                 {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)},
                 {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)}}};
}

// All stretch factors equal: every rotation describes the stretch, so u·p can be the
// identity.
Quat SnuggleIsotropic(const Quat& q) {
    return Conjugate(q);
}

// Two factors equal and the one along axis d distinct. R(p) may be any rotation that carries
// some axis j onto ±d: one of six fixed turns h followed by a turn r about d. The scalar part
// of u·r·h equals that of (h·u)·r, which is largest when r undoes v = h·u about d, reaching
// √(v.w² + v.d²). The distinct factor then stands at j.
Quat SnuggleUniaxial(const Quat& q, float (&k)[3]) {
    const int d = k[0] == k[1] ? 2 : (k[0] == k[2] ? 1 : 0);
    const float distinct = k[d], shared = k[(d + 1) % 3];
    struct Candidate {
        Quat h;
        int j;
    };
    Candidate candidates[6];
    int count = 0;
    std::array<float, 4> halfTurn{0.0f, 0.0f, 0.0f, 0.0f};
    halfTurn[(d + 1) % 3] = 1.0f;
    candidates[count++] = {Quat{}, d};
    candidates[count++] = {FromComponents(halfTurn), d};
    for (int j = 0; j < 3; ++j) {
        if (j == d) continue;
        const int about = 3 - j - d;
        for (const float sign : {1.0f, -1.0f}) {
            std::array<float, 4> quarterTurn{0.0f, 0.0f, 0.0f, kSqrtHalf};
            quarterTurn[about] = sign * kSqrtHalf;
            candidates[count++] = {FromComponents(quarterTurn), j};
        }
    }
    int best = 0;
    double bestScore = -1.0;
    for (int c = 0; c < count; ++c) {
        const auto v = Components(Multiply(candidates[c].h, q));
        const double score = static_cast<double>(v[3]) * v[3] + static_cast<double>(v[d]) * v[d];
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    const auto v = Components(Multiply(candidates[best].h, q));
    const double n = std::sqrt(bestScore);
    std::array<float, 4> turn{0.0f, 0.0f, 0.0f, 1.0f};
    if (n > 0.0) {
        turn[d] = static_cast<float>(-v[d] / n);
        turn[3] = static_cast<float>(v[3] / n);
    }
    for (float& f : k)
        f = shared;
    k[candidates[best].j] = distinct;
    return Multiply(FromComponents(turn), candidates[best].h);
}

// All factors distinct: p ranges over the 24 rotations that permute the axes with signs.
// Their quaternions are ±eᵢ, (±eᵢ ± eⱼ)·√½ and (±1, ±1, ±1, ±1)/2, so the largest scalar part
// of u·p is the largest of |uᵢ|, the two largest summed times √½ and the half-sum of all,
// each reached with the signs of u. The factors follow the axes that R(p) exchanges.
Quat SnuggleOctahedral(const Quat& q, float (&k)[3]) {
    const auto c = Components(q);
    std::array<float, 4> magnitude;
    for (int i = 0; i < 4; ++i)
        magnitude[i] = std::fabs(c[i]);
    int order[4] = {0, 1, 2, 3};
    std::stable_sort(order, order + 4, [&](int a, int b) { return magnitude[a] > magnitude[b]; });
    const int hi = order[0], lo = order[1];
    const float big = magnitude[hi];
    const float two = (magnitude[hi] + magnitude[lo]) * kSqrtHalf;
    const float all = (magnitude[0] + magnitude[1] + magnitude[2] + magnitude[3]) * 0.5f;
    const auto withSignOf = [&](int i, float value) { return c[i] < 0.0f ? -value : value; };
    std::array<float, 4> g{0.0f, 0.0f, 0.0f, 0.0f};
    if (all > two && all > big) {
        for (int i = 0; i < 4; ++i)
            g[i] = withSignOf(i, 0.5f);
    } else if (two > big) {
        g[hi] = withSignOf(hi, kSqrtHalf);
        g[lo] = withSignOf(lo, kSqrtHalf);
    } else {
        g[hi] = withSignOf(hi, 1.0f);
    }
    // The scalar part of u·p is u·conj(p) as four-vectors, so p = conj(g).
    const Quat p = Conjugate(FromComponents(g));
    // K' = R(p)ᵀ·K·R(p): factor i of K' is the one of the axis that column i of R(p) holds.
    const Mat3 r = RotationOf(p);
    const float old[3] = {k[0], k[1], k[2]};
    for (int i = 0; i < 3; ++i) {
        int from = 0;
        for (int j = 1; j < 3; ++j)
            if (std::fabs(r.a[j][i]) > std::fabs(r.a[from][i])) from = j;
        k[i] = old[from];
    }
    return p;
}

}  // namespace

void KivGetScaleFromMatrix(const KivLegacyMatrix& m, float (&s)[3]) {
    for (int k = 0; k < 3; ++k)
        s[k] = std::sqrt(m[k][0] * m[k][0] + m[k][1] * m[k][1] + m[k][2] * m[k][2]);
}

void KivGetScaleFromMatrix(const KivLegacyMatrix& m, KivPosition& p) {
    float s[3];
    KivGetScaleFromMatrix(m, s);
    p.x = s[0];
    p.y = s[1];
    p.z = s[2];
}

void StripTranslationFromMatrix(KivLegacyMatrix& m) {
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
}

void KivExtractTranslationFromMatrix(const KivLegacyMatrix& m, KivLegacyMatrix& out) {
    const float t[3] = {m[3][0], m[3][1], m[3][2]};
    KivSetTranslate(t, out);
}

void KivExtractOrientationFromMatrix(KivLegacyMatrix& out, const KivLegacyMatrix& m,
                                     const KivPosition* scale) {
    float s[3];
    if (scale != nullptr) {
        s[0] = scale->x;
        s[1] = scale->y;
        s[2] = scale->z;
    } else {
        KivGetScaleFromMatrix(m, s);
    }
    KivLegacyMatrix scaleMatrix, inverse;
    KivSetScale(s, scaleMatrix);
    KivInvertMatrix(scaleMatrix, inverse);
    KivMatrixMultiply(inverse, m, out);
    StripTranslationFromMatrix(out);
}

void KivExtractOrientationFromMatrix(KivPosition& out, const KivLegacyMatrix& m,
                                     const KivPosition* scale) {
    KivLegacyMatrix orientation;
    KivExtractOrientationFromMatrix(orientation, m, scale);
    KivMatrixToPosition(orientation, &out);
}

float KivSubmatrixDeterminant(const KivLegacyMatrix& m) {
    const KivTripleProductSums sums = KivSubmatrixTripleProducts(m);
    return static_cast<float>(sums.positive + sums.negative);
}

bool KivDecomposeEuler(const KivLegacyMatrix& m, float (&t)[3], float (&r)[3], float (&s)[3],
                       float) {
    float measured[3];
    KivGetScaleFromMatrix(m, measured);
    float w[3];
    for (int k = 0; k < 3; ++k)
        w[k] = std::fabs(measured[k]) < kSmallestEulerScale ? kSmallestEulerScale : measured[k];
    if (KivSubmatrixDeterminant(m) < 0.0f)
        for (float& k : w)
            k = -k;
    constexpr double halfPi = std::numbers::pi / 2.0;
    const float x = m[2][0] / w[2];
    double r1, c;
    if (x >= kEulerPoleSine) {
        r1 = halfPi;
        c = 0.0;
    } else if (x <= -kEulerPoleSine) {
        r1 = -halfPi;
        c = 0.0;
    } else {
        r1 = std::asin(static_cast<double>(x));
        c = std::cos(r1);
    }
    double r0, r2;
    if (std::fabs(c) > kEulerGimbalCosine) {
        r0 = std::atan2(-m[2][1] / w[2] / c, m[2][2] / w[2] / c);
        r2 = std::atan2(-m[1][0] / w[1] / c, m[0][0] / w[0] / c);
    } else {
        r2 = 0.0;
        r0 = std::atan2(static_cast<double>(m[1][2] / w[1]), static_cast<double>(m[1][1] / w[1]));
    }
    const float translation[3] = {m[3][0], m[3][1], m[3][2]};
    for (int k = 0; k < 3; ++k) {
        t[k] = translation[k];
        s[k] = measured[k];
    }
    r[0] = static_cast<float>(r0);
    r[1] = static_cast<float>(r1);
    r[2] = static_cast<float>(r2);
    return true;
}

void KivDecomposeTransformationMatrix(const KivLegacyMatrix& m, const KivPosition& pivot,
                                      KivLegacyMatrix& remainder, KivLegacyMatrix& rotation,
                                      KivPosition& scale) {
    KivLegacyMatrix pivotMatrix, pivotInverse;
    KivPositionToMatrix(&pivot, pivotMatrix);
    KivInvertMatrix(pivotMatrix, pivotInverse);

    KivLegacyMatrix linear;
    KivCopyMatrix(m, linear);
    StripTranslationFromMatrix(linear);
    float s[3];
    KivGetScaleFromMatrix(linear, s);

    KivLegacyMatrix scaleMatrix, scaleInverse, turn;
    KivSetScale(s, scaleMatrix);
    KivInvertMatrix(scaleMatrix, scaleInverse);
    KivMatrixMultiply(scaleInverse, linear, turn);

    // X = P⁻¹·S·rotation·P, listed last-applied first.
    KivLegacyMatrix x, xInverse, rest;
    KivMatrixStack(&x, &pivotMatrix, &turn, &scaleMatrix, &pivotInverse, nullptr);
    KivInvertMatrix(x, xInverse);
    KivMatrixMultiply(xInverse, m, rest);

    KivCopyMatrix(turn, rotation);
    KivCopyMatrix(rest, remainder);
    scale.x = s[0];
    scale.y = s[1];
    scale.z = s[2];
}

bool KivDecomposeVectors(const KivLegacyMatrix& m, float (&t)[3], float (&r)[3], float (&s)[3]) {
    if (m[3][3] == 0.0f) return false;
    KivLegacyMatrix local;
    KivCopyMatrix(m, local);
    for (auto& row : local)
        for (float& e : row)
            e /= m[3][3];
    KivLegacyMatrix perspective;
    KivCopyMatrix(local, perspective);
    for (int i = 0; i < 3; ++i)
        perspective[i][3] = 0.0f;
    perspective[3][3] = 1.0f;
    const KivTripleProductSums sums = KivSubmatrixTripleProducts(perspective);
    if (sums.positive + sums.negative == 0.0) return false;
    if (local[0][3] != 0.0f || local[1][3] != 0.0f || local[2][3] != 0.0f) {
        local[0][3] = local[1][3] = local[2][3] = 0.0f;
        local[3][3] = 1.0f;
    }

    const float translation[3] = {local[3][0], local[3][1], local[3][2]};
    float row[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            row[i][j] = local[i][j];

    // Gram-Schmidt from row 0 on: the removed components are the shears, which are not
    // reported.
    float scale[3];
    scale[0] = KivVectorLength(row[0]);
    KivVectorScale(row[0], 1.0f, row[0]);
    KivVectorLinearCombine(row[1], row[0], row[1], 1.0f, -KivDotProduct(row[0], row[1]));
    scale[1] = KivVectorLength(row[1]);
    KivVectorScale(row[1], 1.0f, row[1]);
    KivVectorLinearCombine(row[2], row[0], row[2], 1.0f, -KivDotProduct(row[0], row[2]));
    KivVectorLinearCombine(row[2], row[1], row[2], 1.0f, -KivDotProduct(row[1], row[2]));
    scale[2] = KivVectorLength(row[2]);
    KivVectorScale(row[2], 1.0f, row[2]);

    float normal[3];
    KivVectorCrossProduct(row[1], row[2], normal);
    if (KivDotProduct(row[0], normal) < 0.0f) {
        for (int i = 0; i < 3; ++i) {
            scale[i] = -scale[i];
            KivInvertVector(row[i]);
        }
    }

    const double r1 = std::asin(std::clamp(static_cast<double>(-row[0][2]), -1.0, 1.0));
    double r0, r2;
    if (std::cos(r1) != 0.0) {
        r0 = std::atan2(row[1][2], row[2][2]);
        r2 = std::atan2(row[0][1], row[0][0]);
    } else {
        r0 = std::atan2(row[1][0], row[1][1]);
        r2 = 0.0;
    }
    for (int k = 0; k < 3; ++k) {
        t[k] = translation[k];
        s[k] = scale[k];
    }
    r[0] = static_cast<float>(r0);
    r[1] = static_cast<float>(r1);
    r[2] = static_cast<float>(r2);
    return true;
}

float polar_decomp(const KivLegacyMatrix& M, KivLegacyMatrix& Q, KivLegacyMatrix& S) {
    const Mat3 m = UpperBlock(M);
    // The iteration runs on the transpose; it converges to Qᵀ.
    Mat3 mk = Transposed(m);
    Mat3 adjT = AdjointTranspose(mk);
    float det = mk.a[0][0] * adjT.a[0][0] + mk.a[0][1] * adjT.a[0][1] + mk.a[0][2] * adjT.a[0][2];
    if (!WellConditioned(mk, adjT, det)) {
        const OrthogonalFactor f = FactorFromSingularVectors(m);
        mk = Transposed(f.q);
        det = f.determinant;
    } else {
        float mOne = NormOne(mk), mInf = NormInf(mk);
        for (int iteration = 0; iteration < kMaxPolarIterations; ++iteration) {
            const float adjOne = NormOne(adjT), adjInf = NormInf(adjT);
            const float gamma =
                std::sqrt(std::sqrt((adjOne * adjInf) / (mOne * mInf)) / std::fabs(det));
            const float g1 = gamma * 0.5f;
            const float g2 = 0.5f / (gamma * det);
            Mat3 change = mk;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    mk.a[i][j] = g1 * mk.a[i][j] + g2 * adjT.a[i][j];
                    change.a[i][j] -= mk.a[i][j];
                }
            const float changeOne = NormOne(change);
            mOne = NormOne(mk);
            mInf = NormInf(mk);
            if (!(changeOne > mOne * kPolarTolerance)) break;
            adjT = AdjointTranspose(mk);
            det = mk.a[0][0] * adjT.a[0][0] + mk.a[0][1] * adjT.a[0][1] + mk.a[0][2] * adjT.a[0][2];
        }
    }
    Pad(Transposed(mk), Q);
    Mat3 s = Product(mk, m);
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            s.a[i][j] = s.a[j][i] = 0.5f * (s.a[i][j] + s.a[j][i]);
    Pad(s, S);
    return det;
}

Quat spect_decomp(const KivLegacyMatrix& S, KivLegacyMatrix& U) {
    double a[3][3], v[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = S[i][j];
    JacobiEigen(a, v);
    KivIdentityMatrix(U);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            U[i][j] = static_cast<float>(v[i][j]);
    return Quat{static_cast<float>(a[0][0]), static_cast<float>(a[1][1]),
                static_cast<float>(a[2][2]), 1.0f};
}

Quat snuggle(Quat q, Quat* k) {
    float factors[3] = {k->x, k->y, k->z};
    Quat p;
    if (factors[0] == factors[1] && factors[0] == factors[2]) {
        p = SnuggleIsotropic(q);
    } else if (factors[0] == factors[1] || factors[0] == factors[2] || factors[1] == factors[2]) {
        p = SnuggleUniaxial(q, factors);
    } else {
        p = SnuggleOctahedral(q, factors);
    }
    k->x = factors[0];
    k->y = factors[1];
    k->z = factors[2];
    return p;
}

Quat quat_from_matrix(const KivLegacyMatrix& M) {
    // The same element formulas as the legacy matrix-to-quaternion conversion.
    KivQuat q;
    KivMatrixToQuat(M, q);
    return Quat{q.x, q.y, q.z, q.w};
}

void decomp_affine(const KivLegacyMatrix& A, AffineParts* parts) {
    parts->t = Quat{A[0][3], A[1][3], A[2][3], 0.0f};
    KivLegacyMatrix q, s, u;
    const float det = polar_decomp(A, q, s);
    if (det < 0.0f) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                q[i][j] = -q[i][j];
        parts->f = -1.0f;
    } else {
        parts->f = 1.0f;
    }
    parts->q = quat_from_matrix(q);
    parts->k = spect_decomp(s, u);
    parts->u = quat_from_matrix(u);
    const Quat p = snuggle(parts->u, &parts->k);
    parts->u = Multiply(parts->u, p);
}

void invert_affine(const AffineParts* parts, AffineParts* inverse) {
    const auto reciprocal = [](float k) { return k == 0.0f ? 0.0f : 1.0f / k; };
    AffineParts r;
    r.f = parts->f;
    r.q = Conjugate(parts->q);
    r.u = Multiply(parts->q, parts->u);
    r.k = Quat{reciprocal(parts->k.x), reciprocal(parts->k.y), reciprocal(parts->k.z), parts->k.w};
    // t' = −L⁻¹·t with L⁻¹ = R(q')·R(u')·K(f/k)·R(u')⁻¹, applied through quaternion sandwiches.
    Quat t{-parts->t.x, -parts->t.y, -parts->t.z, 0.0f};
    t = Multiply(Conjugate(r.u), Multiply(t, r.u));
    t = Quat{r.k.x * t.x, r.k.y * t.y, r.k.z * t.z, 0.0f};
    const Quat p = Multiply(r.q, r.u);
    t = Multiply(p, Multiply(t, Conjugate(p)));
    r.t = r.f > 0.0f ? Quat{t.x, t.y, t.z, 0.0f} : Quat{-t.x, -t.y, -t.z, 0.0f};
    *inverse = r;
}
