#pragma once
// Camera and projection matrices in the legacy layout (row vectors, translation in row 3;
// see KivLegacyMatrix.h). A camera matrix maps camera space to world space for a camera
// that looks along its −Z axis with +Y up; its row 3 is the eye. Projections are those of
// glOrtho and glFrustum, stored in the GL order. Stateless and reentrant.

#include "base/math/KivValueTypes.h"

// eye = row 3; target = eye − row 2, one unit along the matrix's −Z axis.
void KivMatrixToPositionAndTarget(const KivLegacyMatrix& m, float (&eye)[3], float (&target)[3]);
// A camera at eye looking at target, its Z axis pointing from the target to the eye; the
// roll is whatever the orthogonal pair of that axis gives.
void KivPositionAndTargetToMatrix(const float (&eye)[3], const float (&target)[3],
                                  KivLegacyMatrix& m);
// A camera at eye looking at target with up as its approximate +Y. When the view runs
// exactly along ±up, the side vector is (0, 0, 1) for up = (1, 0, 0) and (1, 0, 0)
// otherwise.
void KivLookAtMatrix(const float (&eye)[3], const float (&target)[3], const float (&up)[3],
                     KivLegacyMatrix& m);
// A rotation-only matrix from the yaw and pitch of the direction from → to, then a roll
// that brings up towards +Y; the roll is skipped when up equals from exactly. A zero
// direction means (0, 0, −1).
void KivGetMatrixFromUpDir(KivLegacyMatrix& m, const float (&from)[3], const float (&to)[3],
                           const float (&up)[3]);
// The orthographic (glOrtho) or perspective (glFrustum) projection. False, with *m the
// identity, for a degenerate range (|l − r|, |b − t| or |n − f| below 1e-12) or a term
// that is not finite as a float; false and nothing written for a null m.
bool KivGenerateProjectionMatrix(float (*m)[4][4], double left, double right, double bottom,
                                 double top, double nearPlane, double farPlane, bool orthographic);
