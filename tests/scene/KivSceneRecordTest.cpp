/*
 * Follows a scene record through its life: creation, resetting to initial values, host supplied
 * allocation, and release of everything it owns. Initial values are checked byte by byte against
 * an image built by hand, so a stray value in any field shows up as a differing offset. Ownership
 * is checked by counting live blocks, which works only if everything attached to a scene comes
 * from the library's allocator; the helpers at the top see to that. Tests that install host hooks
 * must remove them again, since the hooks are global.
 */
#include "scene/source/KivSceneRecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivCameraRecord.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostRecordBytes.h"

namespace {

// Constructs the object in memory from the library's allocator, so that the scene can release it
// the same way and the counting hooks see it. Plain new would bypass both.
template <class T>
T* Engine() {
    return new (KivMemoryAllocLog(sizeof(T), __FILE__, __LINE__, true)) T{};
}

char* Text(const char* text) {
    // One byte more than the length, for the terminator.
    auto* copy =
        static_cast<char*>(KivMemoryAllocLog(std::strlen(text) + 1, __FILE__, __LINE__, true));
    std::strcpy(copy, text);
    return copy;
}

// The name is a block of its own, so releasing a preservation means releasing two blocks.
KivPreservation* Preservation(const char* name) {
    auto* p = Engine<KivPreservation>();
    p->name = Text(name);
    return p;
}

KivList* NameElement(const char* name) {
    auto* element = Engine<KivList>();
    std::strcpy(element->name, name);
    return element;
}

// A scene with something in every place the scene owns.
KivScene* FullScene() {
    // Lights, meshes and one auxiliary list get two elements each, so a release that stops after
    // the first one leaves blocks behind. Other tests also rely on the second light and the second
    // mesh being there.
    KivScene* scene = KivCreateAndInitializeScene();
    for (const char* name : {"Sun", "Lamp"}) {
        auto* light = Engine<KivLight>();
        std::strcpy(light->list.name, name);
        light->preservation = Preservation(name);
        KivListAdd(KivListHead(scene->lights), &light->list);
    }
    KivCamera* camera = KivCreateCamera();
    camera->preservation = Preservation("cam");
    KivListAdd(KivListHead(scene->cameras), &camera->list);
    for (const char* name : {"Box", "Cone"}) {
        KivMesh* mesh = KivMesh::CreateAndInitializeMesh(name, 8, 6, 8, 8, 0, 0);
        mesh->preservation = Preservation(name);
        scene->meshes.push_back(mesh);
    }
    auto* material = Engine<KivMaterial>();
    material->preservation = Preservation("wood");
    scene->materials.push_back(material);
    auto* keyFrame = Engine<KivKeyFrame>();
    std::strcpy(keyFrame->list.name, "Box");
    keyFrame->preservation = Preservation("key");
    // Three levels of ownership: the key frame holds the track, and the track holds its samples.
    keyFrame->translationTrack = Engine<KivAnimationData>();
    keyFrame->translationTrack->sampleCount = 2;
    keyFrame->translationTrack->samples = static_cast<KivAnimationSample*>(
        KivMemoryAllocLog(2 * sizeof(KivAnimationSample), __FILE__, __LINE__, true));
    KivListAdd(KivListHead(scene->keyFrames), &keyFrame->list);
    scene->hostString = Text("host");
    scene->auxiliaryLists = Engine<KivSceneAuxiliaryLists>();
    KivListAdd(&scene->auxiliaryLists->list8, NameElement("a"));
    KivListAdd(&scene->auxiliaryLists->list56, NameElement("b"));
    KivListAdd(&scene->auxiliaryLists->list56, NameElement("c"));
    return scene;
}

// The image of a newly initialised scene, written at the host's offsets.
ByteImage NewSceneImage() {
    // Everything is zero except two floats and the name, whose terminator is one of the zeros.
    ByteImage image(sizeof(KivScene), 0);
    Put<float>(image, 84, 1.0f);
    Put<float>(image, 352, 30.0f);
    std::memcpy(image.data() + 368, "Scene", 5);
    return image;
}

// The hooks are plain functions without captures, so they exchange scenes with the tests through
// these globals.
KivScene* gHookScene = nullptr;
KivScene* gReleasedScene = nullptr;

}  // namespace

TEST(KivSceneRecord, NewSceneHoldsTheInitialValuesAndNothingElse) {
    KivScene* scene = KivCreateAndInitializeScene();
    ASSERT_NE(scene, nullptr);
    // Comparing with an empty list of offsets makes a failure print the places that differ.
    EXPECT_EQ(DifferingOffsets(BytesOf(*scene), NewSceneImage()), std::vector<std::size_t>{});
    KivKillScene(scene);

    // KivNewScene gives the bare record, all zero, without the initial values that
    // KivCreateAndInitializeScene adds.
    KivScene* bare = KivNewScene();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(BytesOf(*bare), ByteImage(sizeof(KivScene), 0));
    KivDeleteScene(bare);
}

TEST(KivSceneRecord, InitialisingAnUsedSceneKeepsItsVectors) {
    KivScene* scene = KivNewScene();
    // Fills the whole range from ambient up to the bounding box with a pattern, so any field there
    // that is not reset shows up in the comparison.
    std::memset(static_cast<void*>(&scene->ambient), 0x5a,
                offsetof(KivScene, boundingBox) - offsetof(KivScene, ambient));
    scene->up = kKivZUp;
    scene->hostValue700 = 7;
    scene->lightingEffectTextureContainer = 1;
    std::strcpy(scene->hostText704, "host");
    scene->faceTotal = 12;
    // Lives on the stack and is only lent to the scene.
    KivMesh mesh;
    scene->meshes.push_back(&mesh);
    KivSceneInitGlobals(scene);
    ByteImage image = BytesOf(*scene);
    // The vector still holds its element, and its pointers are not part of the expected image, so
    // its bytes are blanked in the copy before comparing.
    std::memset(image.data() + offsetof(KivScene, meshes), 0, sizeof(scene->meshes));
    EXPECT_EQ(DifferingOffsets(image, NewSceneImage()), std::vector<std::size_t>{});
    ASSERT_EQ(scene->meshes.size(), 1u);
    EXPECT_EQ(scene->meshes[0], &mesh);
    // The scene must not reach its release with a pointer to a mesh it does not own.
    scene->meshes.clear();
    KivDeleteScene(scene);
    KivSceneInitGlobals(nullptr);
}

TEST(KivSceneRecord, HostHooksCreateAndReleaseScenes) {
    g3DAllocate3DSceneFunction = []() -> KivScene* { return gHookScene; };
    // Only records the scene. The one handed out below lives on the stack, so nothing may really
    // free it.
    g3DFree3DSceneFunction = [](KivScene* scene) { gReleasedScene = scene; };
    KivScene hosted(kKivBlankRecord);
    gHookScene = &hosted;
    EXPECT_EQ(KivCreateAndInitializeScene(), &hosted);
    // A scene from the host gets the same initial values as one from the library.
    EXPECT_STREQ(hosted.name, "Scene");
    EXPECT_EQ(KivNewScene(), &hosted);
    KivKillScene(&hosted);
    EXPECT_EQ(gReleasedScene, &hosted);
    // Cleared so that the next check can be met only by KivDeleteScene and not by the call before
    // it.
    gReleasedScene = nullptr;
    KivDeleteScene(&hosted);
    EXPECT_EQ(gReleasedScene, &hosted);

    gHookScene = nullptr;
    EXPECT_EQ(KivCreateAndInitializeScene(), nullptr);
    // Throws a plain int: whatever type the host throws, creation answers with null and lets
    // nothing escape.
    g3DAllocate3DSceneFunction = []() -> KivScene* { throw 1; };
    EXPECT_EQ(KivCreateAndInitializeScene(), nullptr);
    EXPECT_EQ(KivNewScene(), nullptr);
    // Left in place, the hooks would also serve the tests that run later in this process.
    g3DAllocate3DSceneFunction = nullptr;
    g3DFree3DSceneFunction = nullptr;
}

TEST(KivSceneRecord, ThrowingCreationThrowsTheOutOfMemoryCodeItself) {
    g3DAllocate3DSceneFunction = []() -> KivScene* { return nullptr; };
    // Stays false if nothing is thrown at all, so that case fails too.
    bool caughtCode = false;
    try {
        KivCreateAndInitializeSceneThrow();
    } catch (const kiv_exception&) {
        ADD_FAILURE() << "a kiv_exception, not the code";
    } catch (KivErrorCode code) {
        caughtCode = code == kKivErrOutOfMemory;
    }
    EXPECT_TRUE(caughtCode);
    // Without the failing hook, the same function returns a usable scene.
    g3DAllocate3DSceneFunction = nullptr;
    KivScene* scene = KivCreateAndInitializeSceneThrow();
    EXPECT_NE(scene, nullptr);
    KivKillScene(scene);
}

TEST(KivSceneRecord, KillingASceneReleasesEverythingItOwns) {
    // Installed before the scene is built, so that every block of the scene is counted.
    CountingAllocatorHooks hooks;
    KivScene* scene = FullScene();
    // Shows that the hooks really see the allocations; otherwise the count of zero after the
    // release would prove nothing.
    ASSERT_GT(hooks.LiveBlocks(), 25u);
    KivKillScene(scene);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    KivKillScene(nullptr);
    KivDeleteScene(nullptr);
}

TEST(KivSceneRecord, BuildingCopyingAndKillingLeakNothingWhateverAllocationFails) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks&) {
        KivScene* scene = KivCreateAndInitializeScene();
        ASSERT_NE(scene, nullptr);
        // Under a failed allocation a step may return null. It is then skipped, and the scene is
        // released with whatever was attached so far.
        if (KivCamera* camera = KivCreateCamera()) {
            KivListAdd(KivListHead(scene->cameras), &camera->list);
            // The source and its name stay on the stack; only the duplicate belongs to the camera
            // and is released with it.
            KivPreservation source{};
            char name[] = "camera";
            source.name = name;
            KivDuplicatePreservation(&source, camera->preservation);
        }
        if (KivMesh* mesh = KivMesh::CreateAndInitializeMesh("Box", 8, 6, 8, 8, 0, 8)) {
            scene->meshes.push_back(mesh);
            // Three corners at four bytes each account for the 12 bytes. They give the face an
            // array of its own, which the copy of the mesh has to deal with as well.
            mesh->faces[0].cornerCount = 3;
            mesh->faces[0].vertexIndices =
                static_cast<int32_t*>(KivMemoryAllocLog(12, __FILE__, __LINE__, false));
            // The copy joins the same scene, so releasing that scene must free both meshes without
            // sharing blocks between them.
            if (KivMesh* copy = mesh->CopyMesh(false)) scene->meshes.push_back(copy);
        }
        KivKillScene(scene);
    });
}

TEST(KivSceneRecord, SavedEulerDataIsClearedOnMeshesAndLights) {
    KivScene* scene = FullScene();
    // Marks the second mesh and the second light, so that clearing only the first of each would
    // fail.
    std::memset(scene->meshes[1]->savedEuler, 1, sizeof(scene->meshes[1]->savedEuler));
    std::memset(KivListNext(scene->lights)->savedEuler, 1, sizeof(scene->lights->savedEuler));
    scene->meshes[1]->hostValue780 = 3;
    KivKillSavedEulerPositions(scene);
    EXPECT_EQ(
        ByteImage(std::begin(scene->meshes[1]->savedEuler), std::end(scene->meshes[1]->savedEuler)),
        ByteImage(36, 0));
    EXPECT_EQ(ByteImage(std::begin(KivListNext(scene->lights)->savedEuler),
                        std::end(KivListNext(scene->lights)->savedEuler)),
              ByteImage(36, 0));
    // A neighbouring value must survive, which shows that only the saved data is cleared.
    EXPECT_EQ(scene->meshes[1]->hostValue780, 3);
    KivKillScene(scene);
    KivKillSavedEulerPositions(nullptr);
}
