/*
 * Classifies a scene from its mesh list alone, reading kinds, flags and names without changing
 * anything.
 */
#include "scene/source/KivSceneKind.h"

#include <cstring>

#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"

bool KivIsVolume(const KivScene* scene) {
    if (scene == nullptr || scene->meshes.empty() || scene->meshes.front() == nullptr) return false;
    return scene->meshes.front()->volume != 0;
}

bool IsSphericalPanorama(const KivScene* scene) {
    constexpr std::size_t kPanoramaSceneMeshes = 2;
    if (scene == nullptr || scene->meshes.size() != kPanoramaSceneMeshes) return false;
    const KivMesh* panorama = nullptr;
    int others = 0;
    for (const KivMesh* mesh : scene->meshes) {
        if (mesh == nullptr) return false;
        if (mesh->kind == KivMeshKind::GroundPlane) continue;
        panorama = mesh;
        ++others;
    }
    // The count is tested first: with two ground planes no panorama was found, and the pointer
    // would be null in the comparison.
    return others == 1 && std::strcmp(panorama->name, kKivSphericalPanoramaMeshName) == 0;
}
