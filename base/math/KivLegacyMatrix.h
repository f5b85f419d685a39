#pragma once
// The host's transformation, the legacy matrix float[4][4] (KivLegacyMatrix), and the free
// functions that build, test, combine, invert and apply it.
//
// Conventions:
// - m[row][column], stored row after row; the sixteen floats are in the order of an OpenGL
//   array and of a gml::Matrix4f, so conversions copy element k to element k.
// - Points are row vectors: (x, y, z, 1)·m. Rows 0 to 2 are the images of the X, Y and Z
//   axes, row 3 is the translation, column 3 is (0, 0, 0, 1) in an affine matrix.
// - The product A·B applies A first, then B.
// - Rotation builders take radians and are right-handed: about X a positive angle turns Y
//   towards Z, about Y it turns Z towards X, about Z it turns X towards Y. Their sines and
//   cosines are computed in double and stored as floats.
//
// Outputs are arrays the caller owns; unless a comment says otherwise an output may be one
// of the inputs. Every function is stateless and reentrant.

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

// Building matrices.

void KivIdentityMatrix(KivLegacyMatrix& m);
void SetMatrixToIdentity(KivLegacyMatrix& m);
void KivCopyMatrix(const KivLegacyMatrix& src, KivLegacyMatrix& dst);
void TransposeMatrix(const KivLegacyMatrix& src, KivLegacyMatrix& dst);
// The scale matrix S(s): diagonal s0, s1, s2, 1.
void KivSetScale(const float (&s)[3], KivLegacyMatrix& m);
// S of the position's first three floats.
void KivSetScale(const KivPosition& p, KivLegacyMatrix& m);
void SetMatrixToScaleXYZ(KivLegacyMatrix& m, float x, float y, float z);
// The translation matrix T(t): the identity with row 3 = (t0, t1, t2, 1).
void KivSetTranslate(const float (&t)[3], KivLegacyMatrix& m);
// R_X(a), R_Y(a), R_Z(a).
void SetMatrixToRotateX(KivLegacyMatrix& m, float radians);
void SetMatrixToRotateY(KivLegacyMatrix& m, float radians);
void SetMatrixToRotateZ(KivLegacyMatrix& m, float radians);
void XAxisRotationMatrix(float radians, KivLegacyMatrix& m);
void YAxisRotationMatrix(float radians, KivLegacyMatrix& m);
void ZAxisRotationMatrix(float radians, KivLegacyMatrix& m);
// R_X(e0)·R_Y(e1)·R_Z(e2), X applied first; a factor whose angle is exactly 0 is skipped
// (NaN is not).
void EulerRotationMatrix(const float (&e)[3], KivLegacyMatrix& m);
// The same product, every factor built.
void KivVectorRotateMatrix(const float (&e)[3], KivLegacyMatrix& m);
// The right-handed rotation by r.angle radians about r's axis made unit length; a zero
// axis means the Z axis.
void KivAngleAxisRotateMatrix(const KivAngleAxis& r, KivLegacyMatrix& m);
// Rows 0, 1 and 2 are a, b and c (the images of the axes), m[3][3] = 1, all else 0.
void KivConstructMatrixFromColumnVectors(KivLegacyMatrix& m, const float (&a)[3],
                                         const float (&b)[3], const float (&c)[3]);

// Tests. The identity and zero tests allow each element a difference strictly below 1e-15.

inline constexpr double kKivMatrixElementTolerance = 1e-15;

bool KivIsIdentityMatrix(const KivLegacyMatrix& m);
bool KivIsZeroMatrix(const KivLegacyMatrix& m);
// Only the upper-left 3×3 block is examined.
bool KivIsRotationIdentityMatrix(const KivLegacyMatrix& m);
// The upper-left 3×3 block mirrors: (row 0 × row 1)·row 2 < 0.
bool KivMatrixFlipped(const KivLegacyMatrix& m);
// The sum of the squared element differences; the caller applies its own tolerance.
float KivCompareMatricesForEquality(const KivLegacyMatrix& a, const KivLegacyMatrix& b);
// True when all sixteen elements are finite: a good matrix passes.
bool KivCheckMatrixForBadFloats(const KivLegacyMatrix& m);

// Products.

// out = a·b, out[r][c] = Σk a[r][k]·b[k][c].
void KivMatrixMultiply(const KivLegacyMatrix& a, const KivLegacyMatrix& b, KivLegacyMatrix& out);
void MultiplyMatrix(const KivLegacyMatrix& a, const KivLegacyMatrix& b, KivLegacyMatrix& out);
void KivTransform(const KivLegacyMatrix& a, const KivLegacyMatrix& b, KivLegacyMatrix& out);
// a = a·b.
void MultiplyMatrix(KivLegacyMatrix& a, const KivLegacyMatrix& b);

// The most matrices a product list reads; a longer list is cut after this many.
inline constexpr int kKivMaxLegacyMatrixListLength = 32;

// out = Mn·…·M2·M1 for the matrix pointers that follow, ended by nullptr: the last matrix
// listed is applied to a row vector first, so KivMatrixStack(&out, &T, &R, nullptr) rotates
// by R, then translates by T. A null out or an empty list does nothing; out may be one of
// the listed matrices.
void KivMatrixStack(float (*out)[4][4], ...);

// out = m·S(s); factors of exactly (1, 1, 1) copy m.
void KivScale(const KivLegacyMatrix& m, const float (&s)[3], KivLegacyMatrix& out);
// out = m·T(t).
void KivTranslate(const KivLegacyMatrix& m, const float (&t)[3], KivLegacyMatrix& out);
// Row 3 of m gains t.
void KivOffset(const float (&t)[3], KivLegacyMatrix& m);
void KivAddTranslationToMatrix(KivLegacyMatrix& m, const float* t);
// All sixteen elements times s.
void KivScalerMatrixMultiply(const KivLegacyMatrix& m, float s, KivLegacyMatrix& out);

// Applying a matrix to row vectors.

// out = the x, y, z of (p, 1)·m.
void KivTransformPoint(const float (&p)[3], const KivLegacyMatrix& m, float (&out)[3]);
void TransformPoint(const KivLegacyMatrix& m, const float* p, float* out);
void KivTransformVectorAs3DPoint(float (&out)[3], const KivLegacyMatrix& m, const float (&p)[3]);
// The same in place.
void KivTransformPoint(float& x, float& y, float& z, const KivLegacyMatrix& m);
void KivTransformVectorAs3DPoint(const KivLegacyMatrix& m, float (&v)[3]);
// out's translation = p's translation as a point; out's angles are left as they are.
void TransformPoint(const KivLegacyMatrix& m, const KivPosition& p, KivPosition& out);
// (v, 0)·m: the upper 3×3 block only.
void KivTransformVector(const KivLegacyMatrix& m, float (&v)[3]);
void KivVectorTransform(const KivLegacyMatrix& m, const float (&in)[3], float (&out)[3]);
// out = (p.x, p.y, p.z, 1)·m, all four components, no division by w; p's fourth component
// is not read.
void TransformHomogeneousPoint(const KivLegacyMatrix& m, const float* p, float* out);
void KivTransformVectorAs3DPointToFourVector(float (&out)[4], const KivLegacyMatrix& m,
                                             const gml::Vector4f& p);
// out = v·m for a row of four floats.
void TransformFourVector(const KivLegacyMatrix& m, const float* v, float* out);
// Transforms the eight corners of in as points and fills out with their extremes and
// centres per axis (extremes start at ±1e8); returns the centre with zero angles. out may
// be in.
KivPosition KivGetTransformedBoundingBoxCenter(KivBoundingBox& out, const KivBoundingBox& in,
                                               const KivLegacyMatrix& m);

// The six triple products of the upper-left 3×3 determinant, the positive and the negative
// ones summed apart (in double): beside their magnitudes the determinant shows how much
// cancelled.
struct KivTripleProductSums {
    double positive = 0.0;
    double negative = 0.0;
};
KivTripleProductSums KivSubmatrixTripleProducts(const KivLegacyMatrix& m);

// Inversion of affine matrices: the 3×3 block by its adjugate, row 3 = −t·A⁻¹, column 3 =
// (0, 0, 0, 1); the input's column 3 is ignored. A block counts as singular when its
// determinant is 0 or tiny beside the sum of its triple products' magnitudes.

// out = the inverse, or the identity for a singular m.
void KivInvertMatrix(const KivLegacyMatrix& m, KivLegacyMatrix& out);
// out = the inverse; a singular m leaves out untouched.
void InvertMatrix(const KivLegacyMatrix& m, KivLegacyMatrix& out);
// In place; a singular m becomes the identity.
void KivInvertMatrix(KivLegacyMatrix& m);
// General 4×4 inverse of sixteen doubles, projective parts included, independent of the
// row or column convention. False when |det| < tolerance or det is not finite; out then
// holds the four cofactors of column 0 in its first four elements and is otherwise unchanged.
bool KivInvertDoubleMatrix(const double* m, double* out, double tolerance);

// Conversions to and from the graphics library's arrays: element k to element k.

void MatrixToGL(const KivLegacyMatrix& m, float* gl);
void GLToMatrix(const float* gl, KivLegacyMatrix& m);
void MatrixToGLd(const KivLegacyMatrix& m, double* gl);
void GLToMatrixd(const double* gl, KivLegacyMatrix& m);
// Debug printers, silent in this build.
void PrintMatrix(const KivLegacyMatrix& m);
void PrintGLMatrix(const float* gl);
