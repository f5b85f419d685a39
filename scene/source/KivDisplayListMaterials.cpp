/*
 * Resolves materials by index, by id text or by the ground-plane mark, and builds on that to make
 * texture keys and count maps. A position in the list is the material's index, so searches skip
 * null entries without renumbering the others. A failed search gives -1, which the index lookup
 * turns into null, so the two can be chained without a check between them; KivFindMaterialDL
 * answers 0 instead.
 */
#include "scene/source/KivDisplayListMaterials.h"

#include <cstring>

#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr std::size_t kMaterialIDCompareLength = 36;

// The index of the first material with this id, or -1.
int IndexOfMaterialID(const KivDisplayList& list, const char* id) {
    for (std::size_t i = 0; i < list.materials.size(); ++i) {
        const KivMaterial* material = list.materials[i];
        // The bounded compare needs no terminator when an id fills all 36 characters.
        if (material != nullptr &&
            std::strncmp(material->uniqueID, id, kMaterialIDCompareLength) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool GroundPlaneMapKey(KivMarvaneTextureKey& key, const KivDisplayList* list, int purpose) {
    key.MakeDefaultMarvaneTextureKey(kKivNoTextureLayerID, nullptr);
    return GetTextureKeyFromMaterialMap(key, KivGetGroundPlaneMaterialFromDisplayList(list),
                                        purpose);
}

int PresentMapCount(const KivMaterial& material) {
    int count = 0;
    for (const KivTextureMatProp& map : material.maps) {
        if (map.path[0] != 0) ++count;
    }
    return count;
}

}  // namespace

KivMaterial* KivGetMaterialDL(const KivDisplayList* list, int index) {
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->materials.size())
        return nullptr;
    return list->materials[static_cast<std::size_t>(index)];
}

int KivCountMaterialsDL(KivDisplayList* list) {
    return static_cast<int>(list->materials.size());
}

int KivGetMaterialIndex(const KivDisplayList* list, KivMaterial* material) {
    if (list == nullptr || material == nullptr) return -1;
    // Matched by id and not by address, so a copy of the record is found too, and of two entries
    // with one id the first wins.
    return IndexOfMaterialID(*list, material->uniqueID);
}

int KivFindMaterialDL(KivDisplayList* list, const char* id) {
    if (list == nullptr || id == nullptr) return 0;
    const int index = IndexOfMaterialID(*list, id);
    return index < 0 ? 0 : index;
}

KivMaterial* KivGetGroundPlaneMaterialFromDisplayList(const KivDisplayList* list) {
    return KivGetMaterialDL(list, KivGetGroundPlaneMaterialIndexFromDisplayList(list));
}

int KivGetGroundPlaneMaterialIndexFromDisplayList(const KivDisplayList* list) {
    if (list == nullptr) return -1;
    for (std::size_t i = 0; i < list->materials.size(); ++i) {
        const KivMaterial* material = list->materials[i];
        if (material != nullptr && material->groundPlane != 0) return static_cast<int>(i);
    }
    return -1;
}

bool KivGetBackgroundImageTextureKey(KivMarvaneTextureKey& key, KivDisplayList* list) {
    return GroundPlaneMapKey(key, list, KivTexturePurpose::SphereEnvironment);
}

bool GetIBLTextureTextureKeyFromDisplayList(KivMarvaneTextureKey& key, KivDisplayList* list) {
    return GroundPlaneMapKey(key, list, KivTexturePurpose::IBL);
}

int KivCountTexturesOnMeshDL(KivDisplayList* list, KivMesh* mesh) {
    const int used = mesh->materialRuns != nullptr ? mesh->materialRunCount : 0;
    int cursor = 0;
    int count = 0;
    // Steps through both sequences once, which needs ascending indices. Runs {1, 3} over five
    // materials match at i = 1 and i = 3; with {3, 1} the 1 has already been passed when its turn
    // comes, and only material 3 counts. A repeated index finds no second match either and holds
    // up those after it.
    for (std::size_t i = 0; i < list->materials.size() && cursor < used; ++i) {
        if (mesh->materialRuns[cursor] != static_cast<int>(i)) continue;
        if (list->materials[i] != nullptr) count += PresentMapCount(*list->materials[i]);
        // Advances for a null material as well; otherwise the cursor would stay on it and later
        // runs would not be reached.
        ++cursor;
    }
    return count;
}
