/*
 * Decides whether a material preview must load its textures again, by comparing each texture slot
 * of the new material with a stored copy of the last one. The copy is replaced on every comparison
 * that gets past the reserved name, so an answer is relative to the previous such call.
 */
#include "engine/shared/KivMaterialPreviewRayTracer.h"

#include <cstring>

#include "scene/source/KivTexturePurpose.h"

namespace {

constexpr size_t kComparedNameCharacters = 256;
constexpr const char* kRecacheMaterialName = "sphere_recache";

// Two slots with layerID -1 count as equal whatever names they hold; a change from -1 to 5 differs
// before any name is read.
bool MapsDiffer(const KivTextureMatProp& last, const KivTextureMatProp& now) {
    if (last.layerID == -1 && now.layerID == -1) return false;
    if (last.layerID != now.layerID) return true;
    return std::strncmp(last.textureName, now.textureName, kComparedNameCharacters) != 0;
}

}  // namespace

KivMaterialPreviewRayTracer::KivMaterialPreviewRayTracer(
    const KivIRayTracerViewServices& viewServices)
    : KivRayTracer(viewServices) {
    // Zero, not the default material: the first preview of any material then differs.
    std::memset(static_cast<void*>(&fLastRenderedMaterial), 0, sizeof fLastRenderedMaterial);
}

void KivMaterialPreviewRayTracer::CompareMaterialToLastRendered(const KivMaterial& material) {
    fReRender = false;
    if (std::strncmp(material.name, kRecacheMaterialName, kComparedNameCharacters) == 0) {
        fReRender = true;
        return;
    }
    for (int i = 0; i < KivTexturePurpose::SlotCount; ++i) {
        if (MapsDiffer(fLastRenderedMaterial.maps[i], material.maps[i])) {
            fReRender = true;
            break;
        }
    }
    fLastRenderedMaterial = material;
}
