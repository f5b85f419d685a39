#pragma once
// The hooks the host calls around an interactive drag (orbiting, moving a light). The
// settings are drawn unchanged while the user interacts; the first hook only hands back
// the shading switches that the host may want to restore afterwards.

#include <cstdint>

#include "state/source/KivRenderSettings.h"
#include "state/source/RenderState.h"

inline constexpr int kKivInteractionSavedBytes = 6;

// When saved is given, stores into its six bytes the shadow, reflection and refraction
// switches of settings, then the same three of the state's second-side settings. Nothing
// else changes.
void UpdateRenderSettingsForInteraction(const KivRenderSettings& settings, const RenderState& state,
                                        uint8_t* saved);
// Does nothing: nothing was changed for the interaction.
void RestoreRenderSettingsAfterInteraction(const KivRenderSettings& settings,
                                           const RenderState& state);
