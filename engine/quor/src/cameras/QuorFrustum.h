#pragma once
// The planes that bound the rays of a rectangle of a camera's image window.
//
// A plane set (getTileFrustum) is seven rows of four floats, one lane per plane k, which runs
// from corner k to corner k + 1 of the rectangle (corners 0 bottom-left, 1 bottom-right,
// 2 top-right, 3 top-left): normal x split into its non-negative and its negative part, the
// same for y and z, then the offset d. A point p is on plane k where n_k · p + d_k = 0 and
// inside the frustum where it is negative.
//
// A Frustum record (getBoundedTileFrustum) holds whole planes (normal in x, y, z, offset in w).

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

inline constexpr int kTileFrustumRows = 7;
enum TileFrustumRow : int {
    kNormalXPositive = 0,
    kNormalXNegative = 1,
    kNormalYPositive = 2,
    kNormalYNegative = 3,
    kNormalZPositive = 4,
    kNormalZNegative = 5,
    kPlaneOffset = 6,
};

// The rectangle argument: x of the four corners, then y, in the window's 0-to-1 coordinates.
inline constexpr int kTileRectangleRows = 2;

struct alignas(16) Frustum {
    static constexpr int kMaxPlanes = 8;
    // Every ray's components carry these signs; bit 0 x negative … bit 3 w negative.
    static constexpr int32_t kMixedSigns = -1;

    float4 mvCentralDirection;
    float4 mvPlanes[kMaxPlanes];
    float4 mvOrigin;
    int32_t mnPlanes = 0;
    int32_t mnRaySignMask = 0;
};

}  // namespace Quor
