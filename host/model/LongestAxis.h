#pragma once
// The axis along which a box is longest, the first of equal ones: where the host's trees of
// points and of directions split a node's box in two.

#include "host/HostScene.h"

namespace marvane_host {

inline int LongestAxis(const Float3& low, const Float3& high) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
    return axis;
}

}  // namespace marvane_host
