#pragma once
// The geometric questions that shaders and lights ask about one triangle of a realised mesh,
// written over the triangle's world positions A, B, C and, for the last two, its vertex
// normals N0, N1, N2. Only x, y and z take part; the fourth lanes are ignored. Single
// precision throughout. Normalising v takes the processor's reciprocal square root estimate of
// v·v with one Newton step; the solid angle and the distances use exact roots and divisions.
//
// Pure functions of their arguments: any number of rendering threads call them at once.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

// The solid angle, in steradians from 0 to 2π, that triangle ABC subtends at P, by the
// Van Oosterom–Strackee formula: tan(Ω/2) = |a·(b × c)| /
// (|a||b||c| + (a·b)|c| + (a·c)|b| + (b·c)|a|) with a = A − P, b = B − P, c = C − P.
float TriangleSolidAngle(const float4& A, const float4& B, const float4& C, const float4& P);

// The distance from P to triangle ABC: the height above the plane when P projects inside the
// triangle (edges included), else the distance to the nearest edge segment.
float DistanceToTriangle(const float4& A, const float4& B, const float4& C, const float4& P);

// The height, along normal N (−N when flip), of the smooth surface that the vertex normals
// suggest above the flat triangle at the barycentric weights b = (b0, b1, b2): a cubic Hermite
// curve from A to B whose end tangents are the edge bent perpendicular to N0 and N1, then one
// from that point to C. A tangent that would bend the curve inwards falls back to the straight
// edge, so concave patches give 0; a flat-shaded face (every vertex normal within 1e-6 of N in
// each component) gives exactly 0. Never negative.
float TriangleSurfaceOffset(const float4& A, const float4& B, const float4& C, const float4& N0,
                            const float4& N1, const float4& N2, const float4& b, const float4& N,
                            bool flip);

// Bends each vertex normal (negated first when flip) that faces away from D to its part
// perpendicular to D, and, when one was bent, writes the normalised interpolation
// b0·N0 + b1·N1 + b2·N2 to normal and answers true. Answers false, leaving normal alone, when
// every vertex normal faces D.
bool TriangleReflectionNormal(const float4& N0, const float4& N1, const float4& N2, const float4& b,
                              bool flip, const float4& D, float4& normal);

}  // namespace Quor
