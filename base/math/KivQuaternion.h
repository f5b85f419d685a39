#pragma once
// Quaternions (KivQuat, scalar first) and angle-axis records of key frames and camera
// blending: checks, normalisation, products, interpolation and the conversions to and from
// Euler angles and legacy matrices. Plain floats; the SIMD quaternion is gml::Quaternion.
//
// Conventions: angles are radians except the angle of a KivAngleAxis read by
// GetQuatFromAngleAxis, which is in degrees. Matrices are legacy matrices (row vectors; see
// KivLegacyMatrix.h). KivQuatRotateMatrix lays a quaternion out as the column-vector
// rotation matrix, so applied to row vectors it turns the other way: (cos θ/2, 0, 0,
// sin θ/2) gives R_Z(−θ). Stored key frames rely on this; keep it.
// Stateless and reentrant.

#include "base/math/KivValueTypes.h"

// The norm is finite and not 0.
bool KivCheckQuat(const KivQuat& q);
// q / |q| in single precision; q must not be zero (check with KivCheckQuat).
void KivNormalizeQuat(KivQuat& q);
void KivAddQuat(const KivQuat& a, const KivQuat& b, KivQuat& out);
void KivScalarMultQuat(const KivQuat& q, float s, KivQuat& out);
float KivDotQuat(const KivQuat& a, const KivQuat& b);
// The Hamilton product a·b.
void KivMultiplyQuat(const KivQuat& a, const KivQuat& b, KivQuat& out);
// The conjugate over the squared norm; a zero q leaves out untouched.
void KivInvertQuat(const KivQuat& q, KivQuat& out);
// (cos h, axis·sin h) with h half of r.angle, r.angle in degrees; the axis is taken as it
// is, not normalised.
void GetQuatFromAngleAxis(const KivAngleAxis& r, KivQuat& q);
// angle = 2·acos(w) in radians; the axis (x, y, z)/sin(angle/2) made unit length, or
// (0, 0, 0) when that sine is below 0.0001.
void KivAngleAxisFromQuat(const KivQuat& q, float* angle, float (&axis)[3]);
// The quaternion of heading e1 (about Y), attitude e0 and bank e2: q = q_Y(e1)·q_Z(e0)·
// q_X(e2) in Hamilton products.
void QuatFromEuler(const float (&e)[3], KivQuat& q);
// The inverse of QuatFromEuler; q need not be unit length. At the poles (attitude ±π/2)
// the bank is 0 and the heading carries the whole turn.
void EulerFromQuat(const KivQuat& q, float (&e)[3]);
// The axis (unit length) and angle (radians, 0 to π) of EulerRotationMatrix(e); zero
// angles give axis (0, 0, 0) and angle 0.
void EulerAngleToAxisAngle(const float (&e)[3], float (&axis)[3], float& angle);
// Along the shorter arc from a (t = 0) to b (t = 1); the result is unit length.
void SphericalLinearInterpolate(float t, const KivQuat& a, const KivQuat& b, KivQuat& out);
// The rotation matrix of q normalised; the whole matrix is written.
void KivQuatRotateMatrix(const KivQuat& q, KivLegacyMatrix& m);
// The inverse of KivQuatRotateMatrix, scaled by 1/√m[3][3] when m[3][3] is not 1.
void KivMatrixToQuat(const KivLegacyMatrix& m, KivQuat& q);
