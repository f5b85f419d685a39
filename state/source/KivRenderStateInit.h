#pragma once
// Initialising a render state and the few switches that the host sets through calls
// rather than by writing fields.

#include "state/source/RenderState.h"

// Clears every byte of the state and writes the defaults of a fresh state: camera field of
// view 42, the object transform's identity, the cross-section avatar, print units in
// millimetres, no face-ID list, an unset ground-plane box and so on (RenderState.h). Both
// render settings stay blank: the host fills them.
void InitializeRenderState(RenderState& state);
// The print units of a fresh state: one millimetre per world unit.
void KivInitializePrintUnits(RenderState& state);

// The host's lighting-effects tool is active or not.
void SignalTheEngineThatLightingEffectsToolIsEnabled(RenderState& state);
void SignalTheEngineThatLightingEffectsToolIsDisabled(RenderState& state);
