#pragma once
// What the overlay's last light walk leaves behind: five bookkeeping integers (-1 until a
// walk sets them), the bounding box of the scene the walk drew its widgets for, and copies
// of the selected lights whose full widgets it deferred to the selected-light pass.
//
// A plain record of values owned by the overlay renderer, by value. ResetBookkeeping returns
// the integers and the box to their initial state when the GPU resources are released; the
// selected lights are the current pass's and stay. Host thread only. Nothing here throws but
// std::bad_alloc.

#include <cstdint>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivLight.h"

struct KivOverlayLightWalkRecord {
    void ResetBookkeeping() {
        for (int32_t& value : bookkeeping)
            value = -1;
        sceneBox = KivBoundingBox{};
    }

    int32_t bookkeeping[5] = {-1, -1, -1, -1, -1};
    KivBoundingBox sceneBox{};
    std::vector<KivLight> fSelectedLights;
};
