/*
 * Answers questions about a scene by walking its mesh and material vectors and its linked lists
 * from the front; nothing is cached, so each lookup costs time in proportion to the scene. The
 * face-id queries share one walk that adds up face counts mesh by mesh, and differ in what they
 * return for an id that leads nowhere. The mesh index lookups report a miss as the mesh count,
 * which the pointer getter turns into null. Returned pointers refer to the scene's own objects and
 * last no longer than those do.
 */
#include "scene/source/KivSceneQueries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scene/source/KivFace.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshMeasurements.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivSceneMaterials.h"
#include "scene/source/KivTexturePurpose.h"

namespace {

constexpr std::size_t kTexturePathCompareLength = 2047;

bool HasFaces(const KivMesh* mesh) {
    return mesh != nullptr && mesh->faces != nullptr && mesh->faceCount > 0;
}

// Where a face id leads: the mesh visited last, the face base there, and whether the id
// lies in that mesh.
struct FaceIDWalk {
    // Stays -1 only for a null scene or one without meshes.
    int meshIndex = -1;
    // Held in 64 bits so that the sum of many face counts cannot overflow before it is compared
    // with an id.
    int64_t base = 0;
    bool found = false;
};

// Visits the meshes in order, stopping at the first mesh with faces whose ids reach past
// faceId (for a negative id, the first mesh with faces).
FaceIDWalk WalkToFaceID(const KivScene* scene, int faceId) {
    // With meshes of 4, 0 and 6 faces and id 7, the first mesh is passed (4 is not above 7) and
    // base becomes 4. The empty mesh is skipped, and the third stops the walk because 4 + 6 = 10
    // is above 7. Its face index is then 7 - 4 = 3.
    FaceIDWalk walk;
    if (scene == nullptr) return walk;
    for (std::size_t i = 0; i < scene->meshes.size(); ++i) {
        // Recorded before the face test, so after a miss it names the last mesh of the scene even
        // if that entry is null or has no faces.
        walk.meshIndex = static_cast<int>(i);
        const KivMesh* mesh = scene->meshes[i];
        if (!HasFaces(mesh)) continue;
        if (walk.base + mesh->faceCount > faceId) {
            walk.found = true;
            return walk;
        }
        walk.base += mesh->faceCount;
    }
    return walk;
}

template <class Element>
Element* FindByName(Element* head, const char* name) {
    if (name == nullptr) return nullptr;
    // The search works on the generic list type; casting the result back relies on the list
    // holding nothing but Element nodes.
    return reinterpret_cast<Element*>(KivListSearch(KivListHead(head), name));
}

const KivMaterial* FirstFaceMaterial(const KivScene& scene, const KivMesh* mesh) {
    if (!HasFaces(mesh)) return nullptr;
    // Face 0 stands for the whole mesh here; materials used only by later faces are not seen.
    return KivGetMaterial(&scene, mesh->faces[0].materialIndex);
}

}  // namespace

int KivCountMeshes(const KivScene* scene) {
    return scene == nullptr ? 0 : static_cast<int>(scene->meshes.size());
}

KivMesh* KivGetNthMesh(const KivScene* scene, int n) {
    // The upper bound also catches the mesh count that the index lookups return for a miss.
    if (scene == nullptr || n < 0 || static_cast<std::size_t>(n) >= scene->meshes.size())
        return nullptr;
    return scene->meshes[static_cast<std::size_t>(n)];
}

KivMesh* KivFindMeshByName(const std::vector<KivMesh*>& meshes, const char* name) {
    if (name == nullptr) return nullptr;
    for (KivMesh* mesh : meshes) {
        // Names that differ only beyond the compared length count as equal, and the first one in
        // vector order wins.
        if (mesh != nullptr && std::strncmp(mesh->name, name, kKivObjectNameCompareLength) == 0)
            return mesh;
    }
    return nullptr;
}

KivMesh* KivFindMeshByUniqueID(const KivScene* scene, const char* id) {
    const int index = KivGetMeshIndexByID(scene, id);
    // A miss gives index == mesh count, which KivGetNthMesh rejects, so no separate test is
    // needed.
    return KivGetNthMesh(scene, index);
}

int KivGetMeshIndexByID(const KivScene* scene, const char* id) {
    const int count = KivCountMeshes(scene);
    if (id == nullptr) return count;
    for (int i = 0; i < count; ++i) {
        // Reached only with a non-null scene, since the count is 0 otherwise and the loop does not
        // run.
        const KivMesh* mesh = scene->meshes[static_cast<std::size_t>(i)];
        if (mesh != nullptr && std::strncmp(mesh->uniqueID, id, kKivUniqueIDCompareLength) == 0)
            return i;
    }
    return count;
}

int KivGetMeshIndex(const KivScene* scene, const KivMesh* mesh) {
    const int count = KivCountMeshes(scene);
    if (mesh == nullptr) return count;
    for (int i = 0; i < count; ++i) {
        const KivMesh* other = scene->meshes[static_cast<std::size_t>(i)];
        // Names are compared, not addresses. If meshes 1 and 3 are both called "Wall", passing
        // mesh 3 returns 1, and a mesh from outside the scene can also yield an index.
        if (other != nullptr && std::strncmp(other->name, mesh->name, sizeof(mesh->name)) == 0)
            return i;
    }
    return count;
}

KivMesh* KivFindMeshWithTextureNameAndType(const KivScene* scene, const char* path, int map) {
    // The slot number indexes the maps array below, so it is checked before any material is
    // touched.
    if (scene == nullptr || path == nullptr || map < 0 || map >= KivTexturePurpose::SlotCount)
        return nullptr;
    for (KivMesh* mesh : scene->meshes) {
        const KivMaterial* material = FirstFaceMaterial(*scene, mesh);
        if (material != nullptr &&
            std::strncmp(material->maps[map].path, path, kTexturePathCompareLength) == 0)
            return mesh;
    }
    return nullptr;
}

int KivCalculateMaxFaceVertexCount(const KivScene* scene) {
    int most = 0;
    if (scene == nullptr) return most;
    for (const KivMesh* mesh : scene->meshes) {
        if (!HasFaces(mesh)) continue;
        for (int32_t f = 0; f < mesh->faceCount; ++f)
            most = std::max(most, static_cast<int>(mesh->faces[f].cornerCount));
    }
    return most;
}

unsigned long KivCalculateVertexBufferSize(const KivScene* scene) {
    unsigned long total = 0;
    if (scene == nullptr) return total;
    // Calls the overload that takes a single mesh, so this is a sum over meshes and not a
    // recursion.
    for (KivMesh* mesh : scene->meshes)
        total += KivCalculateVertexBufferSize(mesh);
    return total;
}

KivFace* KivGetFacePointerFromFaceID(const KivScene* scene, int faceId, int& meshIndex) {
    const FaceIDWalk walk = WalkToFaceID(scene, faceId);
    // Set before the tests below, so the caller gets the mesh index even when the result is null.
    meshIndex = walk.meshIndex;
    // The walk reports a negative id as found, so it needs its own test here; otherwise it would
    // become a negative subscript.
    if (!walk.found || faceId < 0) return nullptr;
    return &scene->meshes[static_cast<std::size_t>(walk.meshIndex)]->faces[faceId - walk.base];
}

int KivGetFaceIndexFromFaceID(const KivScene* scene, int faceId, int& meshIndex) {
    const FaceIDWalk walk = WalkToFaceID(scene, faceId);
    meshIndex = walk.meshIndex;
    // 0 is also the index of a mesh's first face, so the result alone does not tell a miss from a
    // hit.
    if (!walk.found) return 0;
    return static_cast<int>(faceId - walk.base);
}

KivMesh* KivGetMeshPointerFromFaceID(const KivScene* scene, int faceId) {
    // front() must not be called on an empty vector, hence the test ahead of the walk.
    if (scene == nullptr || scene->meshes.empty()) return nullptr;
    const FaceIDWalk walk = WalkToFaceID(scene, faceId);
    if (!walk.found) return scene->meshes.front();
    return scene->meshes[static_cast<std::size_t>(walk.meshIndex)];
}

KivLight* KivFindLight(const KivScene* scene, const char* name) {
    return scene == nullptr ? nullptr : FindByName(scene->lights, name);
}

KivLight* KivFindIBL(const KivScene* scene) {
    if (scene == nullptr) return nullptr;
    for (KivLight* light = scene->lights; light != nullptr; light = KivListNext(light)) {
        if (light->kind == KivLightKind::ImageBased) return light;
    }
    return nullptr;
}

KivKeyFrame* KivFindKeyFrame(KivKeyFrame* head, const char* name) {
    return FindByName(head, name);
}

KivKeyFrame* KivFindKeyFrameByID(KivKeyFrame* head, const char* id) {
    return reinterpret_cast<KivKeyFrame*>(
        KivListSearchID(KivListHead(head), static_cast<int>(KivListKind::KeyFrame), id));
}

KivMesh* KivGetGroundPlaneFromScene(const KivScene* scene) {
    if (scene == nullptr) return nullptr;
    for (KivMesh* mesh : scene->meshes) {
        if (mesh != nullptr && mesh->kind == KivMeshKind::GroundPlane) return mesh;
    }
    return nullptr;
}

// Goes by the material that the plane's first face uses, whereas the material-list variant goes by
// a flag on the materials; the two can give different answers for one scene.
KivMaterial* KivGetGroundPlaneMaterialFromScene(const KivScene* scene) {
    const KivMesh* groundPlane = KivGetGroundPlaneFromScene(scene);
    if (!HasFaces(groundPlane)) return nullptr;
    return KivGetMaterial(scene, groundPlane->faces[0].materialIndex);
}

KivMaterial* KivGetGroundPlaneMaterialFromSceneMaterialList(const KivScene* scene) {
    const int index = KivGetGroundPlaneMaterialIndexFromMatPropList(scene);
    return index < 0 ? nullptr : KivGetMaterial(scene, index);
}

int KivGetGroundPlaneMaterialIndexFromMatPropList(const KivScene* scene) {
    if (scene == nullptr) return 0;
    for (std::size_t i = 0; i < scene->materials.size(); ++i) {
        const KivMaterial* material = scene->materials[i];
        if (material != nullptr && material->groundPlane != 0) return static_cast<int>(i);
    }
    // Unlike the mesh lookups, a miss is negative here and not the element count; the caller above
    // tests for exactly that.
    return -1;
}
