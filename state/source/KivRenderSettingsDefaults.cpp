/*
 * Fills settings records with defaults and keeps two process-wide default records, each in a slot
 * with a filled flag. A getter fills its slot on the first call, while a setter overwrites the
 * slot and sets the flag, so a later getter does not replace the host's values. The getters return
 * the slot's own record, and a write through the reference changes the default for later callers.
 */
#include "state/source/KivRenderSettingsDefaults.h"

#include <cstring>
#include <memory>

namespace {

struct DefaultSettingsSlot {
    KivRenderSettings settings{kKivBlankRecord};
    bool filled = false;
};

DefaultSettingsSlot& PrimarySlot() {
    static DefaultSettingsSlot slot;
    return slot;
}

DefaultSettingsSlot& SecondarySlot() {
    static DefaultSettingsSlot slot;
    return slot;
}

}  // namespace

void InitializeRenderSettings(KivRenderSettings& settings) {
    // Every byte of the record is a field, so rebuilding it in place clears them all.
    std::memset(static_cast<void*>(&settings), 0, sizeof settings);
    std::construct_at(&settings);
}

void InitializeSecondaryRenderSettings(KivRenderSettings& settings, bool /*flag*/) {
    InitializeRenderSettings(settings);
    // Must follow the initialisation, which switches faces on.
    settings.facesOn = 0;
}

KivRenderSettings& GetDefaultRenderSettings() {
    DefaultSettingsSlot& slot = PrimarySlot();
    if (!slot.filled) {
        InitializeRenderSettings(slot.settings);
        slot.filled = true;
    }
    return slot.settings;
}

KivRenderSettings& GetDefaultSecondaryRenderSettings() {
    DefaultSettingsSlot& slot = SecondarySlot();
    if (!slot.filled) {
        InitializeSecondaryRenderSettings(slot.settings, false);
        slot.filled = true;
    }
    return slot.settings;
}

void SetDefaultRenderSettings(const KivRenderSettings& settings) {
    DefaultSettingsSlot& slot = PrimarySlot();
    slot.settings = settings;
    slot.filled = true;
}

void SetDefaultSecondaryRenderSettings(const KivRenderSettings& settings) {
    DefaultSettingsSlot& slot = SecondarySlot();
    slot.settings = settings;
    slot.filled = true;
}

void ValidateRenderSettings(KivRenderSettings& settings) {
    // As unsigned, -1 becomes 4294967295, so one comparison catches both ends of the range.
    if (static_cast<uint32_t>(settings.illuminationValue) > kKivMaxIlluminationValue) {
        settings.illuminationValue = kKivMaxIlluminationValue;
    }
}

bool ShadedUVRenderSettings(const KivRenderSettings& settings) {
    // Volumes are not looked at.
    return settings.textureSpaceMode == KivTextureSpaceMode::TextureSpace && settings.facesOn &&
           !settings.edgesOn && !settings.verticesOn;
}
