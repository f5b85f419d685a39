/*
 * Builds the material shown for one display-list entry in a geometry preview and appends it to the
 * caller's list. The host's override is looked up by index and supplies the base values, with the
 * scene material as second choice and a default material as the last. When both exist and differ,
 * the map slots are then rebuilt from the scene or cleared, so the override's own maps do not
 * reach the preview.
 */
#include "engine/shared/KivGeometryPreviewMaterials.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstring>

#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialDataSource.h"
#include "state/source/RenderState.h"

namespace {

constexpr size_t kComparedNameCharacters = 2047;

bool IsPresent(const KivTextureMatProp& map) {
    // A slot counts as empty when its path is an empty string, so a slot filled with zeros is
    // absent.
    return map.path[0] != '\0';
}

// Diffuse and opacity show one host texture: both present, one layer, one name.
bool DiffuseAndOpacityShareTexture(const KivMaterial& material) {
    const KivTextureMatProp& diffuse = material.maps[KivTexturePurpose::Diffuse];
    const KivTextureMatProp& opacity = material.maps[KivTexturePurpose::Opacity];
    // Presence is tested first because two cleared slots would otherwise match on layer and name.
    // The name comparison is bounded by the size of the field.
    return IsPresent(diffuse) && IsPresent(opacity) && diffuse.layerID == opacity.layerID &&
           strncmp(diffuse.textureName, opacity.textureName,
                   std::min(kComparedNameCharacters, sizeof diffuse.textureName)) == 0;
}

// The maps that describe the surface's shape and cut-outs stay the scene's.
bool KeepsSceneMap(int purpose) {
    return purpose == KivTexturePurpose::Bump || purpose == KivTexturePurpose::Opacity ||
           purpose == KivTexturePurpose::Normal;
}

const KivMaterial* OverrideFor(const RenderState& state, int index) {
    if (state.geometryPreviewOverrides == nullptr) return nullptr;
    for (int i = 0; i < state.geometryPreviewOverrideCount; ++i) {
        const KivGeometryPreviewMaterialOverride& entry = state.geometryPreviewOverrides[i];
        // The first entry for an index wins. If its material is null the result is the same as for
        // no entry, and the scene material is used.
        if (entry.materialIndex == index) return entry.material;
    }
    return nullptr;
}

}  // namespace

const KivMaterial* GetKivMaterialFromMaterialDataSource(
    const boost::shared_ptr<const TulIMaterialDataSourceList>& list, int index) {
    if (!list) return nullptr;
    // The lock keeps the entry alive during the cast, and an expired entry yields null. The
    // returned pointer is borrowed and does not extend any lifetime.
    const auto entry = list->GetMaterial(index).lock();
    const auto* material = dynamic_cast<const KivMaterialDataSourceImplementation*>(entry.get());
    return material != nullptr ? material->GetKivMaterial() : nullptr;
}

void AddGeometryPreviewMaterialToMaterialVector(
    std::vector<boost::shared_ptr<const KivMaterial>>& list, int index, const RenderState* state,
    const boost::shared_ptr<const TulIMaterialDataSourceList>& materials) {
    if (state == nullptr) return;
    const KivMaterial* scene = GetKivMaterialFromMaterialDataSource(materials, index);
    const KivMaterial* override = OverrideFor(*state, index);
    auto preview = boost::make_shared<KivMaterial>();
    if (override != nullptr)
        *preview = *override;
    else if (scene != nullptr)
        *preview = *scene;
    // The preservation belongs to the host's record; a copy must not point at it.
    preview->preservation = nullptr;
    // An override that is the scene material itself stays a plain copy; going through the loop
    // would clear its diffuse map.
    if (override != nullptr && scene != nullptr && override != scene) {
        // Asked of the scene material, since the preview's diffuse slot is cleared below and could
        // no longer be compared.
        const bool sharedTexture = DiffuseAndOpacityShareTexture(*scene);
        for (int purpose = 0; purpose < KivTexturePurpose::SlotCount; ++purpose) {
            if (KeepsSceneMap(purpose))
                preview->maps[purpose] = scene->maps[purpose];
            else
                std::memset(static_cast<void*>(&preview->maps[purpose]), 0,
                            sizeof preview->maps[purpose]);
        }
        preview->transparency = scene->transparency;
        // Has to follow the loop, which overwrites the whole opacity slot. It records the sharing
        // that can no longer be seen once the diffuse map is gone.
        if (sharedTexture)
            preview->maps[KivTexturePurpose::Opacity].hostValues2896[0] =
                kKivOpacitySharesDiffuseTexture;
    }
    list.push_back(preview);
}
