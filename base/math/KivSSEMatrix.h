#pragma once
// Free functions on the SIMD matrices: conversions between the engine's three matrix forms,
// products of null-terminated matrix lists, a double-precision point transform and
// inverse, and two directions orthogonal to a given one.
//
// A gml::Matrix, an OpenGL column-major array and a legacy float[4][4] hold the same
// sixteen numbers in the same order and stand for the same transformation (legacy row i
// is column i here), so every conversion copies, widens or narrows element k to element k.
// The destination comes first. All functions are reentrant.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

void KivConvertGLMatrixToSSEMatrix(gml::Matrix4f& out, const float* gl);
void KivConvertGLMatrixToSSEMatrix(gml::Matrix4f& out, const double* gl);
void KivConvertGLMatrixToDoubleSSEMatrix(gml::Matrix4d& out, const double* gl);
void KivConvertGLMatrixToDoubleSSEMatrix(gml::Matrix4d& out, const float* gl);
void KivConvertLegacyKivMatrixToSSEMatrix(gml::Matrix4f& out, const float (&legacy)[4][4]);
void KivConvertLegacyKivMatrixToDoubleSSEMatrix(gml::Matrix4d& out, const float (&legacy)[4][4]);
void KivConvertSSEMatrixToLegacyKivMatrix(float (&legacy)[4][4], const gml::Matrix4f& m);
void KivConvertSSEMatrixToGLMatrix(float* gl, const gml::Matrix4f& m);
void KivConvertDoubleSSEMatrixToLegacyKivMatrix(float (&legacy)[4][4], const gml::Matrix4d& m);
void KivConvertDoubleSSEMatrixToGLMatrixd(double* gl, const gml::Matrix4d& m);
void KivConvertSSEMatrixToGLMatrixd(double* gl, const gml::Matrix4f& m);

// The most operands a product list reads; a longer list is cut after this many.
inline constexpr int kKivMaxMatrixListLength = 32;

// result = M1·M2·…·Mn for the matrix pointers that follow, ended by nullptr: the last
// matrix is applied to a point first. A null result does nothing, an empty list leaves
// result unchanged, and result may be any of the operands.
void KivSSEMatrixMultiply(gml::Matrix4f* result, ...);
// The same for double matrices.
void KivSSEMatrixDoubleStack(gml::Matrix4d* result, ...);

// out = x, y, z of m·(in, 1), computed in double; w is neither computed nor divided by.
void KivTransformPointWithDoubleMatrixSSE(const float (&in)[3], const gml::Matrix4d& m,
                                          float (&out)[3]);

// Inverts by cofactors in double precision. False, with out untouched, when the absolute
// determinant is below tolerance, and also when it is zero or not finite.
bool KivSSEMatrixInvertDoublePrecision(gml::Matrix4f& out, const gml::Matrix4f& in,
                                       double tolerance);

// Two unit directions orthogonal to n and to each other (w = 0). The frame (u, v, n) is
// left-handed, u × v pointing along −n; callers that need a right-handed frame negate v.
// A zero n gives u = (1, 0, 0, 0) and v = (0, 1, 0, 0).
void KivSSEVectorGetOrthogonals(const gml::Vector4f& n, gml::Vector4f& u, gml::Vector4f& v);
