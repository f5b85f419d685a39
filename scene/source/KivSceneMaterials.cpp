/*
 * Keeps the scene's material vector and the face indices that point into it consistent while
 * materials are merged, dropped, looked up or added. A face stores a position in that vector, so
 * merging and the removal of unused materials each pair RemoveMaterialAt with a pass over the
 * meshes that renumbers what lay above the gap. The lookups return an index or a pointer and
 * change nothing. KivUpdateMaterials searches first and appends only when the name is new, so
 * existing positions stay valid.
 */
#include "scene/source/KivSceneMaterials.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivTexturePurpose.h"

namespace {

// Fewer duplicates than this are kept apart.
constexpr int kLeastMergedDuplicates = 8;

bool ValidIndex(const std::vector<KivMaterial*>& materials, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < materials.size();
}

// The preservation hangs off the record, so it has to go while the record can still be read. Null
// is accepted because the vector may hold null entries.
void ReleaseMaterial(KivMaterial* material) {
    if (material == nullptr) return;
    KivKillPreservation(material->preservation);
    material->preservation = nullptr;
    KivMemoryFree(material);
}

// Takes the material at the index out of the vector and releases it.
void RemoveMaterialAt(KivScene& scene, std::size_t index) {
    // The pointer is kept first, since erase drops the slot that held it. After the erase each
    // later material sits one position lower, and renumbering the faces is left to the caller.
    KivMaterial* material = scene.materials[index];
    scene.materials.erase(scene.materials.begin() + static_cast<std::ptrdiff_t>(index));
    ReleaseMaterial(material);
}

template <class Renumber>
void ForEachFaceMaterial(KivScene& scene, Renumber renumber) {
    for (KivMesh* mesh : scene.meshes) {
        if (mesh == nullptr || mesh->faces == nullptr) continue;
        for (int32_t f = 0; f < mesh->faceCount; ++f)
            renumber(mesh->faces[f].materialIndex);
    }
}

// The faces of material `removed` now use `kept`; the indices above it close the gap.
void MergeFaceMaterials(KivScene& scene, int removed, int kept) {
    // With removed 3 and kept 1, a face on 3 moves to 1, a face on 4 moves to 3 and a face on 1
    // stays. The kept index needs no shift of its own because it lies below the removed one.
    ForEachFaceMaterial(scene, [&](int32_t& index) {
        if (index == removed) {
            index = kept;
        } else if (index > removed) {
            --index;
        }
    });
}

void CloseGapAbove(KivScene& scene, int removed) {
    ForEachFaceMaterial(scene, [&](int32_t& index) {
        if (index > removed) --index;
    });
    for (KivMesh* mesh : scene.meshes) {
        if (mesh == nullptr || mesh->materialRuns == nullptr) continue;
        for (int32_t r = 0; r < mesh->materialRunCount; ++r) {
            if (mesh->materialRuns[r] > removed) --mesh->materialRuns[r];
        }
    }
}

// Counts only later entries and not the material itself, so the threshold of eight is reached by
// nine equal materials, while a group of eight counts seven and stays.
int DuplicatesAfter(const std::vector<KivMaterial*>& materials, std::size_t i) {
    int count = 0;
    for (std::size_t j = i + 1; j < materials.size(); ++j) {
        if (KivMaterialsEqual(materials[i], materials[j])) ++count;
    }
    return count;
}

std::vector<bool> UsedMaterials(const KivScene& scene) {
    std::vector<bool> used(scene.materials.size(), false);
    for (const KivMesh* mesh : scene.meshes) {
        if (mesh == nullptr || mesh->faces == nullptr) continue;
        for (int32_t f = 0; f < mesh->faceCount; ++f) {
            const int32_t index = mesh->faces[f].materialIndex;
            if (ValidIndex(scene.materials, index)) used[static_cast<std::size_t>(index)] = true;
        }
    }
    return used;
}

}  // namespace

void KivMergeDuplicateMaterials(KivScene* scene) {
    if (scene == nullptr) return;
    std::vector<KivMaterial*>& materials = scene->materials;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (DuplicatesAfter(materials, i) < kLeastMergedDuplicates) continue;
        std::size_t j = i + 1;
        while (j < materials.size()) {
            if (!KivMaterialsEqual(materials[i], materials[j])) {
                ++j;
                continue;
            }
            // j is not advanced here, because the next material has just slid into position j and
            // must be compared too.
            RemoveMaterialAt(*scene, j);
            MergeFaceMaterials(*scene, static_cast<int>(j), static_cast<int>(i));
        }
    }
}

void KivRemoveUnusedMaterials(KivScene* scene) {
    if (scene == nullptr) return;
    // One snapshot serves the whole loop: going from the last index down, a removal shifts only
    // positions already visited, so used[k] still describes materials[k]. An ascending loop would
    // need the flags shifted as well.
    const std::vector<bool> used = UsedMaterials(*scene);
    for (std::size_t k = scene->materials.size(); k-- > 0;) {
        const KivMaterial* material = scene->materials[k];
        // A null entry that no face uses is removed like an unused material; one that a face uses
        // keeps its place.
        if (used[k] || (material != nullptr && material->groundPlane != 0)) continue;
        RemoveMaterialAt(*scene, k);
        CloseGapAbove(*scene, static_cast<int>(k));
    }
}

int KivCountMaterials(const KivScene* scene) {
    return scene == nullptr ? 0 : static_cast<int>(scene->materials.size());
}

KivMaterial* KivGetMaterial(const KivScene* scene, int index) {
    return scene == nullptr ? nullptr : KivGetMaterialFromList(scene->materials, index);
}

KivMaterial* KivGetMaterialFromList(const std::vector<KivMaterial*>& materials, int index) {
    return ValidIndex(materials, index) ? materials[static_cast<std::size_t>(index)] : nullptr;
}

void KivKillMaterialByIndex(KivScene* scene, int index) {
    if (scene == nullptr || !ValidIndex(scene->materials, index)) return;
    RemoveMaterialAt(*scene, static_cast<std::size_t>(index));
}

int KivFindMaterial(const KivScene* scene, const char* name) {
    if (scene == nullptr || name == nullptr) return 0;
    for (std::size_t i = 0; i < scene->materials.size(); ++i) {
        const KivMaterial* material = scene->materials[i];
        if (material != nullptr &&
            std::strncmp(material->name, name, kKivObjectNameCompareLength) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

KivMaterial* KivFindMaterialByUniqueID(const KivScene* scene, const char* id) {
    if (scene == nullptr || id == nullptr) return nullptr;
    for (KivMaterial* material : scene->materials) {
        if (material != nullptr &&
            std::strncmp(material->uniqueID, id, kKivUniqueIDCompareLength) == 0)
            return material;
    }
    return nullptr;
}

bool KivMaterialHasTransparency(const KivScene* scene, int index) {
    const KivMaterial* material = KivGetMaterial(scene, index);
    if (material == nullptr) return false;
    return material->transparency > 0.0f || material->maps[KivTexturePurpose::Opacity].path[0] != 0;
}

KivMaterial* KivUpdateMaterials(KivScene* scene, const char* name, int) {
    if (scene == nullptr || name == nullptr) return nullptr;
    const int found = KivFindMaterial(scene, name);
    if (found >= 0) return scene->materials[static_cast<std::size_t>(found)];
    KivMaterial* material = KivCreateMaterial();
    if (material == nullptr) return nullptr;
    // strncpy writes no terminator when the name has 255 characters or more, so the last byte is
    // set by hand. A 300-character name is stored as its first 255, and asking for it again finds
    // the same material, as the search compares no further.
    std::strncpy(material->name, name, kKivObjectNameCompareLength);
    material->name[kKivObjectNameCompareLength] = 0;
    try {
        scene->materials.push_back(material);
    } catch (const std::bad_alloc&) {
        // The vector is unchanged when push_back throws, so the new material has no owner yet and
        // is released here.
        ReleaseMaterial(material);
        return nullptr;
    }
    return material;
}
