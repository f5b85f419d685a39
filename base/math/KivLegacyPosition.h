#pragma once
// Positions and legacy matrices: a KivPosition (translation, then angles in degrees) to a
// rotation-and-translation matrix and back, placements of objects about their box centre,
// the floored scaling of positions, and the composite object transformation about pivots.
//
// The matrix of a position is R_X(−rx)·R_Y(ry)·R_Z(−rz)·T(x, y, z) in the row-vector
// layout of KivLegacyMatrix.h: X turns first, then Y, then Z, and the X and Z angles turn
// the other way from R_X and R_Z. Stored files and callers rely on this; keep it.
// Stateless and reentrant.

#include "base/math/KivAngles.h"
#include "base/math/KivValueTypes.h"

// The smallest scale factor a position may carry.
inline constexpr float kKivMinimumScaleFactor = 0.001f;

// A NaN or infinite value among the six floats counts as 0.
void KivPositionToMatrix(const KivPosition* p, KivLegacyMatrix& m);
void PositionToMatrix(const KivPosition* p, KivLegacyMatrix& m);
// The position of a matrix without scale: translation from row 3, angles in degrees. Near
// ry = ±90 degrees (|cos ry| ≤ 0.005) rx is 0 and rz carries the combined turn.
void KivMatrixToPosition(const KivLegacyMatrix& m, KivPosition* p);
void MatrixToPosition(const KivLegacyMatrix& m, KivPosition* p);
// The same into a translation and an angle array (degrees), with double-precision arc
// tangents.
void KivMatrixToVectorAngle(const KivLegacyMatrix& m, float (&translation)[3], float (&degrees)[3]);
// m = T(−box centre)·S(sx, sy, sz)·R·T(p.x, p.y, p.z), R being p's rotation.
void KivObjectPositionToMatrix(const KivPosition& p, float sx, float sy, float sz,
                               const KivBoundingBox& box, KivLegacyMatrix& m);
// Scales the first three floats of base by factor, per axis: factors below 0.001 are raised
// to 0.001 (in factor), a factor within 1e-9 of 1 copies base, and otherwise out =
// max(0.001, factor·base) and factor becomes out / base, the factor actually applied (a
// zero base keeps its factor). out's angles are left as they are.
void KivScaleMultiply(KivPosition& out, const KivPosition& base, KivPosition& factor);

// The object transformation about pivots: a, b, d, e, g and h are matrices, oldScale,
// scaleFactor and pivot positions (the first two read as scales). With X = S(oldScale)·b,
// P the matrix of pivot and Y = S(r)·e, r being the scale factor actually applied:
//   both:      outL = X·X⁻¹·P⁻¹·Y·P·X,           outK = d·a;
//   otherwise: outL = X·X⁻¹·P⁻¹·(X·h·Y·g·X⁻¹)·P·X, outK = h·d·g·a.
// newScale receives the floored scale (as KivScaleMultiply computes it) and newPosition,
// when given, the position of b·e.
void KivCalculateGeneralObjectTransformation(
    const KivLegacyMatrix& a, const KivLegacyMatrix& b, const KivPosition& oldScale,
    const KivLegacyMatrix& d, const KivLegacyMatrix& e, const KivPosition& scaleFactor,
    const KivLegacyMatrix& g, const KivLegacyMatrix& h, const KivPosition& pivot, bool both,
    KivLegacyMatrix& outK, KivLegacyMatrix& outL, KivPosition& newScale, KivPosition* newPosition);
