/*
 * Both queries only read the mesh, but from different data: the set comes from the faces' own
 * indices, taken as stored without a range check, while the seam check reads the material run list
 * and stops at the first run that fails.
 */
#include "scene/source/KivMeshMaterialQueries.h"

#include <cstdint>

#include "scene/source/KivMaterialUVStatistics.h"
#include "scene/source/KivMesh.h"

std::set<int> KivCalculateMeshMaterialSet(const KivMesh* mesh) {
    std::set<int> used;
    if (mesh == nullptr || mesh->faces == nullptr) return used;
    for (int32_t f = 0; f < mesh->faceCount; ++f)
        used.insert(mesh->faces[f].materialIndex);
    return used;
}

bool KivMeshOKForTextureSeamPreservationDuringSimplification(
    const KivMesh* mesh, const std::vector<KivMaterial*>& materials) {
    if (mesh == nullptr) return false;
    // Tested before the pointer, so a mesh without runs passes even when it has no run array.
    if (mesh->materialRunCount == 0) return true;
    if (mesh->materialRuns == nullptr) return false;
    for (int32_t r = 0; r < mesh->materialRunCount; ++r) {
        const int32_t index = mesh->materialRuns[r];
        if (index < 0 || static_cast<std::size_t>(index) >= materials.size()) return false;
        const KivMaterial* material = materials[static_cast<std::size_t>(index)];
        if (material == nullptr ||
            !KivMaterialOKForTextureSeamPreservationDuringSimplification(material))
            return false;
    }
    return true;
}

void DebugMeshPreFlightCheck(const KivMesh*) {}
