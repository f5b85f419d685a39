/*
 * Wraps host lights for the render core, with one kind check deciding at construction and at each
 * re-pointing whether the light's pointer or null is kept. The pointer is borrowed, so a light
 * must outlive its use here.
 */
#include "scene/source/KivLightDataSource.h"

#include "base/source/KivMD5.h"
#include "scene/source/KivLight.h"

namespace {

constexpr unsigned int kLightUniqueIDLength = 36;

}  // namespace

bool KivLightKindSupported(const KivLight* light) {
    if (light == nullptr) return false;
    switch (light->kind) {
        case KivLightKind::Spot:
        case KivLightKind::Point:
        case KivLightKind::Infinite:
        case KivLightKind::ImageBased:
            return true;
        default:
            return false;
    }
}

KivLightDataSourceImplementation::KivLightDataSourceImplementation(const KivLight* light) {
    UpdateWithKivLight(light);
    if (light == nullptr) return;
    KivMD5Context context;
    // An unsupported light is hashed too, though its pointer is not kept.
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(light->uniqueID),
                        kLightUniqueIDLength);
    mUniqueID = context.ComputeMD5Digest().GetHexString();
}

void KivLightDataSourceImplementation::UpdateHash() {
    mHash = kKivConstantLightHash;
}

void KivLightDataSourceImplementation::UpdateWithKivLight(const KivLight* light) {
    mLight = KivLightKindSupported(light) ? light : nullptr;
}

void KivLightListDataSourceImplementation::UpdateLight(int i, const KivLight* light) noexcept {
    // The sign is tested first, as a negative index would turn into a huge unsigned one.
    if (i < 0 || static_cast<std::size_t>(i) >= mLights.size()) return;
    // The pointer cast yields null for an empty entry or another type instead of throwing.
    auto* entry =
        dynamic_cast<KivLightDataSourceImplementation*>(mLights[static_cast<std::size_t>(i)].get());
    if (entry != nullptr) entry->UpdateWithKivLight(light);
}
