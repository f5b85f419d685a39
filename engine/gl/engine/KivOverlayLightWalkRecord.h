#pragma once
// What the overlay's last light walk leaves behind: five bookkeeping integers (-1 until a
// walk sets them) and the bounding box of the scene the walk drew its widgets for.
//
// A plain record of values owned by the overlay renderer, by value; Reset returns it to its
// initial state when the GPU resources are released. Host thread only. Nothing here fails.

#include <cstdint>

#include "base/math/KivValueTypes.h"

struct KivOverlayLightWalkRecord {
    void Reset() { *this = KivOverlayLightWalkRecord{}; }

    int32_t bookkeeping[5] = {-1, -1, -1, -1, -1};
    KivBoundingBox sceneBox{};
};
