/*
 * Creates, initialises and releases scene records, through the host's hooks where they are set and
 * through new and delete otherwise. Creation allocates a record and then writes its start values;
 * a full release first frees what hangs off the scene and gives up the record last. The hooks are
 * looked up again on each call, so a record has to be released under the same kind of hook setup
 * that allocated it.
 */
#include "scene/source/KivSceneRecord.h"

#include <cstring>
#include <new>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"

namespace {

constexpr float kInitialHostFloat84 = 1.0f;
constexpr const char* kInitialSceneName = "Scene";

// The host's hook, or a bare zero-filled record; null when either fails.
KivScene* AllocateScene() {
    if (g3DAllocate3DSceneFunction != nullptr) {
        try {
            // An exception from the host's hook ends here as null, so the creation functions have
            // one kind of failure to deal with.
            return g3DAllocate3DSceneFunction();
        } catch (...) {
            return nullptr;
        }
    }
    return new (std::nothrow) KivScene(kKivBlankRecord);
}

void ReleaseRecord(KivScene* scene) {
    if (g3DFree3DSceneFunction != nullptr) {
        g3DFree3DSceneFunction(scene);
    } else {
        delete scene;  // the vectors' storage with it
    }
}

template <class Element>
void KillPreservations(Element* head) {
    // Runs while the nodes still exist; clearing each pointer leaves nothing dangling for the list
    // deletion that follows.
    for (Element* e = head; e != nullptr; e = KivListNext(e)) {
        KivKillPreservation(e->preservation);
        e->preservation = nullptr;
    }
}

void KillAuxiliaryLists(KivScene& scene) {
    if (scene.auxiliaryLists == nullptr) return;
    KivSceneAuxiliaryLists& lists = *scene.auxiliaryLists;
    // The four heads live inside the auxiliary record, so the lists have to go before that record
    // is freed.
    for (KivList** list : {&lists.list8, &lists.list24, &lists.list40, &lists.list56})
        KivListDelete(list);
    KivMemoryFree(scene.auxiliaryLists);
    scene.auxiliaryLists = nullptr;
}

}  // namespace

KivScene* KivCreateAndInitializeScene() {
    KivScene* scene = AllocateScene();
    // Does nothing for null, so a failed allocation passes straight through to the caller.
    KivSceneInitGlobals(scene);
    return scene;
}

KivScene* KivCreateAndInitializeSceneThrow() {
    KivScene* scene = KivCreateAndInitializeScene();
    if (scene == nullptr) throw kKivErrOutOfMemory;
    return scene;
}

KivScene* KivNewScene() {
    return AllocateScene();
}

void KivSceneInitGlobals(KivScene* scene) {
    if (scene == nullptr) return;
    // Fields are set one by one because a record from the host's hook need not be zero-filled, and
    // because clearing the whole record bytewise would destroy its vectors.
    scene->lights = nullptr;
    scene->cameras = nullptr;
    scene->keyFrames = nullptr;
    std::memset(scene->hostText88, 0, sizeof(scene->hostText88));
    std::memset(scene->hostText704, 0, sizeof(scene->hostText704));
    scene->ambient = KivColor{};
    scene->ambient2 = KivColor{};
    scene->hostValue344 = 0;
    scene->hostValue348 = 0;
    scene->hostValue696 = 0;
    scene->hostValue700 = 0;
    scene->groundPlaneOff = 0;
    scene->lightingEffectTextureContainer = 0;
    std::memset(scene->hostData682, 0, sizeof(scene->hostData682));
    scene->hostFlag684 = 0;
    scene->hostFlag692 = 0;
    scene->boundingBox = KivBoundingBox{};
    scene->faceTotal = 0;
    scene->hostString = nullptr;
    scene->auxiliaryLists = nullptr;
    std::memset(scene->name, 0, sizeof(scene->name));
    // The buffer was cleared just before, so the bytes after the text are zero too.
    std::strcpy(scene->name, kInitialSceneName);
    scene->frameRate = kKivDefaultFrameRate;
    scene->hostFloat84 = kInitialHostFloat84;
    scene->up = kKivYUp;
}

void KivKillScene(KivScene* scene) {
    if (scene == nullptr) return;
    // Preservations are reached through the light and camera nodes and through the materials, so
    // they are released before any of these are.
    KillPreservations(scene->lights);
    KillPreservations(scene->cameras);
    for (KivMaterial* material : scene->materials) {
        if (material == nullptr) continue;
        KivKillPreservation(material->preservation);
        material->preservation = nullptr;
    }
    KivListDelete(KivListHead(scene->lights));
    KivListDelete(KivListHead(scene->cameras));
    for (KivMesh*& mesh : scene->meshes) {
        // Entries may be null, which delete accepts; the slot is cleared so that no stale pointer
        // stays in the vector.
        delete mesh;
        mesh = nullptr;
    }
    scene->meshes.clear();
    KivKillKeyframeList(scene->keyFrames);
    // The list was passed by value, so the head still holds the old address until it is reset
    // here.
    scene->keyFrames = nullptr;
    KivMaterialListFree(scene->materials);
    if (scene->hostString != nullptr) KivMemoryFree(scene->hostString);
    scene->hostString = nullptr;
    KillAuxiliaryLists(*scene);
    ReleaseRecord(scene);
}

void KivDeleteScene(void* scene) {
    // With a release hook set, even a null scene is handed to it; without one, null is simply
    // ignored.
    if (scene == nullptr && g3DFree3DSceneFunction == nullptr) return;
    ReleaseRecord(static_cast<KivScene*>(scene));
}

void KivKillSavedEulerPositions(KivScene* scene) {
    if (scene == nullptr) return;
    for (KivMesh* mesh : scene->meshes) {
        if (mesh != nullptr) std::memset(mesh->savedEuler, 0, sizeof(mesh->savedEuler));
    }
    for (KivLight* light = scene->lights; light != nullptr; light = KivListNext(light))
        std::memset(light->savedEuler, 0, sizeof(light->savedEuler));
}
