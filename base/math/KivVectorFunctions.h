#pragma once
// Free functions on the three-float vectors of the scene records (points, normals and
// directions kept as float[3]): equality, products, lengths, normalisation, blends, a pair
// of orthogonal vectors, the tangent and binormal of a textured triangle, a camera's
// forward and up vectors, and the twelve edges of a box.
//
// There are three normalisations. KivNormalize is the fast approximate one (relative error
// up to about 0.2 %), meant for directions that are compared with tolerances. KivNormalizeFV
// and KivVectorNormalize are exact; they differ in what a zero vector becomes.
// Results go into arrays the caller owns; an output may be one of the inputs. Every
// function is stateless and reentrant.

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

// Comparisons and products.

// Every component exactly equal; NaN makes the vectors unequal.
bool KivVectorsEqual(const float (&a)[3], const float (&b)[3]);
bool KivPointsEqual(const float (&a)[2], const float (&b)[2]);
float KivDotProduct(const float (&a)[3], const float (&b)[3]);
float KivVectorDotProduct(const float (&a)[3], const float (&b)[3]);
void KivVectorCrossProduct(const float (&a)[3], const float (&b)[3], float (&out)[3]);
// The cross product of the first three floats of each position.
void KivPositionCrossProduct(const KivPosition* a, const KivPosition* b, KivPosition* out);

// Lengths and normalisation.

float KivVectorLength(const float (&v)[3]);
float KivVectorLengthFV(const float* v);
float KivVectorMagnitude(const float (&v)[3]);
// The fast approximate 1/√x: bit-level estimate with the constant 0x5F3759D5, then one
// Newton step.
float KivInvSqrt(float x);
// Approximate: a squared length of exactly 0 or exactly 1 leaves v alone.
void KivNormalize(float (&v)[3]);
void KivNormalizeApprox(float (&v)[3]);
// Exact, in single precision: a squared length of exactly 1 leaves v alone and a zero
// vector becomes (0, 0, 1).
void KivNormalizeFV(float* v);
void KivNormalizePosition(KivPosition* p);
// Exact, with the root and the reciprocal in double: a zero vector stays zero.
void KivVectorNormalize(float* v);
// out = v with its length set to `length`; a zero v leaves out untouched.
void KivVectorScale(const float (&v)[3], float length, float (&out)[3]);

// Blends, copies and conversions.

// out = sa·a + sb·b.
void KivVectorLinearCombine(const float (&a)[3], const float (&b)[3], float (&out)[3], float sa,
                            float sb);
void KivVectorMultiply(float* out, float s, const float* in);
// out = a − b.
void KivVectorDiff(const float (&a)[3], const float (&b)[3], float (&out)[3]);
void KivInvertVector(float (&v)[3]);
void KivVectorAssign(float* out, const float* in);
void KivVectorAssign(float* out, float x, float y, float z);
// out = t·b + (1 − t)·a per component, summed in double.
void LinearInterpolateVector(float t, const float (&a)[3], const float (&b)[3], float (&out)[3]);
// (x, y, z, 0).
gml::Vector4f KivVectorToKivfloat4(const float (&v)[3]);
gml::Vector3f KivVectorToKivfloat3(const float (&v)[3]);
gml::Vector<3, double, gml::Plain> KivVectorToKivdouble3(const float (&v)[3]);
gml::Vector2f KivPointToKivfloat2(const float (&p)[2]);

// Bases.

// Two unit vectors orthogonal to v and to each other, normalised like KivNormalize. For a
// unit v the frame (o1, o2, v) is left-handed: o1 × o2 = −v. A zero v gives (1, 0, 0) and
// (0, 1, 0).
void KivVectorGetOrthogonals(const float (&v)[3], float (&o1)[3], float (&o2)[3]);
// The texture-space tangent and binormal of a triangle, not normalised. Each input holds
// one coordinate of the three vertices (xs: the x of vertices 0, 1, 2; and so on). A
// degenerate UV mapping gives tangent (1, 0, 0) and binormal (0, 1, 0). Always true.
bool KivComputeTangentBasisForTriangle(const float (&xs)[3], const float (&ys)[3],
                                       const float (&zs)[3], const float (&us)[3],
                                       const float (&vs)[3], float* tangent, float* binormal);
// A camera placed by a position looks along its matrix's −Z axis with +Y up. Both results
// are directions (w = 0) in world space.
void KivComputeCameraBasisVectors(const KivPosition& camera, gml::Vector4f& direction,
                                  gml::Vector4f& up);
void KivGetCameraDirection(const KivPosition& camera, gml::Vector4f& direction);
void KivGetCameraUpVector(const KivPosition& camera, gml::Vector4f& up);

inline constexpr int kKivBoxEdgeCount = 12;
// The twelve edges of the box, from four corners three edges each; the centres are not
// read. starts and ends hold kKivBoxEdgeCount entries.
void KivGetVectorsFromBoundingBox(const KivBoundingBox& box, float (*starts)[3], float (*ends)[3]);
