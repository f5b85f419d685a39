#pragma once
// The table of Euler axis codes. A code is a frame letter, "s" for a static (fixed) frame
// or "r" for a rotating (moving) one, followed by three axis letters; each of the 24
// codes stands for a Tuple in Shoemake's encoding (Graphics Gems IV). A static code sABC
// rotates about A, then B, then C in the fixed frame; the rotating code rABC is the same
// rotation as the static code sCBA and shares its tuple with frame 1.
//
// The other Euler conventions of the foundation, for reference (row form: the legacy
// row-vector layout, in which the matrix applied first stands on the left):
//   KivPositionToMatrix, KivMatrixToPosition, KivMatrixToVectorAngle: degrees,
//     R_X(−rx)·R_Y(ry)·R_Z(−rz) in row form, X first, then Y, then Z;
//   EulerRotationMatrix, KivVectorRotateMatrix: radians, R_X(e0)·R_Y(e1)·R_Z(e2), X first;
//   KivDecomposeEuler: radians, m = S·R_Z(e2)·R_Y(e1)·R_X(e0)·T in row form, Z first;
//   KivDecomposeVectors: radians, the unmatrix convention of Graphics Gems II;
//   QuatFromEuler, EulerFromQuat: radians, e1 heading (about Y), e0 attitude, e2 bank;
//   EulerAngleToAxisAngle: radians, through EulerRotationMatrix.

#include <functional>
#include <map>
#include <string>

struct Tuple {
    int firstAxis = 0;   // 0, 1, 2 for X, Y, Z
    int parity = 0;      // 0 when the second axis follows the first in X → Y → Z → X
    int repetition = 0;  // 1 when the third axis equals the first
    int frame = 0;       // 0 static, 1 rotating

    friend bool operator==(const Tuple&, const Tuple&) = default;
};

// Looked up by exact string; std::less<> lets callers search with a char pointer or view.
using KivEulerAxisTable = std::map<std::string, Tuple, std::less<>>;

// Inserts the 24 codes: the static ones, then the rotating ones.
void KivBuildEulerAxisTable(KivEulerAxisTable& table);

// The table, built on the first call (safe when several threads make it together) and
// never changed afterwards.
const KivEulerAxisTable& Axis2Tuple();
