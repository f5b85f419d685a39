#pragma once
// Progress of a progressive ray trace: how many of the ray tracer's tiles inside one host
// tile still need work, for the progress log.

#include "base/math/KivValueTypes.h"
#include "state/source/KivQuorInternalTileStats.h"

// The active ray-tracer tiles lying wholly inside hostTile. Tile (row r, column c) covers x
// from c·size to (c + 1)·size and y from r·size to (r + 1)·size, measured from origin's
// top-left corner. −1 without a tile map, 0 without rows or columns.
int GetNumberOfActiveQuorTilesInMarvaneTile(const KivVRect& hostTile, const KivVRect& origin,
                                            const KivQuorInternalTileStats& stats);
