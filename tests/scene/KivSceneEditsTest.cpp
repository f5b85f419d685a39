/*
 * Checks the functions that edit a scene: copying a mesh, replacing one, adding default lights and
 * adding a ground plane. Each test builds a small scene, applies the edit and reads the scene's
 * lists back, relying on the order of their entries. Ownership is tested along with content: a
 * returned copy belongs to the caller, while a replacement gives its buffers to the mesh it
 * replaces. Copying and the ground plane also run under allocation failures, where a copy may come
 * back null and the ground plane throws.
 */
#include "scene/source/KivSceneEdits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivMeshMeasurements.h"
#include "scene/source/KivSceneQueries.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/SceneFixtures.h"

using namespace SceneFixtures;

namespace {

KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, 0.5f * (x0 + x1), y0, y1, 0.5f * (y0 + y1), z0, z1, 0.5f * (z0 + z1)};
}

// Follows the links in list order, which lets the tests tell the added lights apart by position.
std::vector<KivLight*> Lights(const KivScene& scene) {
    std::vector<KivLight*> all;
    for (KivLight* l = scene.lights; l != nullptr; l = KivListNext(l))
        all.push_back(l);
    return all;
}

// One bone with its name element and weights, and a preservation with a string, all owned
// by the mesh.
void GiveSkinAndPreservation(KivMesh& mesh) {
    auto* element = static_cast<KivList*>(KIV_ALLOC(sizeof(KivList), true));
    // KIV_ALLOC yields raw memory, so placement new starts the object before its members are set.
    new (element) KivList{};
    Name(element->name, "bone");
    KivListAdd(&mesh.boneNames, element);
    mesh.boneCount = 1;
    mesh.bones = static_cast<KivBone*>(KIV_ALLOC(sizeof(KivBone), true));
    new (mesh.bones) KivBone{};
    mesh.bones[0].weightCount = 1;
    mesh.bones[0].weights = static_cast<KivBoneWeight*>(KIV_ALLOC(sizeof(KivBoneWeight), true));
    mesh.bones[0].weights[0] = {0, 1.0f};
    mesh.preservation = static_cast<KivPreservation*>(KIV_ALLOC(sizeof(KivPreservation), true));
    new (mesh.preservation) KivPreservation{};
    mesh.preservation->name = static_cast<char*>(KIV_ALLOC(8, true));
    std::strcpy(mesh.preservation->name, "kept");
}

}  // namespace

TEST(KivSceneEdits, APreparedCopyStaysOutOfTheSceneAndKeepsMaterialsInRange) {
    // Two quads with materials 0 and 5, while the scene will have only materials 0 and 1. The
    // prepared copy must therefore be split into 2 · 2 = 4 triangles with indices below 2, and the
    // source must keep its quads and its 5.
    KivMesh* source = Faces("source", {0, 5});
    ScenePtr scene = SceneOf({source});
    AddMaterial(*scene, "a");
    AddMaterial(*scene, "b");
    std::unique_ptr<KivMesh> copy(KivMakeCopyOfMesh(source, scene.get(), false, true));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(scene->meshes.size(), 1u);
    EXPECT_EQ(copy->faceCount, 4);
    EXPECT_EQ(copy->triangleCount, 4);
    EXPECT_GT(copy->edgeCount, 0);
    for (int f = 0; f < copy->faceCount; ++f)
        EXPECT_LT(copy->faces[f].materialIndex, 2);
    EXPECT_NEAR(KivComputeMeshSurfaceArea(copy.get()), 2.0f, 1e-5f);
    EXPECT_EQ(source->faceCount, 2);
    EXPECT_EQ(source->faces[1].cornerCount, 4);
    EXPECT_EQ(source->faces[1].materialIndex, 5);

    // Without preparation no scene is needed and the quads stay, but the index arrays must still
    // be separate, since each mesh is freed on its own.
    std::unique_ptr<KivMesh> plain(KivMakeCopyOfMesh(source, nullptr, false, false));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->faces[1].cornerCount, 4);
    EXPECT_NE(plain->faces[1].vertexIndices, source->faces[1].vertexIndices);

    std::unique_ptr<KivMesh> hollow(Faces("hollow", {0}));
    hollow->vertexCount = 0;
    EXPECT_EQ(KivMakeCopyOfMesh(hollow.get(), scene.get(), false, true), nullptr)
        << "a copy that cannot be prepared is dropped";
    EXPECT_EQ(KivMakeCopyOfMesh(nullptr, scene.get(), false, true), nullptr);

    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        KivMesh* made = KivMakeCopyOfMesh(source, scene.get(), false, true);
        // Null is an accepted result only when an allocation failed. A mesh that does come back
        // must be fully triangulated, not half prepared; deleting null does nothing.
        if (!hooks.FailureHappened()) {
            EXPECT_NE(made, nullptr);
        }
        if (made != nullptr) {
            EXPECT_EQ(made->triangleCount, made->faceCount);
        }
        delete made;
    });
}

TEST(KivSceneEdits, ReplacingAMeshKeepsItsIdentityAndShiftsTheNewMaterials) {
    KivMesh* target = Faces("body", {5, 6});
    std::strcpy(target->uniqueID, "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    target->hasTransform = 1;
    target->transform[3][0] = 4.0f;
    // Placed before the target so that the target's slot, index 1, can be seen to survive the
    // replacement.
    KivMesh* other = Faces("other", {0});
    ScenePtr scene = SceneOf({other, target});

    // Gives the target a skin and a preservation of its own, so that the replacement has old ones
    // to displace.
    GiveSkinAndPreservation(*target);
    KivMesh* replacement = Faces("new body", {2, 3, 2}, true);
    replacement->vertices[0][2] = 9.0f;
    GiveSkinAndPreservation(*replacement);
    // The addresses are noted before the call because the call uses the replacement up; equal
    // addresses afterwards show that the data moved without a copy.
    const KivPreservation* const preservation = replacement->preservation;
    const KivList* const boneNames = replacement->boneNames;
    int32_t* const firstFace = replacement->faces[0].vertexIndices;
    EXPECT_EQ(KivReplaceMeshInScene(scene.get(), replacement, true, "body"), target);
    ASSERT_EQ(scene->meshes.size(), 2u);
    EXPECT_EQ(scene->meshes[1], target);
    EXPECT_STREQ(target->name, "body");
    EXPECT_STREQ(target->uniqueID, "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    EXPECT_EQ(target->transform[3][0], 4.0f);
    ASSERT_EQ(target->faceCount, 3);
    EXPECT_EQ(target->faces[0].vertexIndices, firstFace) << "taken over, not copied";
    EXPECT_EQ(target->faces[0].cornerCount, 3);
    EXPECT_EQ(target->vertices[0][2], 9.0f);
    EXPECT_EQ(target->preservation, preservation);
    EXPECT_EQ(target->boneNames, boneNames);
    EXPECT_EQ(target->boneCount, 1);
    // The new indices 2, 3, 2 move up by 3, which puts their lowest, 2, on the old mesh's lowest,
    // 5.
    const int shifted[] = {5, 6, 5};
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(target->faces[f].materialIndex, shifted[f]);

    // By the new mesh's own name, without shifting; a new mesh that was in the scene leaves it.
    KivMesh* again = Faces("body", {1});
    scene->meshes.push_back(again);
    // Two meshes in the scene are now called "body". The one being put in must not be picked as
    // its own target, and the count falls from 3 to 2.
    EXPECT_EQ(KivReplaceMeshInScene(scene.get(), again, false, nullptr), target);
    ASSERT_EQ(scene->meshes.size(), 2u);
    EXPECT_EQ(target->faceCount, 1);
    EXPECT_EQ(target->faces[0].materialIndex, 1);

    EXPECT_EQ(KivReplaceMeshInScene(scene.get(), target, true, nullptr), target);
    EXPECT_EQ(target->faceCount, 1);
    EXPECT_EQ(KivReplaceMeshInScene(scene.get(), nullptr, true, "body"), nullptr);
    // Kept in a unique_ptr because a replacement that finds no target takes no ownership.
    std::unique_ptr<KivMesh> stranger(Faces("stranger", {0}));
    EXPECT_EQ(KivReplaceMeshInScene(scene.get(), stranger.get(), true, nullptr), nullptr);
    EXPECT_EQ(stranger->faceCount, 1) << "left alone when no mesh has the name";
}

TEST(KivSceneEdits, DefaultLightsComeOnlyIntoAnUnlitScene) {
    ScenePtr lit = SceneOf({});
    // An unset light does not count as lighting; it is the spot that keeps the defaults out here.
    AddLight(*lit, "unset", KivLightKind::Unset);
    AddLight(*lit, "spot", KivLightKind::Spot);
    KivAddDefaultLights(lit.get());
    EXPECT_EQ(Lights(*lit).size(), 2u);

    for (const KivUpDirection up : {kKivYUp, kKivZUp}) {
        ScenePtr scene = SceneOf({});
        scene->up = up;
        AddLight(*scene, "unset", KivLightKind::Unset);
        KivAddDefaultLights(scene.get());
        const std::vector<KivLight*> lights = Lights(*scene);
        // The unset light stays first and the two defaults follow it, so the sun is at 1 and the
        // image-based light at 2.
        ASSERT_EQ(lights.size(), 3u);
        const KivLight& sun = *lights[1];
        EXPECT_EQ(sun.kind, KivLightKind::Infinite);
        EXPECT_FLOAT_EQ(sun.intensity, 0.9f);
        EXPECT_EQ(sun.color[0], 1.0f);
        // The up direction serves as the row number, so the enum values must stay 0 and 1.
        const float expected[2][3] = {{-0.0744f, -0.593f, -0.801f}, {-0.0744f, 0.8f, -0.593f}};
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(sun.target[a], expected[up][a]);
        EXPECT_EQ(lights[2]->kind, KivLightKind::ImageBased);
        EXPECT_FLOAT_EQ(lights[2]->color[1], 0.1f);
        // The GL light cache keys lights by id: the sun and the sky must not share one.
        const std::string sunID(sun.uniqueID, strnlen(sun.uniqueID, 36));
        EXPECT_EQ(sunID.size(), 36u);
        EXPECT_NE(sunID, std::string(lights[2]->uniqueID, strnlen(lights[2]->uniqueID, 36)));
    }
    ScenePtr dark = SceneOf({});
    KivAddDefaultLights(dark.get());
    EXPECT_EQ(Lights(*dark).size(), 2u);
    KivAddDefaultLights(nullptr);
}

TEST(KivSceneEdits, EachGroundPlaneComesWithTheOneGroundPlaneMaterialAndAKeyFrame) {
    ScenePtr scene = SceneOf({Faces("object", {0})});
    AddMaterial(*scene, "paint");
    AddKeyFrame(*scene, "object", 4);
    const KivBoundingBox box = Box(0, 1, 0, 1, 0, 1);
    KivAddGroundPlaneToScene(scene.get(), &box, 0);
    // The second plane must reuse the material made for the first, so two calls leave 2 materials
    // but 3 meshes and 3 key frames.
    KivAddGroundPlaneToScene(scene.get(), &box, 0);
    ASSERT_EQ(scene->materials.size(), 2u);
    const KivMaterial& ground = *scene->materials[1];
    EXPECT_STREQ(ground.name, "Ground Plane Material");
    EXPECT_EQ(ground.groundPlane, 1);
    EXPECT_FLOAT_EQ(ground.transparency, 0.4f);
    EXPECT_EQ(ground.diffuse.red, 0.0f);
    EXPECT_EQ(ground.specular.green, 1.0f);
    EXPECT_EQ(ground.ambient.blue, 1.0f);
    ASSERT_EQ(scene->meshes.size(), 3u);
    for (int m = 1; m < 3; ++m) {
        const KivMesh& plane = *scene->meshes[m];
        EXPECT_EQ(plane.kind, KivMeshKind::GroundPlane);
        for (int f = 0; f < plane.faceCount; ++f)
            EXPECT_EQ(plane.faces[f].materialIndex, 1);
    }
    const std::vector<const KivKeyFrame*> keys = KeyFrames(*scene);
    ASSERT_EQ(keys.size(), 3u);
    for (int k = 1; k < 3; ++k) {
        EXPECT_STREQ(keys[k]->list.name, "Ground Plane");
        EXPECT_STREQ(keys[k]->objectName, "Ground Plane");
        EXPECT_EQ(keys[k]->parentNodeID, kKivNoParentNode);
    }
    // New node ids continue after the object's 4, so the planes get 5 and 6 and no id is shared.
    EXPECT_EQ(keys[1]->nodeID, 5u);
    EXPECT_EQ(keys[2]->nodeID, 6u);

    // A material flagged already is used whatever its name.
    ScenePtr flagged = SceneOf({});
    AddMaterial(*flagged, "a");
    AddMaterial(*flagged, "my ground")->groundPlane = 1;
    KivAddGroundPlaneToScene(flagged.get(), &box, 0);
    EXPECT_EQ(flagged->materials.size(), 2u);
    EXPECT_EQ(flagged->meshes[0]->faces[0].materialIndex, 1);
    KivAddGroundPlaneToScene(flagged.get(), nullptr, 0);
    KivAddGroundPlaneToScene(nullptr, &box, 0);
    EXPECT_EQ(flagged->meshes.size(), 1u);
}

TEST(KivSceneEdits, AGroundPlaneThatRunsOutOfMemoryThrowsAndLeaksNothing) {
    const KivBoundingBox box = Box(-1, 1, 0, 2, -1, 1);
    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        ScenePtr scene;
        // The scene is set up with failures held off, so that they strike only in the ground plane
        // call.
        hooks.Reliably([&] { scene = SceneOf({Faces("object", {0})}); });
        bool threw = false;
        // Running out of memory may surface as a bare error code or as a kiv_exception; both must
        // carry the same code.
        try {
            KivAddGroundPlaneToScene(scene.get(), &box, 0);
        } catch (KivErrorCode code) {
            EXPECT_EQ(code, kKivErrOutOfMemory);
            threw = true;
        } catch (const kiv_exception& e) {
            EXPECT_EQ(e.Code(), kKivErrOutOfMemory);
            threw = true;
        }
        if (!hooks.FailureHappened()) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(scene->meshes.size(), 2u);
            EXPECT_NE(scene->keyFrames, nullptr);
        }
        // Frees the scene, with whatever the call had added to it, before the callback ends, so
        // that anything still allocated is a leak.
        scene.reset();
    });
}
