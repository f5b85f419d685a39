#pragma once
// The cross-section plane: its model-space and eye-space equations (points with
// A x + B y + C z + D >= 0 lie on the visible side), the avatar square where the plane
// lies, and whether it was flipped. The GL renderer owns one; the ray tracer bridge reads it.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

class KivClipPlane {
  public:
    KivClipPlane() = default;
    KivClipPlane(const KivClipPlane&) = delete;
    KivClipPlane& operator=(const KivClipPlane&) = delete;

    // Negates all four coefficients of both equations and toggles the flipped mark.
    void Flip();
    // The model-space equation carried into the space that m maps to (equation x m^-1);
    // with the identity, the stored equation.
    void GetWorldSpaceClipPlaneEquation(gml::Vector<4, float>& out,
                                        const gml::Matrix<4, float>& m) const;

    bool fEnabled = false;
    float fEquation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float fEyeSpaceEquation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool fOutlineOutOfDate = false;
    // 0: nothing drawn; -1: the four-corner square below.
    int32_t fAvatarTriangleCount = 0;
    // Top-left, top-right, bottom-right, bottom-left, in model space.
    float fAvatarCorners[4][3] = {};
    bool fFlipped = false;
};
