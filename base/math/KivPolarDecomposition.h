#pragma once
// Taking transformations apart into translation, rotation and scale, in three layers:
// - decompositions of legacy matrices (row vectors, translation in row 3; see
//   KivLegacyMatrix.h): scale from row lengths, orientation with the scale divided out,
//   Euler angles, and the split about a pivot used by key frames and the SIMD decomposition;
// - the general decomposition of a matrix into translation, Euler angles, scale and shears
//   ("unmatrix", Thomas, Graphics Gems II);
// - the polar decomposition of an affine matrix into translation, essential rotation,
//   stretch rotation and stretch factors (Shoemake and Duff, Graphics Gems IV).
//
// The polar layer works in the column-vector convention of its publication: an affine
// matrix A has its translation in column 3 (A[0][3], A[1][3], A[2][3]), so a legacy matrix
// must be transposed before it is given to decomp_affine. Its quaternions (Quat) put the
// scalar last, unlike KivQuat.
// Stateless and reentrant.

#include "base/math/KivValueTypes.h"

// Decompositions of legacy matrices.

// The lengths of rows 0, 1 and 2.
void KivGetScaleFromMatrix(const KivLegacyMatrix& m, float (&s)[3]);
// The same into the position's first three floats; its angles are left as they are.
void KivGetScaleFromMatrix(const KivLegacyMatrix& m, KivPosition& p);
// Row 3's x, y and z become 0.
void StripTranslationFromMatrix(KivLegacyMatrix& m);
// out = T(row 3 of m).
void KivExtractTranslationFromMatrix(const KivLegacyMatrix& m, KivLegacyMatrix& out);
// out = S(s)⁻¹·m without its translation, s being scale's first three floats or, for a
// null scale, the row lengths of m. A zero factor makes S(s) singular and its inverse the
// identity, so out is then m without its translation.
void KivExtractOrientationFromMatrix(KivLegacyMatrix& out, const KivLegacyMatrix& m,
                                     const KivPosition* scale);
// That orientation as a position: translation 0, angles in degrees.
void KivExtractOrientationFromMatrix(KivPosition& out, const KivLegacyMatrix& m,
                                     const KivPosition* scale);
// The determinant of the upper-left 3×3 block, positive and negative triple products
// summed apart, then added.
float KivSubmatrixDeterminant(const KivLegacyMatrix& m);
// m = S(s)·R_Z(r2)·R_Y(r1)·R_X(r0)·T(t), angles in radians; s holds the measured row
// lengths (positive even for a mirror). Tiny scales are clamped to 0.0001 for the angles,
// so it never divides by zero; always true. The last argument is not read.
bool KivDecomposeEuler(const KivLegacyMatrix& m, float (&t)[3], float (&r)[3], float (&s)[3],
                       float unused);
// m = X·remainder with X = P⁻¹·S(scale)·rotation·P, P the matrix of pivot: a row vector is
// scaled and rotated in the pivot's frame, then carried by remainder (the translation and
// whatever else is left). scale's angles are left as they are.
void KivDecomposeTransformationMatrix(const KivLegacyMatrix& m, const KivPosition& pivot,
                                      KivLegacyMatrix& remainder, KivLegacyMatrix& rotation,
                                      KivPosition& scale);
// Translation, Euler angles (radians, R_X(r0)·R_Y(r1)·R_Z(r2) in row form) and scale of a
// general matrix; perspective and shears are removed and not reported. False, with the
// outputs untouched, when m[3][3] or the 3×3 determinant is 0.
bool KivDecomposeVectors(const KivLegacyMatrix& m, float (&t)[3], float (&r)[3], float (&s)[3]);

// Polar decomposition.

struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};
static_assert(sizeof(Quat) == 16);

// A = T(t)·R(q)·R(u)·K(f·k)·R(u)⁻¹ in the column-vector convention.
struct AffineParts {
    Quat t{0.0f, 0.0f, 0.0f, 0.0f};  // translation (x, y, z, 0)
    Quat q;                          // essential rotation
    Quat u;                          // stretch rotation
    Quat k{1.0f, 1.0f, 1.0f, 1.0f};  // stretch factors
    float f = 1.0f;                  // sign of the determinant: 1 or −1
};
static_assert(sizeof(AffineParts) == 68);

// Factors the upper 3×3 block as M = Q·S, Q orthogonal and S symmetric positive
// semi-definite, both padded to 4×4 with (0, 0, 0, 1), by the scaled Newton iteration.
// Returns the determinant of the last iterate: negative when M includes a reflection (Q is
// then a reflection too). Blocks too ill-conditioned for the iteration (singular values
// spread beyond 1e3) are factored from their singular vectors instead, and return ±1, or
// 0 when singular to float precision (smallest singular value below 1e-6 of the largest);
// Q is then a rotation chosen among the valid factors.
float polar_decomp(const KivLegacyMatrix& M, KivLegacyMatrix& Q, KivLegacyMatrix& S);
// S = U·diag(k)·Uᵀ for the symmetric block of S: U receives the rotation whose columns are
// the eigenvectors; the result is the eigenvalues (x, y, z) with w = 1.
Quat spect_decomp(const KivLegacyMatrix& S, KivLegacyMatrix& U);
// Among the rotations u·p that describe the same stretch as u with the factors *k (axis
// permutations and sign changes, and any turn about an axis whose factors are equal),
// returns the p that brings u·p closest to the identity, and reorders *k to match. The
// caller multiplies u by p.
Quat snuggle(Quat q, Quat* k);
// The quaternion of a rotation block, divided by √M[3][3] when M[3][3] is not 1.
Quat quat_from_matrix(const KivLegacyMatrix& M);
// Fills parts from the affine matrix A (column-vector convention).
void decomp_affine(const KivLegacyMatrix& A, AffineParts* parts);
// The parts of A⁻¹; zero stretch factors stay zero.
void invert_affine(const AffineParts* parts, AffineParts* inverse);
