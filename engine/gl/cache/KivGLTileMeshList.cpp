#include "engine/gl/cache/KivGLTileMeshList.h"

#include <algorithm>

bool KivGLTileMeshList::Add(const KivMesh* mesh) {
    if (fCount == kKivMaxMeshesInTile) return false;
    if (fCount < 0) fCount = 0;
    fMeshes[fCount++] = mesh;
    return true;
}

bool KivGLTileMeshList::Contains(const KivMesh* mesh) const {
    if (fCount < 0) return true;
    const auto meshes = Meshes();
    return std::find(meshes.begin(), meshes.end(), mesh) != meshes.end();
}

std::span<const KivMesh* const> KivGLTileMeshList::Meshes() const {
    return {fMeshes.data(), static_cast<size_t>(std::max(fCount, 0))};
}
