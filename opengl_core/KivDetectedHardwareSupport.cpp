#include "opengl_core/KivDetectedHardwareSupport.h"

#include <optional>

namespace {

std::optional<KivHardwareSupportFlags>& Stored() {
    static std::optional<KivHardwareSupportFlags> record;
    return record;
}

}  // namespace

const KivHardwareSupportFlags* KivDetectedHardwareSupport::Record() {
    return Stored() ? &*Stored() : nullptr;
}

void KivDetectedHardwareSupport::Store(const KivHardwareSupportFlags& flags) {
    Stored() = flags;
}
