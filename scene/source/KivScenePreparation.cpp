/*
 * Turns a scene as loaded into one whose meshes, materials and lights are ready for use, and
 * offers the face sorting and the clearing of derived mesh data as separate calls.
 * KivPrepareSceneData runs the stages in a fixed order: cameras are named and a material ensured,
 * materials are merged if asked, faces are sorted, meshes are prepared and finished, and then
 * materials and lights are named and limited. Errors travel through the err reference, and a
 * failing stage ends the run before the next one. Each stage builds on the indices and arrays left
 * by the one before it, so the order matters.
 */
#include "scene/source/KivScenePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"
#include "scene/source/KivMeshBuilding.h"
#include "scene/source/KivMeshEdgeLists.h"
#include "scene/source/KivMeshIndexUnification.h"
#include "scene/source/KivMeshPreparation.h"
#include "scene/source/KivMeshRecord.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivSceneMaterials.h"
#include "scene/source/KivTangentFrames.h"

namespace {

constexpr char kCameraNameFormat[] = "Marvane Camera %d";
constexpr char kMaterialNameFormat[] = "MV Material %d";
constexpr char kLightNameFormat[] = "Marvane Light %d";
constexpr char kDuplicateSuffixFormat[] = " %d";

// Shininess and roughness this close to 0 are 0; a shininess below the floor is 0 as well.
constexpr float kNegligibleFactor = 1e-6f;
constexpr float kLowestShininess = -0.001f;

constexpr std::size_t kNameLength = 256;  // every name field of the scene's records

// Edges on the first mesh stand for the whole scene: KivPrepareSceneData then returns without an
// error and leaves even the lights as they are. A scene with no meshes, or with a null first
// entry, counts as not prepared.
bool AlreadyPrepared(const KivScene& scene) {
    return !scene.meshes.empty() && scene.meshes.front() != nullptr &&
           scene.meshes.front()->edgeCount > 0;
}

// The counter moves only when a name is given out: cameras named "", "Front" and "" become 0,
// "Front" and 1. Taking the array by reference ties the function to fields of exactly 256
// characters, which the sizeof relies on.
void NameIfUnnamed(char (&name)[kNameLength], const char* format, int& counter) {
    if (name[0] != 0) return;
    std::snprintf(name, sizeof(name), format, counter++);
}

void NameCameras(KivScene& scene) {
    int counter = 0;
    for (KivCamera* camera = scene.cameras; camera != nullptr; camera = KivListNext(camera))
        NameIfUnnamed(camera->list.name, kCameraNameFormat, counter);
}

// False when the default material cannot be made.
bool EnsureAMaterial(KivScene& scene) {
    // Mesh preparation is given the number of materials, and this keeps it at 1 or more; merging
    // later cannot empty the vector, since the first of each group stays.
    if (!scene.materials.empty()) return true;
    KivMaterial* material = KivCreateMaterial();
    if (material == nullptr) return false;
    std::snprintf(material->name, sizeof(material->name), "%s", kKivDefaultMaterialName);
    try {
        scene.materials.push_back(material);
    } catch (const std::bad_alloc&) {
        KivMemoryFree(material);
        return false;
    }
    return true;
}

// Weights that name a vertex past the end name the last one instead.
void ClampBoneWeights(KivMesh& mesh) {
    if (mesh.bones == nullptr) return;
    for (int32_t b = 0; b < mesh.boneCount; ++b) {
        KivBone& bone = mesh.bones[b];
        if (bone.weights == nullptr) continue;
        for (int32_t w = 0; w < bone.weightCount; ++w) {
            int32_t& vertex = bone.weights[w].vertex;
            // Uses the vertex count as KivPrepareMesh left it, which is why clamping follows that
            // call. With 100 vertices, a weight on vertex 100 or 250 moves to 99.
            if (vertex >= mesh.vertexCount) vertex = mesh.vertexCount - 1;
        }
    }
}

// Mesh preparation of every mesh in scene order; the face total on success.
bool PrepareMeshes(int& err, KivScene& scene, bool tessellate, int32_t& faceTotal) {
    // Read once, after merging has settled the vector, because the count must match the indices
    // the faces now hold.
    const int materialCount = static_cast<int>(scene.materials.size());
    int nameCounter = 0;
    unsigned int triangleCounter = 0;
    faceTotal = 0;
    for (KivMesh* mesh : scene.meshes) {
        if (mesh == nullptr) continue;
        KivPrepareMesh(err, mesh, nameCounter, triangleCounter, materialCount, tessellate ? 1 : 0,
                       1, 1);
        if (err != kKivNoError) return false;
        faceTotal += mesh->faceCount;
        ClampBoneWeights(*mesh);
    }
    return true;
}

bool ReplaceBadUVs(int& err, KivScene& scene) {
    for (KivMesh* mesh : scene.meshes) {
        if (mesh == nullptr) continue;
        KivReplaceBadUVsWithNullUVs(err, mesh);
        if (err != kKivNoError) return false;
    }
    return true;
}

// Unification, edges and tangents of one mesh; the first failing step ends it.
int FinishMesh(KivMesh& mesh) {
    int err = kKivNoError;
    // A mesh already unified skips both unification and the edge lists but still gets its
    // tangents. The edge lists come second so that they are built from the index lists as
    // unification left them.
    if (mesh.unified == 0) {
        KivUnifyMeshIndexLists(err, &mesh);
        if (err != kKivNoError) return err;
        KivBuildEdgeLists(err, &mesh);
        if (err != kKivNoError) return err;
    }
    KivCalculateTangentialCoordinateSystemsForBumpMapping(err, &mesh, true);
    return err;
}

// Every mesh with vertices and faces is finished, whatever happened to the meshes before
// it; the first error is the one reported.
bool FinishMeshes(int& err, KivScene& scene) {
    int first = kKivNoError;
    for (KivMesh* mesh : scene.meshes) {
        if (mesh == nullptr || mesh->vertexCount <= 0 || mesh->faceCount <= 0) continue;
        const int meshErr = FinishMesh(*mesh);
        // Only the first error is kept: if the second and fourth meshes fail, the third is still
        // finished and the code of the second is returned.
        if (first == kKivNoError) first = meshErr;
    }
    err = first;
    return first == kKivNoError;
}

// A shininess of 0.0000005 becomes 0, -0.0005 stays because it lies between the two limits, and
// -0.5 becomes 0. Roughness has no floor, so -0.5 stays there.
void TidyMaterialFactors(KivMaterial& material) {
    if (std::fabs(material.shininess) < kNegligibleFactor) material.shininess = 0.0f;
    if (std::fabs(material.roughness) < kNegligibleFactor) material.roughness = 0.0f;
    if (material.shininess < kLowestShininess) material.shininess = 0.0f;
}

// Names and tidies every material; returns them in vector order.
std::vector<KivMaterial*> NameMaterials(KivScene& scene) {
    // Null entries are left out, so the sorting and renaming that follow can dereference every
    // pointer.
    std::vector<KivMaterial*> named;
    int counter = 0;
    for (KivMaterial* material : scene.materials) {
        if (material == nullptr) continue;
        NameIfUnnamed(material->name, kMaterialNameFormat, counter);
        named.push_back(material);
        TidyMaterialFactors(*material);
    }
    return named;
}

void LimitLights(KivScene& scene, int maxLightsOn, int* lightsSwitchedOff) {
    int counter = 0;
    int on = 0;
    for (KivLight* light = scene.lights; light != nullptr; light = KivListNext(light)) {
        NameIfUnnamed(light->list.name, kLightNameFormat, counter);
        if (light->on == 0) continue;
        // Lights that are already off do not use up the allowance. With a limit of 8 and ten
        // lights on, the first eight in list order stay on and the last two go off, adding 2 to
        // the caller's count. A limit of 0 switches every light off.
        if (++on <= maxLightsOn) continue;
        light->on = 0;
        if (lightsSwitchedOff != nullptr) ++*lightsSwitchedOff;
    }
}

// Appends as much of suffix as the name field holds.
void AppendSuffix(char (&name)[kNameLength], const char* suffix) {
    // The length stops at 255, so there is always room for the terminator. A name of 254
    // characters takes only the first character of the suffix, and one of 255 stays as it is.
    const std::size_t length = strnlen(name, kNameLength - 1);
    std::snprintf(name + length, kNameLength - length, "%s", suffix);
}

bool SameName(const char* a, const char* b) {
    return std::strncmp(a, b, kNameLength) == 0;
}

// Of each run of equal names in sorted order, all but the last get a suffix; so does the
// key frame of that name (and its object name when it names itself).
void MakeMaterialNamesUnique(KivScene& scene, std::vector<KivMaterial*> materials) {
    // The vector is a copy of the pointers, so sorting it leaves scene.materials in order and the
    // faces' material indices valid. Equal names become neighbours, but std::sort does not fix
    // which of them comes last and so keeps its name.
    std::sort(materials.begin(), materials.end(), [](const KivMaterial* a, const KivMaterial* b) {
        return std::strncmp(a->name, b->name, kKivObjectNameCompareLength) < 0;
    });
    int counter = 0;
    for (std::size_t i = 0; i + 1 < materials.size(); ++i) {
        KivMaterial& material = *materials[i];
        // Only entry i is renamed, so its neighbour still bears the old name when its own turn
        // comes. Sorted names A, A, A, B become "A 0", "A 1", A, B; the counter runs on into the
        // next group.
        if (!SameName(material.name, materials[i + 1]->name)) continue;
        char suffix[kNameLength];
        std::snprintf(suffix, sizeof(suffix), kDuplicateSuffixFormat, counter++);
        // The search has to come before the material is renamed, as the key frame is found by the
        // old name. Once that key frame is renamed too, the next duplicate's search passes it and
        // finds another of the old name, if there is one. The cast relies on the list header being
        // the first member, which KivListHead asserts.
        auto* keyFrame = reinterpret_cast<KivKeyFrame*>(
            KivListSearch(KivListHead(scene.keyFrames), material.name));
        AppendSuffix(material.name, suffix);
        if (keyFrame == nullptr) continue;
        // Compared while the key frame still has its old name; adding the suffix to the list name
        // first would make the two differ and leave the object name behind.
        if (keyFrame->objectName[0] != 0 && SameName(keyFrame->objectName, keyFrame->list.name))
            AppendSuffix(keyFrame->objectName, suffix);
        AppendSuffix(keyFrame->list.name, suffix);
    }
}

}  // namespace

void KivPrepareSceneData(int& err, KivScene* scene, int maxLightsOn, int* lightsSwitchedOff, bool,
                         bool tessellate, bool mergeDuplicateMaterials) {
    err = kKivNoError;
    // Cleared before any return, since LimitLights only adds to it.
    if (lightsSwitchedOff != nullptr) *lightsSwitchedOff = 0;
    if (scene == nullptr) {
        err = kKivErrInvalidCamera;  // the code of a missing scene
        return;
    }
    if (AlreadyPrepared(*scene)) return;
    NameCameras(*scene);
    if (!EnsureAMaterial(*scene)) {
        err = kKivErrOutOfMemory;
        return;
    }
    // Merging changes material indices, so it precedes the sort that orders faces by them and the
    // mesh preparation that works on the sorted faces.
    if (mergeDuplicateMaterials) KivMergeDuplicateMaterials(scene);
    KivSortFacesByMaterial(scene);

    int32_t faceTotal = 0;
    if (!PrepareMeshes(err, *scene, tessellate, faceTotal)) return;
    scene->faceTotal = faceTotal;
    if (!ReplaceBadUVs(err, *scene)) return;
    if (!FinishMeshes(err, *scene)) return;
    err = kKivNoError;

    // Reached only when every mesh stage succeeded; after an error the materials are not named and
    // no light is switched off.
    std::vector<KivMaterial*> materials = NameMaterials(*scene);
    LimitLights(*scene, maxLightsOn, lightsSwitchedOff);
    MakeMaterialNamesUnique(*scene, std::move(materials));
}

bool FaceLessThan(const KivFace& a, const KivFace& b) {
    return a.materialIndex < b.materialIndex;
}

// Three-way form for callers that want a sign instead of a bool. The difference is taken in 64
// bits: 2000000000 against -2000000000 gives 4000000000, which clamps to 2147483647 and stays
// positive, where 32 bits could not hold it.
int CompareFaces(const void* a, const void* b) {
    const int64_t difference = static_cast<int64_t>(static_cast<const KivFace*>(a)->materialIndex) -
                               static_cast<const KivFace*>(b)->materialIndex;
    return static_cast<int>(std::clamp<int64_t>(difference, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

void KivSortFacesByMaterial(KivMesh* mesh) {
    if (mesh == nullptr || mesh->faces == nullptr || mesh->faceCount <= 1) return;
    // Stability keeps faces of one material in their former order: materials 2, 0, 2, 1 become 0,
    // 1, 2, 2 with the two faces of material 2 not swapped.
    std::stable_sort(mesh->faces, mesh->faces + mesh->faceCount, FaceLessThan);
}

void KivSortFacesByMaterial(KivScene* scene) {
    if (scene == nullptr) return;
    for (KivMesh* mesh : scene->meshes)
        KivSortFacesByMaterial(mesh);
}

// Drops the derived arrays and zeroes their counts with them, so that no count describes a
// released array. Vertices, normals, texture coordinates and faces stay, as preparation starts
// from them.
void KivCleanSceneForPrepare(KivScene* scene) {
    if (scene == nullptr) return;
    for (KivMesh* mesh : scene->meshes) {
        if (mesh == nullptr) continue;
        KivReleaseMeshArray(mesh->colors);
        mesh->colorCount = 0;
        KivReleaseMeshArray(mesh->tangents);
        mesh->tangentCount = 0;
        KivReleaseMeshArray(mesh->binormals);
        mesh->binormalCount = 0;
        KivReleaseMeshArray(mesh->triangles);
        mesh->triangleCount = 0;
        KivKillMeshEdges(mesh);
        KivReleaseMeshArray(mesh->materialRuns);
        mesh->materialRunCount = 0;
    }
}

void KivDetectRepeatingMaterialTextures(int& err, KivScene*) {
    err = kKivNoError;
}
