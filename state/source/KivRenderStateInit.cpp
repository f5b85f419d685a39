/*
 * Zeroes a render state, rebuilds it with its member defaults and then fills the object transform
 * and print units; the lighting-effects calls set or clear a single flag.
 */
#include "state/source/KivRenderStateInit.h"

#include <cstring>
#include <memory>

#include "scene/source/KivTransformTrackerOps.h"

void InitializeRenderState(RenderState& state) {
    // Every byte of the record is a field, so rebuilding it in place clears them all.
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    std::construct_at(&state);
    // This and the print units come last, since rebuilding the record afterwards would overwrite
    // what they write.
    InitializeTransformTracker(state.objectTransform);
    KivInitializePrintUnits(state);
}

void KivInitializePrintUnits(RenderState& state) {
    KivUnitProperties& units = state.printUnits;
    units.hostValue0 = 0;
    units.length = 1.0;
    units.unit = kKivUnitMillimetres;
    units.hostValue20 = 1;
    units.hostValue24 = 0;
}

void SignalTheEngineThatLightingEffectsToolIsEnabled(RenderState& state) {
    state.lightingEffectsToolActive = 1;
}

void SignalTheEngineThatLightingEffectsToolIsDisabled(RenderState& state) {
    state.lightingEffectsToolActive = 0;
}
