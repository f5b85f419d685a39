#pragma once
// What shading answers for one ray: a colour (mvColor), a per-channel alpha (mvSecondary) and
// whether the light was dispersed, split by wavelength (mbFlag). A fully opaque result has alpha
// (1, 1, 1, ·); alpha (0, 0, 0, ·) contributes nothing. Returned by value; a ray record keeps its
// own in mResult.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

struct ShadeResult {
    float4 mvColor;       // red, green, blue, alpha
    float4 mvSecondary;   // per-channel opacity
    bool mbFlag = false;  // the light was dispersed

    // What a hit on a primitive without a pre-shader shows.
    static ShadeResult Unshaded() {
        ShadeResult result;
        result.mvColor = float4(0.0f, 1.0f, 0.0f, 0.0f);
        result.mvSecondary = float4(1.0f, 1.0f, 1.0f, 0.0f);
        return result;
    }
};

}  // namespace Quor
