/*
 * Keeps mesh pointers in a fixed array whose count doubles as the state, negative meaning that no
 * list exists.
 */
#include "engine/gl/cache/KivGLTileMeshList.h"

#include <algorithm>

bool KivGLTileMeshList::Add(const KivMesh* mesh) {
    if (fMeshesInTileCount == kKivMaxMeshesInTile) return false;
    // Adding without a list starts one; otherwise -1 would index before the array.
    if (fMeshesInTileCount < 0) fMeshesInTileCount = 0;
    fMeshes[fMeshesInTileCount++] = mesh;
    return true;
}

bool KivGLTileMeshList::Contains(const KivMesh* mesh) const {
    if (fMeshesInTileCount < 0) return true;
    const auto meshes = Meshes();
    return std::find(meshes.begin(), meshes.end(), mesh) != meshes.end();
}

std::span<const KivMesh* const> KivGLTileMeshList::Meshes() const {
    return {fMeshes.data(), static_cast<size_t>(std::max(fMeshesInTileCount, 0))};
}
