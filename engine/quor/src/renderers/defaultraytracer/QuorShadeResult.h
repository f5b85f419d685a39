#pragma once
// What shading answers for one ray: a colour, a second RGBA value that the surface shaders
// fill, and a flag that they set. Returned by value; a ray record keeps its own in mResult.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

struct ShadeResult {
    float4 mvColor;      // red, green, blue, alpha
    float4 mvSecondary;  // RGBA
    bool mbFlag = false;

    // What a hit on a primitive without a pre-shader shows.
    static ShadeResult Unshaded() {
        ShadeResult result;
        result.mvColor = float4(0.0f, 1.0f, 0.0f, 0.0f);
        result.mvSecondary = float4(1.0f, 1.0f, 1.0f, 0.0f);
        return result;
    }
};

}  // namespace Quor
