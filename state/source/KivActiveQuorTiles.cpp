/*
 * Makes one pass over a row-major byte map, comparing tile edges with the host rectangle after
 * shifting it into origin's coordinates.
 */
#include "state/source/KivActiveQuorTiles.h"

#include <cstdint>

int GetNumberOfActiveQuorTilesInMarvaneTile(const KivVRect& hostTile, const KivVRect& origin,
                                            const KivQuorInternalTileStats& stats) {
    if (stats.activeTiles == nullptr) return -1;
    if (stats.tilesAcross < 1 || stats.tilesDown < 1) return 0;
    // In 64 bits: tile edges and rectangle differences may exceed 32 bits.
    const int64_t size = stats.tileSize;
    // With origin.left 100 and size 64, a host tile from 164 to 228 becomes 64 to 128, which holds
    // just column 1.
    const int64_t left = int64_t{hostTile.left} - origin.left;
    const int64_t right = int64_t{hostTile.right} - origin.left;
    const int64_t top = int64_t{hostTile.top} - origin.top;
    const int64_t bottom = int64_t{hostTile.bottom} - origin.top;
    int count = 0;
    for (int64_t r = 0; r < stats.tilesDown; ++r) {
        // A tile cut by the rectangle's edge is left out.
        if (r * size < top || (r + 1) * size > bottom) continue;
        const uint8_t* row = stats.activeTiles + r * stats.tilesAcross;
        for (int64_t c = 0; c < stats.tilesAcross; ++c) {
            if (row[c] != 0 && c * size >= left && (c + 1) * size <= right) ++count;
        }
    }
    return count;
}
