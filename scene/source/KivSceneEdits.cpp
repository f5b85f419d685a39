/*
 * Edits a scene in place, apart from the mesh copy, which is handed to the caller. Replacing a
 * mesh empties the target, moves the new mesh's fields into it and destroys the emptied source, so
 * pointers to the target stay valid. Lights and key frames are appended to linked lists, and
 * meshes to a vector of raw pointers. Failure is reported differently by each operation: the copy
 * returns null, while the ground plane throws and keeps what it had already added.
 */
#include "scene/source/KivSceneEdits.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivGroundPlaneGeneration.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightRecord.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"
#include "scene/source/KivMeshPreparation.h"
#include "scene/source/KivMeshRecord.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivSceneMaterials.h"
#include "scene/source/KivSceneQueries.h"

namespace {

constexpr char kGroundPlaneMaterialName[] = "Ground Plane Material";
constexpr float kGroundPlaneScale = 16.0f;
constexpr int kSquareGroundPlane = 1;

// Both vectors describe nearly the same direction in two axis systems: the downward part, -0.593,
// stands on z when Z is up and on y when Y is up.
constexpr float kZUpSunDirection[3] = {-0.0744f, 0.8f, -0.593f};
constexpr float kYUpSunDirection[3] = {-0.0744f, -0.593f, -0.801f};
constexpr float kSunIntensity = 0.9f;
constexpr float kImageBasedLightLevel = 0.1f;
constexpr int kImageBasedLightNumber = 1;

int FirstFaceMaterial(const KivMesh& mesh) {
    return mesh.faces != nullptr && mesh.faceCount > 0 ? mesh.faces[0].materialIndex : 0;
}

bool HasFaces(const KivMesh& mesh) {
    return mesh.faces != nullptr && mesh.faceCount > 0;
}

// The target's own geometry and everything derived from it, released; name, unique id,
// transform and the host fields stay.
void ReleaseGeometry(KivMesh& target) {
    KivReleaseMeshArray(target.vertices);
    KivReleaseMeshArray(target.weldMap);
    KivReleaseMeshArray(target.uvs);
    KivReleaseMeshArray(target.normals);
    KivReleaseMeshArray(target.tangents);
    KivReleaseMeshArray(target.binormals);
    KivReleaseMeshArray(target.triangles);
    KivReleaseMeshArray(target.colors);
    KivReleaseMeshArray(target.auxiliaryA);
    KivReleaseMeshArray(target.auxiliaryB);
    KivReleaseMeshArray(target.auxiliaryScalars);
    // The auxiliary arrays are not taken over from the new mesh, so their count must be cleared
    // here; TakeOver overwrites the other counts.
    target.auxiliaryCount = 0;
    KivKillMeshEdges(&target);
    KivReleaseMeshArray(target.materialRuns);
    KivKillPreservation(target.preservation);
    // Cleared at once, so no pointer to the released preservation remains until TakeOver stores
    // the new one.
    target.preservation = nullptr;
    target.weldSuppression = 0;
    KivKillMeshBones(&target);
    KivKillMeshMorphs(&target);
}

// Kept apart from ReleaseGeometry because the caller still reads the old first face's material
// after that call. The arrays inside each face go first, since they can only be reached through
// the face array.
void ReleaseFaces(KivMesh& mesh) {
    if (mesh.faces != nullptr) {
        for (int32_t f = 0; f < mesh.faceCount; ++f)
            KivReleaseFaceArrays(mesh.faces[f]);
    }
    KivReleaseMeshArray(mesh.faces);
}

// Moves a field from source to target, leaving source's cleared.
template <class T>
void Take(T& target, T& source) {
    // Clearing the source leaves each pointer with one holder. Otherwise the target would share
    // its arrays with a mesh that is about to be deleted.
    target = source;
    source = T{};
}

// The name, unique id and transform are absent from this list, which is how the target keeps its
// own. A new field that owns memory has to be added both here and to the release functions, or it
// will be lost or released with the source.
void TakeOver(KivMesh& target, KivMesh& source) {
    Take(target.vertexCount, source.vertexCount);
    Take(target.vertices, source.vertices);
    Take(target.weldMap, source.weldMap);
    Take(target.uvCount, source.uvCount);
    Take(target.uvs, source.uvs);
    Take(target.faceCount, source.faceCount);
    Take(target.faces, source.faces);
    Take(target.kind, source.kind);
    Take(target.weldSuppression, source.weldSuppression);
    Take(target.boneCount, source.boneCount);
    Take(target.boneNames, source.boneNames);
    Take(target.bones, source.bones);
    Take(target.morphCount, source.morphCount);
    Take(target.morphs, source.morphs);
    Take(target.normalCount, source.normalCount);
    Take(target.normals, source.normals);
    Take(target.colorCount, source.colorCount);
    Take(target.colors, source.colors);
    Take(target.tangentCount, source.tangentCount);
    Take(target.tangents, source.tangents);
    Take(target.binormalCount, source.binormalCount);
    Take(target.binormals, source.binormals);
    Take(target.triangleCount, source.triangleCount);
    Take(target.triangles, source.triangles);
    Take(target.untransformedBox, source.untransformedBox);
    Take(target.boundingBox, source.boundingBox);
    Take(target.edgeCount, source.edgeCount);
    Take(target.edges, source.edges);
    Take(target.volume, source.volume);
    Take(target.materialRunCount, source.materialRunCount);
    Take(target.materialRuns, source.materialRuns);
    Take(target.preservation, source.preservation);
    Take(target.simplified, source.simplified);
    Take(target.hostValue780, source.hostValue780);
    Take(target.skipEdgeList, source.skipEdgeList);
    Take(target.toolPath, source.toolPath);
    std::memcpy(target.hostData816, source.hostData816, sizeof(target.hostData816));
    std::memset(source.hostData816, 0, sizeof(source.hostData816));
}

// The ground-plane material of the scene and its index, made when the scene has none.
int GroundPlaneMaterial(KivScene& scene) {
    // A negative index means that the scene has no ground-plane material yet; an existing one is
    // used with its properties untouched.
    const int flagged = KivGetGroundPlaneMaterialIndexFromMatPropList(&scene);
    if (flagged >= 0) return flagged;
    KivMaterial* material = KivUpdateMaterials(&scene, kGroundPlaneMaterialName, 0);
    if (material == nullptr) throw kKivErrOutOfMemory;
    material->transparency = 0.4f;
    material->reflectivity = 0.0f;
    material->diffuse = {0.0f, 0.0f, 0.0f};
    material->specular = {1.0f, 1.0f, 1.0f};
    material->ambient = {1.0f, 1.0f, 1.0f};
    material->groundPlane = 1;
    // KivUpdateMaterials returns the material itself, but faces refer to materials by index, so
    // the position is looked up by name.
    return KivFindMaterial(&scene, kGroundPlaneMaterialName);
}

void SetName(char (&field)[256], const char* name) {
    // At most 255 characters are kept, leaving room for the terminator; a name of 300 characters
    // is cut.
    std::snprintf(field, sizeof(field), "%.255s", name);
}

}  // namespace

KivMesh* KivMakeCopyOfMesh(const KivMesh* mesh, const KivScene* scene, bool flag, bool prepare) {
    if (mesh == nullptr) return nullptr;
    // The unique_ptr destroys the copy on every path that does not release it, including an
    // exception of a type not caught below.
    std::unique_ptr<KivMesh> copy(mesh->CopyMesh(flag));
    if (copy == nullptr || !prepare) return copy.release();
    int err = kKivNoError;
    // Both counters start from zero for this one mesh, and their final values are dropped.
    int nameCounter = 0;
    unsigned int triangleCount = 0;
    try {
        KivPrepareMesh(err, copy.get(), nameCounter, triangleCount, KivCountMaterials(scene), 1, 1,
                       0);
    } catch (const kiv_exception&) {
        // Both kinds of exception become an error code, so a failed preparation reaches the caller
        // as null.
        err = kKivErrOutOfMemory;
    } catch (const std::bad_alloc&) {
        err = kKivErrOutOfMemory;
    }
    return err == kKivNoError ? copy.release() : nullptr;
}

KivMesh* KivReplaceMeshInScene(KivScene* scene, KivMesh* newMesh, bool offsetMaterials,
                               const char* name) {
    if (scene == nullptr || newMesh == nullptr) return nullptr;
    KivMesh* target = KivFindMeshByName(scene->meshes, name != nullptr ? name : newMesh->name);
    if (target == nullptr) return nullptr;
    // Going on would release the mesh's own geometry and then delete the mesh that is returned.
    if (target == newMesh) return target;

    ReleaseGeometry(*target);
    // Must be computed while the old faces still exist. If the old first face uses material 7 and
    // the new one 2, the offset is 5, and new faces with 2 and 3 become 7 and 8. If either mesh
    // has no faces, the offset is 0.
    const int offset = HasFaces(*target) && HasFaces(*newMesh)
                           ? FirstFaceMaterial(*target) - FirstFaceMaterial(*newMesh)
                           : 0;
    ReleaseFaces(*target);
    if (offsetMaterials && newMesh->faces != nullptr) {
        for (int32_t f = 0; f < newMesh->faceCount; ++f)
            newMesh->faces[f].materialIndex += offset;
    }
    // The material shift has to come before this, as newMesh has no faces afterwards.
    TakeOver(*target, *newMesh);
    // A new mesh that was itself in the scene must not stay there once destroyed.
    std::erase(scene->meshes, newMesh);
    delete newMesh;
    return target;
}

void KivAddDefaultLights(KivScene* scene) {
    if (scene == nullptr) return;
    for (const KivLight* light = scene->lights; light != nullptr; light = KivListNext(light)) {
        // One light of a definite kind is enough to leave the scene alone. Unset lights stay in
        // the list, ahead of the ones appended.
        if (light->kind != KivLightKind::Unset) return;
    }
    const float* sun = scene->up == kKivZUp ? kZUpSunDirection : kYUpSunDirection;
    KivAddInfiniteLight(&scene->lights, sun[0], sun[1], sun[2], 1.0f, 1.0f, 1.0f, false,
                        kSunIntensity, 0.0f);
    // This light is created outside the list, unlike the infinite one, so it still has to be given
    // an id and linked.
    KivLight* imageBased =
        KivCreateImageBasedLight(scene->up, kImageBasedLightLevel, kImageBasedLightLevel,
                                 kImageBasedLightLevel, false, kImageBasedLightNumber);
    // The scene then keeps the infinite light alone.
    if (imageBased == nullptr) return;
    KivGiveLightUnusedID(scene->lights, imageBased);
    KivListAdd(KivListHead(scene->lights), &imageBased->list);
}

void KivAddGroundPlaneToScene(KivScene* scene, const KivBoundingBox* bounds, int) {
    if (scene == nullptr || bounds == nullptr) return;
    // Comes first because the plane is generated with the index of this material.
    const int material = GroundPlaneMaterial(*scene);
    int err = kKivNoError;
    std::unique_ptr<KivMesh> mesh(KivGenerateGroundPlane(err, bounds, scene->up, kGroundPlaneScale,
                                                         material, kSquareGroundPlane));
    if (mesh == nullptr) throw kKivErrOutOfMemory;
    try {
        // The unique_ptr still owns the plane here, so it is destroyed if the vector cannot grow.
        // Ownership passes to the scene only after the pointer is stored.
        scene->meshes.push_back(mesh.get());
    } catch (const std::bad_alloc&) {
        throw kKivErrOutOfMemory;
    }
    KivMesh* plane = mesh.release();

    KivKeyFrame* keyFrame = KivCreateKeyframe();
    if (keyFrame == nullptr) throw kiv_exception(kKivErrOutOfMemory);
    SetName(keyFrame->list.name, plane->name);
    // The key frame and the mesh are tied together by name alone, so both names are copied from
    // the plane.
    SetName(keyFrame->objectName, plane->name);
    // One above the highest id in use: with 7 as the highest, the plane gets 8.
    keyFrame->nodeID = KivSceneHighestNodeID(scene->keyFrames) + 1;
    keyFrame->parentNodeID = kKivNoParentNode;
    KivListAdd(KivListHead(scene->keyFrames), &keyFrame->list);
}
