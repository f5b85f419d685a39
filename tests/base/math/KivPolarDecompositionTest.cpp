/*
 * Tests the splitting of 4×4 matrices into translation, rotation and scale: by Euler angles, about
 * a pivot, and by polar and spectral decomposition. The main method is a round trip that takes a
 * matrix apart, rebuilds it from the parts and compares the result with the input. Two layouts
 * meet here: the Euler and pivot routines keep the translation in row 3, for row vectors, while
 * the affine routines read it from column 3, for column vectors. A matrix must therefore be
 * transposed when it passes from one group to the other.
 */
#include "base/math/KivPolarDecomposition.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

using Mat3 = std::array<std::array<double, 3>, 3>;

void ExpectMatrixNear(const KivLegacyMatrix& a, const KivLegacyMatrix& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element " << r << ", " << c;
}

void ExpectNear(const Mat3& a, const Mat3& b, double tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element " << r << ", " << c;
}

// Widens the upper 3×3 part to double, so that the checks add little rounding of their own.
Mat3 Block(const KivLegacyMatrix& m) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j];
    return r;
}

Mat3 Product(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Mat3 Transposed(const Mat3& a) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[j][i];
    return r;
}

// Cofactor expansion along the first row; the sign tells a rotation from a reflection.
double Determinant(const Mat3& a) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

Mat3 Diagonal(double x, double y, double z) {
    return Mat3{{{x, 0, 0}, {0, y, 0}, {0, 0, z}}};
}

// The column-vector rotation of a quaternion, normalised here.
Mat3 Rotation(const Quat& q) {
    // Without this division, a quaternion slightly off unit length would add an error of its own
    // to the matrix.
    const double n =
        std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    const double x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
    return Mat3{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                 {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                 {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// Q orthogonal, S symmetric with non-negative eigenvalues, Q·S = M.
void ExpectPolarFactors(const Mat3& m, const KivLegacyMatrix& q, const KivLegacyMatrix& s) {
    const Mat3 qb = Block(q), sb = Block(s);
    // QᵀQ = 1 also holds for a reflection, so callers check the sign of Q's determinant
    // themselves.
    ExpectNear(Product(Transposed(qb), qb), Diagonal(1, 1, 1), 1e-5);
    // Zero tolerance: S must be exactly symmetric, not just nearly.
    ExpectNear(sb, Transposed(sb), 0.0);
    ExpectNear(Product(qb, sb), m, 1e-4);
    KivLegacyMatrix u;
    // The eigenvalues of S come from its spectral decomposition. A singular block has some at
    // zero, which rounding may push slightly below, hence the limit of -1e-5.
    const Quat k = spect_decomp(s, u);
    for (const float e : {k.x, k.y, k.z})
        EXPECT_GT(e, -1e-5f);
    EXPECT_EQ(q[3][3], 1.0f);
    EXPECT_EQ(s[0][3], 0.0f);
}

// Fills rows 0 to 2 in all four columns, so column 3 carries a translation while the bottom row
// stays (0, 0, 0, 1).
void RandomBlock(std::mt19937& rng, KivLegacyMatrix& m) {
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    KivIdentityMatrix(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = d(rng);
}

// A = T(t)·R(q)·R(u)·K(f·k)·R(u)ᵀ, column-vector convention.
void Recompose(const AffineParts& p, Mat3& linear, std::array<double, 3>& t) {
    // The sign f goes into the three factors. Negating a 3×3 block negates its determinant, so f =
    // -1 expresses a mirrored matrix although q and u are proper rotations.
    const Mat3 ru = Rotation(p.u);
    const Mat3 k = Diagonal(p.f * p.k.x, p.f * p.k.y, p.f * p.k.z);
    linear = Product(Product(Rotation(p.q), ru), Product(k, Transposed(ru)));
    t = {p.t.x, p.t.y, p.t.z};
}

TEST(KivPolarDecomposition, EulerDecompositionRecomposesScaleTurnsAndShift) {
    std::mt19937 rng(101);
    // The middle angle stays below π/2 ≈ 1.571 in size, away from the pole where the outer two
    // angles merge. The scales are positive because the routine returns positive ones, as the
    // mirror case below shows.
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), tilt(-1.5f, 1.5f), scale(0.2f, 4.0f);
    for (int i = 0; i < 300; ++i) {
        const float e[3] = {angle(rng), tilt(rng), angle(rng)};
        const float s[3] = {scale(rng), scale(rng), scale(rng)}, t[3] = {1.0f, -2.0f, 3.0f};
        KivLegacyMatrix sm, rx, ry, rz, tm, m;
        KivSetScale(s, sm);
        SetMatrixToRotateX(rx, e[0]);
        SetMatrixToRotateY(ry, e[1]);
        SetMatrixToRotateZ(rz, e[2]);
        KivSetTranslate(t, tm);
        // The list ends with null and names the factors from right to left: this forms
        // sm·rz·ry·rx·tm, so a row vector is scaled first and shifted last.
        KivMatrixStack(&m, &tm, &rx, &ry, &rz, &sm, nullptr);
        float dt[3], dr[3], ds[3];
        EXPECT_TRUE(KivDecomposeEuler(m, dt, dr, ds, 0.0f));
        KivSetScale(ds, sm);
        SetMatrixToRotateX(rx, dr[0]);
        SetMatrixToRotateY(ry, dr[1]);
        SetMatrixToRotateZ(rz, dr[2]);
        KivSetTranslate(dt, tm);
        KivLegacyMatrix again;
        KivMatrixStack(&again, &tm, &rx, &ry, &rz, &sm, nullptr);
        // Compares rebuilt matrices instead of angles, since different angle triples can describe
        // the same turn.
        ExpectMatrixNear(again, m, 2e-3f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(ds[k], s[k], 1e-5f * s[k] + 1e-6f);
    }
    // A quarter turn about y, which puts the middle angle at the pole. The x and z turns then act
    // about the same axis, so the split between them is free, and the last angle is expected to be
    // exactly 0.
    KivLegacyMatrix pole;
    KivIdentityMatrix(pole);
    pole[2][0] = 1.0f;
    pole[2][2] = 0.0f;
    pole[0][0] = 0.0f;
    pole[0][2] = -1.0f;
    float t[3], r[3], s[3];
    KivDecomposeEuler(pole, t, r, s, 0.0f);
    EXPECT_EQ(r[1], kHalfPi);
    EXPECT_EQ(r[2], 0.0f);

    KivLegacyMatrix mirror;
    // The factor -2 comes back as 2, so the mirroring does not show in the scales.
    SetMatrixToScaleXYZ(mirror, -2.0f, 3.0f, 4.0f);
    KivDecomposeEuler(mirror, t, r, s, 0.0f);
    EXPECT_EQ(s[0], 2.0f);
    EXPECT_EQ(s[1], 3.0f);
}

TEST(KivPolarDecomposition, TransformationSplitsAboutThePivot) {
    KivLegacyMatrix scale, turn, shift, m;
    SetMatrixToScaleXYZ(scale, 2, 3, 4);
    const float e[3] = {0.4f, -0.9f, 1.3f}, t[3] = {5, 6, 7};
    KivVectorRotateMatrix(e, turn);
    KivSetTranslate(t, shift);
    KivMatrixStack(&m, &shift, &turn, &scale, nullptr);

    KivLegacyMatrix remainder, rotation;
    // The angles are preset to show that the call writes the scale into x, y and z and leaves rotX
    // alone.
    KivPosition s{0, 0, 0, 11, 12, 13};
    KivDecomposeTransformationMatrix(m, KivPosition{}, remainder, rotation, s);
    EXPECT_NEAR(s.x, 2.0f, 1e-5f);
    EXPECT_NEAR(s.y, 3.0f, 1e-5f);
    EXPECT_NEAR(s.z, 4.0f, 1e-5f);
    EXPECT_EQ(s.rotX, 11.0f);
    ExpectMatrixNear(rotation, turn, 1e-5f);
    ExpectMatrixNear(remainder, shift, 1e-4f);

    // About another pivot, P⁻¹·S·rotation·P·remainder rebuilds m.
    const KivPosition pivot{1, -2, 3, 30, 40, 50};
    KivDecomposeTransformationMatrix(m, pivot, remainder, rotation, s);
    KivLegacyMatrix p, pInverse, sm, rebuilt;
    KivPositionToMatrix(&pivot, p);
    KivInvertMatrix(p, pInverse);
    KivSetScale(s, sm);
    KivMatrixStack(&rebuilt, &remainder, &p, &rotation, &sm, &pInverse, nullptr);
    ExpectMatrixNear(rebuilt, m, 1e-4f);
}

TEST(KivPolarDecomposition, OrientationDividesTheScaleOut) {
    KivLegacyMatrix scale, turn, m, out;
    SetMatrixToScaleXYZ(scale, 2, 3, 4);
    const KivPosition angles{0, 0, 0, 10, 20, 30};
    KivPositionToMatrix(&angles, turn);
    KivMatrixMultiply(scale, turn, m);
    m[3][0] = 9.0f;
    // No scale is passed, so the factors 2, 3 and 4 have to be found in m itself. The translation
    // 9 must not appear in the result.
    KivExtractOrientationFromMatrix(out, m, nullptr);
    ExpectMatrixNear(out, turn, 1e-6f);
    KivPosition position;
    // The overload for a position returns the turn as angles in the units of KivPosition, 20 for
    // rotY, with no translation.
    KivExtractOrientationFromMatrix(position, m, nullptr);
    EXPECT_NEAR(position.rotY, 20.0f, 1e-3f);
    EXPECT_EQ(position.x, 0.0f);

    // A zero factor makes the scale singular: m comes back without its translation.
    const KivPosition flat{1, 0, 1, 0, 0, 0};
    KivExtractOrientationFromMatrix(out, m, &flat);
    KivLegacyMatrix expected;
    KivCopyMatrix(m, expected);
    StripTranslationFromMatrix(expected);
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);

    float s[3];
    KivGetScaleFromMatrix(m, s);
    EXPECT_NEAR(s[2], 4.0f, 1e-6f);
    KivExtractTranslationFromMatrix(m, out);
    EXPECT_EQ(out[3][0], 9.0f);
    EXPECT_EQ(out[0][0], 1.0f);
    // 2·3·4 = 24: a turn does not change the determinant, and the translation lies outside the 3×3
    // part.
    EXPECT_NEAR(KivSubmatrixDeterminant(m), 24.0f, 1e-4f);
}

TEST(KivPolarDecomposition, UnmatrixRecomposesAndNormalisesByTheLastElement) {
    std::mt19937 rng(103);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), tilt(-1.5f, 1.5f), scale(0.2f, 4.0f);
    for (int i = 0; i < 300; ++i) {
        const float e[3] = {angle(rng), tilt(rng), angle(rng)};
        const float s[3] = {scale(rng), scale(rng), scale(rng)}, t[3] = {4.0f, 5.0f, -6.0f};
        KivLegacyMatrix sm, rm, tm, m;
        KivSetScale(s, sm);
        KivVectorRotateMatrix(e, rm);
        KivSetTranslate(t, tm);
        KivMatrixStack(&m, &tm, &rm, &sm, nullptr);
        float dt[3], dr[3], ds[3];
        ASSERT_TRUE(KivDecomposeVectors(m, dt, dr, ds));
        KivSetScale(ds, sm);
        KivVectorRotateMatrix(dr, rm);
        KivSetTranslate(dt, tm);
        KivLegacyMatrix again;
        KivMatrixStack(&again, &tm, &rm, &sm, nullptr);
        ExpectMatrixNear(again, m, 2e-3f);
    }
    KivLegacyMatrix m;
    // With the last element at 2, the parts come out as if the matrix had been divided by 2: the
    // shift 8 becomes 4, and the scales 2 and 6 become 1 and 3.
    SetMatrixToScaleXYZ(m, 2, 4, 6);
    m[3][0] = 8.0f;
    m[3][3] = 2.0f;
    float t[3], r[3], s[3];
    ASSERT_TRUE(KivDecomposeVectors(m, t, r, s));
    EXPECT_EQ(t[0], 4.0f);
    EXPECT_FLOAT_EQ(s[0], 1.0f);
    EXPECT_FLOAT_EQ(s[2], 3.0f);

    SetMatrixToScaleXYZ(m, -1, 1, 1);  // a mirror turns every scale negative
    ASSERT_TRUE(KivDecomposeVectors(m, t, r, s));
    // Three scales of -1 have the product -1, which is the determinant of the input. The two extra
    // sign changes amount to a half turn about x, which the rotation has to take up.
    EXPECT_EQ(s[0] + s[1] + s[2], -3.0f);

    // One array can serve as three outputs because a failing call writes nothing. The first matrix
    // cannot be divided by its last element 0, and the second has a zero scale.
    float untouched[3] = {7, 7, 7};
    m[3][3] = 0.0f;
    EXPECT_FALSE(KivDecomposeVectors(m, untouched, untouched, untouched));
    SetMatrixToScaleXYZ(m, 1, 0, 1);
    EXPECT_FALSE(KivDecomposeVectors(m, untouched, untouched, untouched));
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST(KivPolarDecomposition, PolarFactorsRandomBlocks) {
    std::mt19937 rng(107);
    for (int i = 0; i < 300; ++i) {
        KivLegacyMatrix m, q, s;
        RandomBlock(rng, m);
        const float det = polar_decomp(m, q, s);
        ExpectPolarFactors(Block(m), q, s);
        // S has no negative eigenvalue, so a mirrored block must show in Q, whose determinant is
        // then -1.
        EXPECT_EQ(det < 0.0f, Determinant(Block(m)) < 0.0);
        EXPECT_NEAR(Determinant(Block(q)), det < 0.0f ? -1.0 : 1.0, 1e-5);
    }
}

TEST(KivPolarDecomposition, SingularBlocksGetARotationFactor) {
    std::mt19937 rng(109);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    // Rank 0 is the zero block. A singular block does not fix Q uniquely, and the checks below
    // demand that a proper rotation is picked, not a reflection.
    for (int rank = 0; rank <= 2; ++rank) {
        for (int i = 0; i < 100; ++i) {
            // A sum of `rank` outer products a·bᵀ; the columns are exact in float.
            KivLegacyMatrix m;
            KivIdentityMatrix(m);
            // Clears the ones that the identity left on the diagonal, since the outer products are
            // added on top.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[r][c] = 0.0f;
            for (int k = 0; k < rank; ++k) {
                const float a[3] = {d(rng), d(rng), d(rng)}, b[3] = {d(rng), d(rng), d(rng)};
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        m[r][c] += a[r] * b[c];
            }
            if (rank == 2) {  // make the determinant exactly 0: column 2 = 2·column 0
                for (int r = 0; r < 3; ++r)
                    m[r][2] = 2.0f * m[r][0];
            }
            KivLegacyMatrix q, s;
            const float det = polar_decomp(m, q, s);
            ASSERT_TRUE(KivCheckMatrixForBadFloats(q));
            ExpectPolarFactors(Block(m), q, s);
            EXPECT_NEAR(Determinant(Block(q)), 1.0, 1e-5);
            // Must be exactly zero, not a rounding residue, because callers read the sign to learn
            // whether Q is a reflection.
            EXPECT_EQ(det, 0.0f);
        }
    }
}

TEST(KivPolarDecomposition, SpectralDecompositionDiagonalisesSymmetricBlocks) {
    std::mt19937 rng(113);
    for (int i = 0; i < 200; ++i) {
        KivLegacyMatrix m, s, u;
        RandomBlock(rng, m);
        const Mat3 b = Block(m);
        // BᵀB has non-negative eigenvalues, and mirrored elements sum the same products in the
        // same order, so the block is symmetric even after rounding.
        const Mat3 sym = Product(Transposed(b), b);
        KivIdentityMatrix(s);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s[r][c] = static_cast<float>(sym[r][c]);
        const Quat k = spect_decomp(s, u);
        EXPECT_EQ(k.w, 1.0f);
        const Mat3 ub = Block(u);
        // The eigenvectors must form a proper rotation, since a quaternion cannot express a
        // reflection.
        EXPECT_NEAR(Determinant(ub), 1.0, 1e-5);
        // U·diag(k)·Uᵀ must give back S. The tolerance grows with the eigenvalues because float
        // rounding is relative to their size.
        ExpectNear(Product(Product(ub, Diagonal(k.x, k.y, k.z)), Transposed(ub)), Block(s),
                   1e-4 * (1.0 + std::fabs(k.x) + std::fabs(k.y) + std::fabs(k.z)));
    }
}

// The 48 unit quaternions of the axis permutations with signs, found by trying every
// component from {0, ±½, ±√½, ±1} with one magnitude for all non-zero components.
std::vector<Quat> SignedPermutationQuats() {
    // One component of size 1 gives 8 quaternions, two of √½ give 24 and four of ½ give 16, 48 in
    // all. That is 24 rotations, present as both q and -q.
    const float values[] = {0.0f, 0.5f, -0.5f, 0.70710677f, -0.70710677f, 1.0f, -1.0f};
    std::vector<Quat> found;
    for (const float x : values)
        for (const float y : values)
            for (const float z : values)
                for (const float w : values) {
                    float magnitude = 0.0f;
                    bool oneMagnitude = true;
                    for (const float c : {x, y, z, w}) {
                        if (c == 0.0f) continue;
                        // Exact comparison works because equal magnitudes stem from the same
                        // constant in the table.
                        if (magnitude != 0.0f && std::fabs(c) != magnitude) oneMagnitude = false;
                        magnitude = std::fabs(c);
                    }
                    // The tolerance absorbs the rounding of √½. Three components of ½, for
                    // example, sum to 0.75 and are dropped.
                    if (oneMagnitude && std::fabs(x * x + y * y + z * z + w * w - 1.0f) < 1e-6f)
                        found.push_back(Quat{x, y, z, w});
                }
    return found;
}

// Hamilton product: for unit quaternions Rotation(Multiply(a, b)) equals Rotation(a)·Rotation(b),
// so b acts first on a column vector.
Quat Multiply(const Quat& a, const Quat& b) {
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Four normal samples scaled to unit length are spread evenly over the rotations, which uniform
// samples from a cube would not be.
Quat RandomUnit(std::mt19937& rng) {
    std::normal_distribution<float> d;
    Quat q{d(rng), d(rng), d(rng), d(rng)};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quat{q.x / n, q.y / n, q.z / n, q.w / n};
}

// Builds R·K·Rᵀ, a stretch by k along the axes given by u. Different pairs of u and k can give the
// same matrix, and this is the freedom that snuggle uses.
Mat3 Stretch(const Quat& u, const Quat& k) {
    const Mat3 r = Rotation(u);
    return Product(Product(r, Diagonal(k.x, k.y, k.z)), Transposed(r));
}

TEST(KivPolarDecomposition, SnuggleKeepsTheStretchAndComesClosestToTheIdentity) {
    const std::vector<Quat> group = SignedPermutationQuats();
    ASSERT_EQ(group.size(), 48u);
    std::mt19937 rng(127);
    // Covers three distinct factors, two equal ones with the odd one on each axis in turn, and
    // three equal ones, because the set of equivalent rotations differs between these cases.
    const Quat factorSets[] = {{1.0f, 2.0f, 3.0f, 1.0f},
                               {2.0f, 2.0f, 5.0f, 1.0f},
                               {2.0f, 5.0f, 2.0f, 1.0f},
                               {5.0f, 2.0f, 2.0f, 1.0f},
                               {3.0f, 3.0f, 3.0f, 1.0f}};
    for (const Quat& factors : factorSets) {
        const bool isotropic = factors.x == factors.y && factors.y == factors.z;
        int distinct = -1;  // the unequal axis of a uniaxial stretch
        if (!isotropic && factors.x == factors.y) distinct = 2;
        if (!isotropic && factors.x == factors.z) distinct = 1;
        if (!isotropic && factors.y == factors.z) distinct = 0;
        const int samples = distinct < 0 ? 200 : 50;  // the uniaxial search is costlier
        for (int i = 0; i < samples; ++i) {
            const Quat u = RandomUnit(rng);
            Quat k = factors;
            // k is passed by pointer and may come back reordered. The new frame u·p with the new k
            // must describe the same stretch as u with the original factors.
            const Quat p = snuggle(u, &k);
            const Quat snug = Multiply(u, p);
            ExpectNear(Stretch(snug, k), Stretch(u, factors), 1e-4);
            // |w| is the cosine of half the turn angle, so 1 means no turn at all. The absolute
            // value is taken because q and -q are the same rotation.
            const float best = std::fabs(snug.w);
            // With equal factors the stretch looks the same in every frame, so u can be undone
            // completely.
            if (isotropic) {
                EXPECT_NEAR(best, 1.0f, 1e-5f);
                continue;
            }
            // No equivalent rotation is closer: the signed permutations, and for a uniaxial
            // stretch those followed by any turn about the distinct axis.
            float closest = 0.0f;
            for (const Quat& g : group) {
                if (distinct < 0) {
                    closest = std::max(closest, std::fabs(Multiply(u, g).w));
                    continue;
                }
                for (int step = 0; step < 180; ++step) {  // every 2 degrees
                    // The half angle runs from 0 to 179 degrees, so the turn itself covers 0 to
                    // 358.
                    const float half = step * std::numbers::pi_v<float> / 180.0f;
                    std::array<float, 4> turn{0, 0, 0, std::cos(half)};
                    turn[distinct] = std::sin(half);
                    const Quat about{turn[0], turn[1], turn[2], turn[3]};
                    closest = std::max(closest, std::fabs(Multiply(Multiply(u, about), g).w));
                }
            }
            // The two bounds work together: no candidate beats snuggle, and the best one comes
            // close to it, which shows that the search covers the right rotations. The grid misses
            // the ideal half angle by at most 0.5 degrees, which lowers |w| by less than 1e-4.
            EXPECT_LE(closest, best + 1e-5f);
            EXPECT_GE(closest, best - 1e-3f);  // the search reaches it too
        }
    }
}

TEST(KivPolarDecomposition, AffinePartsRecomposeTheMatrix) {
    std::mt19937 rng(131);
    for (int i = 0; i < 300; ++i) {
        KivLegacyMatrix a;
        RandomBlock(rng, a);
        if (i % 3 == 0) {  // a shear-free scale and turn, so that factors may repeat
            const Quat q = RandomUnit(rng);
            const Mat3 r = Rotation(q);
            // Gives 1.5 for even i and 2.5 for odd i. Columns 0 and 1 share this factor while
            // column 2 keeps 1, so the stretch has two equal factors.
            const double s = 1.5 + (i % 2);
            for (int row = 0; row < 3; ++row)
                for (int c = 0; c < 3; ++c)
                    a[row][c] = static_cast<float>(r[row][c] * (c == 2 ? 1.0 : s));
        }
        AffineParts parts;
        decomp_affine(a, &parts);
        Mat3 linear;
        std::array<double, 3> t;
        Recompose(parts, linear, t);
        ExpectNear(linear, Block(a), 2e-4);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(t[k], a[k][3]);
        EXPECT_EQ(parts.f, Determinant(Block(a)) < 0.0 ? -1.0f : 1.0f);

        AffineParts inverse;
        // Inverts the parts, not the matrix, so the result must again fit the form that Recompose
        // expects.
        invert_affine(&parts, &inverse);
        Mat3 inverseLinear;
        std::array<double, 3> inverseT;
        Recompose(inverse, inverseLinear, inverseT);
        const Mat3 product = Product(linear, inverseLinear);
        // Looser than the check of linear itself, because inverting a nearly singular random block
        // magnifies rounding.
        ExpectNear(product, Diagonal(1, 1, 1), 2e-3);
        for (int k = 0; k < 3; ++k) {  // A·(A⁻¹·0) = 0: L·t' + t = 0
            const double back = linear[k][0] * inverseT[0] + linear[k][1] * inverseT[1] +
                                linear[k][2] * inverseT[2] + t[k];
            EXPECT_NEAR(back, 0.0, 2e-3 * (1.0 + std::fabs(t[k])));
        }
    }
}

TEST(KivPolarDecomposition, AffinePartsReadTheTranslationFromColumnThree) {
    KivLegacyMatrix legacy;
    const float shift[3] = {1, 2, 3};
    KivSetTranslate(shift, legacy);
    AffineParts parts;
    decomp_affine(legacy, &parts);
    // The shift sits in row 3 here, so column 3 reads as zero and the translation goes missing
    // without an error until the matrix is transposed below.
    EXPECT_EQ(parts.t.x, 0.0f);
    EXPECT_EQ(parts.t.z, 0.0f);
    KivLegacyMatrix columns;
    TransposeMatrix(legacy, columns);
    decomp_affine(columns, &parts);
    EXPECT_EQ(parts.t.x, 1.0f);
    EXPECT_EQ(parts.t.z, 3.0f);
    EXPECT_EQ(parts.t.w, 0.0f);
    // A matrix without a turn may give w as 1 or -1, since both stand for the identity.
    EXPECT_NEAR(std::fabs(parts.q.w), 1.0f, 1e-6f);

    // A flat block still decomposes into finite parts that rebuild it.
    KivLegacyMatrix flat;
    SetMatrixToScaleXYZ(flat, 2.0f, 0.0f, 3.0f);
    decomp_affine(flat, &parts);
    Mat3 linear;
    std::array<double, 3> t;
    Recompose(parts, linear, t);
    ExpectNear(linear, Block(flat), 1e-5);
    // A determinant of zero counts as not mirrored, so f is 1.
    EXPECT_EQ(parts.f, 1.0f);
}

}  // namespace
