#pragma once
// The ray tracer's tile statistics as the render state carries them: the tile grid of the
// pass, its progress and timing, and one byte per tile (row by row, non-zero while the tile
// still needs work). The ray tracer bridge allocates the byte map when absent.

#include <cstddef>
#include <cstdint>

struct KivQuorInternalTileStats {
    int32_t tileSize = 0;  // pixels
    int32_t tilesAcross = 0;
    int32_t tilesDown = 0;
    float progressPercent = 0.0f;
    float timeSpent = 0.0f;
    float projectedTotalTime = 0.0f;
    float projectedRemainingTime = 0.0f;
    uint8_t reserved28[4] = {};
    uint8_t* activeTiles = nullptr;  // from KivMemoryAllocLog; never freed by the bridge
};
static_assert(sizeof(KivQuorInternalTileStats) == 40);
static_assert(offsetof(KivQuorInternalTileStats, tileSize) == 0);
static_assert(offsetof(KivQuorInternalTileStats, tilesAcross) == 4);
static_assert(offsetof(KivQuorInternalTileStats, tilesDown) == 8);
static_assert(offsetof(KivQuorInternalTileStats, progressPercent) == 12);
static_assert(offsetof(KivQuorInternalTileStats, timeSpent) == 16);
static_assert(offsetof(KivQuorInternalTileStats, projectedTotalTime) == 20);
static_assert(offsetof(KivQuorInternalTileStats, projectedRemainingTime) == 24);
static_assert(offsetof(KivQuorInternalTileStats, reserved28) == 28);
static_assert(offsetof(KivQuorInternalTileStats, activeTiles) == 32);
