/*
 * Copies three shading switches from each of two settings records into the caller's six bytes,
 * changing neither record.
 */
#include "state/source/KivRenderSettingsInteraction.h"

namespace {

uint8_t* SaveSwitches(const KivRenderSettings& settings, uint8_t* out) {
    *out++ = settings.shadowsOn;
    *out++ = settings.reflectionsOn;
    *out++ = settings.refractionsOn;
    return out;
}

}  // namespace

void UpdateRenderSettingsForInteraction(const KivRenderSettings& settings, const RenderState& state,
                                        uint8_t* saved) {
    if (saved == nullptr) return;
    // The inner call runs first and returns the position after its bytes: settings fill 0 to 2,
    // the second side 3 to 5.
    SaveSwitches(state.crossSection.secondSide, SaveSwitches(settings, saved));
}

void RestoreRenderSettingsAfterInteraction(const KivRenderSettings& /*settings*/,
                                           const RenderState& /*state*/) {}
