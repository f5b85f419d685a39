/*
 * Keeps the shadow quality level exactly as set, without clamping; the light tally handles levels
 * outside 1 to 6.
 */
#include "engine/rendercore/source/signatures/KivShaderGenerationSwitches.h"

namespace {

int32_t gShadowQualityLevel = kKivDefaultShadowQualityLevel;

}  // namespace

int32_t KivShadowQualityLevel() {
    return gShadowQualityLevel;
}

void KivSetShadowQualityLevel(int32_t level) {
    gShadowQualityLevel = level;
}
