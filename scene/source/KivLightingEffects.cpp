/*
 * Keeps one flag with internal linkage, initially false, reachable through its getter and setter.
 */
#include "scene/source/KivLightingEffects.h"

namespace {

bool gLightingEffectsToolRunning = false;

}  // namespace

bool KivLightingEffectsToolRunning() {
    return gLightingEffectsToolRunning;
}

void KivSetLightingEffectsToolRunning(bool running) {
    gLightingEffectsToolRunning = running;
}
