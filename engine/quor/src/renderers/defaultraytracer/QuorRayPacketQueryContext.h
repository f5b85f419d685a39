#pragma once
// Quor::RayPacketQueryContext: the four camera rays of one 2 × 2 pixel quad, as the tile loop
// carries them from the film filter (sample positions) through the camera (starts, directions,
// lens points, footprints), the packet walk (ranges, hits) and shading (results). Lane k is one
// ray; a field of four rows holds an x, a y, a z and a w row of four lanes each, so lane k of
// the ray's start is (mvStart[0][k], mvStart[1][k], mvStart[2][k], mvStart[3][k]).
//
// Ranges: mvTMin and mvTMax are each lane's own interval (0 and 1e16, narrowed by the clipper);
// the walk writes mvTNear (entry into the scene's root bounds, at least mvTMin) and mvTHit (the
// far end of the search, the hit distance after a hit). Lane masks are all bits set or clear.
//
// Lives on the tile procedure's stack, one per worker; nothing in it is shared.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace Quor {

class Primitive;

inline constexpr uint32_t kLaneMaskSet = 0xFFFFFFFFu;

struct alignas(16) RayPacketQueryContext {
    static constexpr int kLanes = 4;
    static constexpr int kRows = 4;

    // Sample positions in the image window, written by the film filter, read by the camera.
    float4 mvSampleX;
    float4 mvSampleY;
    // Written by the camera.
    float4 mvStart[kRows];
    float4 mvDirection[kRows];  // not normalised
    // 1 / direction of the x, y and z rows (estimate and one Newton step); w is not written.
    float4 mvInvDirection[kRows];
    // Spectral position in [−1, 1] of each lane.
    float4 mvWavelength;
    int32_t mnPass = 0;
    int32_t mnPixelX = 0;
    int32_t mnPixelY = 0;
    int32_t mnSampleIndex = 0;
    float4 mvLensPoint[kRows];
    uint32_t mnKindBits[kLanes] = {};
    float4 mvTNear;
    float4 mvTHit;
    float4 mvTMin;
    float4 mvTMax;
    uint32_t mvActive[kLanes] = {};
    uint32_t mvHitMask[kLanes] = {};
    // Row 1 holds u and row 2 v of each lane's hit; shading reads (1 − (u + v), u, v, 0).
    float4 mvBarycentric[kRows];
    ColorPCA mResults[kLanes];
    // Footprint width at the start and its growth per unit of distance.
    float4 mvFootprintStart;
    float4 mvFootprintSlope;
    // View tag: the number of views and each lane's view index.
    int32_t mnViewCount = 0;
    int32_t mnViewIndex[kLanes] = {};
    // The hit primitive of each lane, or null.
    Primitive* mpHits[kLanes] = {};

    // Lane k of a four-row field as a vector.
    static float4 Lane(const float4 (&rows)[kRows], int k) {
        return float4(rows[0][k], rows[1][k], rows[2][k], rows[3][k]);
    }
    bool laneHit(int k) const { return mvHitMask[k] != 0; }
};

}  // namespace Quor
