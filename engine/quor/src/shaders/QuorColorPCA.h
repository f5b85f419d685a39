#pragma once
// What shading answers for one ray: a colour, a per-channel alpha and whether the light was
// dispersed (split by wavelength). A fully opaque result has alpha (1, 1, 1, ·); alpha
// (0, 0, 0, ·) contributes nothing. Returned by value; a ray record keeps its own in mResult.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

struct ColorPCA {
    float4 color;  // red, green, blue, alpha
    float4 alpha;  // per-channel opacity
    bool dispersed = false;

    // What a hit on a primitive without a pre-shader shows.
    static ColorPCA Unshaded() {
        ColorPCA result;
        result.color = float4(0.0f, 1.0f, 0.0f, 0.0f);
        result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
        return result;
    }
};

}  // namespace Quor
