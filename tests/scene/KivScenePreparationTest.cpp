/*
 * Builds small scenes in memory, runs scene preparation on them and checks what is left in the
 * lists, materials, meshes and error code. Nearly every test goes through the Prepare wrapper,
 * with the error code preset to a value that is not a success, so that a passing check proves the
 * code was written. Meshes handed to SceneOf belong to the scene from then on; the raw pointers
 * kept by a test serve only to look at the same mesh afterwards. Preparation works in place, so
 * names, face order, vertex counts and material indices must be read again after each call.
 */
#include "scene/source/KivScenePreparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivCameraRecord.h"
#include "scene/source/KivMeshMeasurements.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostMeshes.h"
#include "tests/scene/SceneFixtures.h"

using namespace SceneFixtures;

namespace {

// The default limit of 99999 lies far above the number of lights in these scenes, so lights go
// dark only where a test passes its own limit. Merging is off unless asked for, which lets the
// duplicate name test see suffixes instead of a merged list.
void Prepare(int& err, KivScene* scene, int maxLightsOn = 99999, int* switchedOff = nullptr,
             bool merge = false) {
    KivPrepareSceneData(err, scene, maxLightsOn, switchedOff, false, true, merge);
}

// The camera is linked into the scene's list, which then owns it. An empty name is allowed and
// marks the camera as one that preparation has to number.
KivCamera* AddCamera(KivScene& scene, const char* name) {
    KivCamera* camera = KivCreateCamera();
    Name(camera->list.name, name);
    KivListAdd(KivListHead(scene.cameras), &camera->list);
    return camera;
}

// Copies the names, so the result stays valid when the scene is prepared again or released.
std::vector<std::string> CameraNames(const KivScene& scene) {
    std::vector<std::string> names;
    for (const KivCamera* c = scene.cameras; c != nullptr; c = KivListNext(c))
        names.emplace_back(c->list.name);
    return names;
}

}  // namespace

TEST(KivScenePreparation, NullSceneIsReportedAsMissing) {
    int err = -1;
    // Starts at 7 so that the 0 expected below must have been written, even though there is no
    // scene to work on.
    int switchedOff = 7;
    Prepare(err, nullptr, 1, &switchedOff);
    EXPECT_EQ(err, kKivErrInvalidCamera);
    EXPECT_EQ(switchedOff, 0);
}

TEST(KivScenePreparation, UnnamedObjectsAreNumberedAndAnEmptySceneGetsTheDefaultMaterial) {
    ScenePtr scene = SceneOf({});
    AddCamera(*scene, "");
    // A named camera keeps its name and uses up no number: the unnamed ones around it become 0 and
    // 1, not 0 and 2.
    AddCamera(*scene, "Front");
    AddCamera(*scene, "");
    AddLight(*scene, "", KivLightKind::Point);
    AddLight(*scene, "Sun", KivLightKind::Infinite);
    AddLight(*scene, "", KivLightKind::Spot);
    int err = -1;
    Prepare(err, scene.get());
    EXPECT_EQ(err, kKivNoError);
    EXPECT_EQ(CameraNames(*scene),
              (std::vector<std::string>{"Marvane Camera 0", "Front", "Marvane Camera 1"}));
    // The scene came without materials, so exactly one is added, under the default name.
    ASSERT_EQ(scene->materials.size(), 1u);
    EXPECT_STREQ(scene->materials[0]->name, kKivDefaultMaterialName);
    // Lights have a counter of their own, which starts at 0 again although two cameras were
    // numbered before.
    EXPECT_STREQ(scene->lights->list.name, "Marvane Light 0");
    EXPECT_STREQ(KivListNext(KivListNext(scene->lights))->list.name, "Marvane Light 1");

    // This scene brings its own materials, so no default is added and the three keep their
    // positions. Their generated names use a different prefix from those of cameras, lights and
    // meshes.
    ScenePtr unnamed = SceneOf({});
    AddMaterial(*unnamed, "");
    AddMaterial(*unnamed, "Wood");
    AddMaterial(*unnamed, "");
    Prepare(err, unnamed.get());
    EXPECT_STREQ(unnamed->materials[0]->name, "MV Material 0");
    EXPECT_STREQ(unnamed->materials[1]->name, "Wood");
    EXPECT_STREQ(unnamed->materials[2]->name, "MV Material 1");
}

TEST(KivScenePreparation, LightsBeyondTheLimitAreSwitchedOffInListOrder) {
    ScenePtr scene = SceneOf({});
    KivLight* a = AddLight(*scene, "a", KivLightKind::Point);
    KivLight* off = AddLight(*scene, "off", KivLightKind::Point, false);
    KivLight* b = AddLight(*scene, "b", KivLightKind::Spot);
    KivLight* c = AddLight(*scene, "c", KivLightKind::Infinite);
    int err = -1, switchedOff = -1;
    // With a limit of 1, light a takes the only place. The second light was off already, so it
    // neither takes a place nor counts as switched off; b and c are turned off, which gives 2. The
    // kind of light makes no difference.
    Prepare(err, scene.get(), 1, &switchedOff);
    EXPECT_EQ(err, kKivNoError);
    EXPECT_EQ(a->on, 1);
    EXPECT_EQ(off->on, 0);
    EXPECT_EQ(b->on, 0);
    EXPECT_EQ(c->on, 0);
    EXPECT_EQ(switchedOff, 2);
}

TEST(KivScenePreparation, MeshesArePreparedSortedByMaterialAndCounted) {
    // Four quads with materials 2, 0, 2, 1 give eight triangles; the cube's six quads give twelve.
    KivMesh* quads = Faces("quads", {2, 0, 2, 1});
    KivMesh* cube = HostMeshes::QuadCube().release();
    ScenePtr scene = SceneOf({quads, cube});
    // Three materials make the face indices 0 to 2 valid.
    for (const char* name : {"m0", "m1", "m2"})
        AddMaterial(*scene, name);
    int err = -1;
    Prepare(err, scene.get());
    ASSERT_EQ(err, kKivNoError);
    EXPECT_EQ(scene->faceTotal, 8 + 12);
    for (KivMesh* mesh : {quads, cube}) {
        EXPECT_EQ(mesh->unified, 1);
        EXPECT_GT(mesh->edgeCount, 0);
        // The faces themselves are triangles after preparation, so both counts agree.
        EXPECT_EQ(mesh->triangleCount, mesh->faceCount);
        EXPECT_GT(mesh->uvCount, 0) << "placeholder texture coordinates";
        EXPECT_EQ(mesh->tangentCount, mesh->uvCount);
        // Compares neighbours, hence the start at 1. Equal indices are allowed, since several
        // faces share a material.
        for (int f = 1; f < mesh->faceCount; ++f)
            EXPECT_LE(mesh->faces[f - 1].materialIndex, mesh->faces[f].materialIndex);
    }
    // After sorting, the eight triangles carry 0, 0, 1, 1, 2, 2, 2, 2, which makes three runs, one
    // for each material in rising order.
    ASSERT_EQ(quads->materialRunCount, 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(quads->materialRuns[r], r);
    // Area and volume must survive the splitting into triangles: a lost or doubled triangle would
    // change the sums of 4 and 1.
    EXPECT_NEAR(HostMeshes::TriangleListArea(*quads), 4.0, 1e-5);
    EXPECT_NEAR(HostMeshes::TriangleListVolume(*cube), 1.0, 1e-5);
    EXPECT_STREQ(quads->name, "quads");
}

TEST(KivScenePreparation, APreparedSceneIsLeftAloneUntilCleaned) {
    KivMesh* mesh = Faces("", {0, 0});
    ScenePtr scene = SceneOf({mesh});
    int err = -1;
    Prepare(err, scene.get());
    ASSERT_EQ(err, kKivNoError);
    EXPECT_STREQ(mesh->name, "Marvane Mesh 0");
    ASSERT_GT(mesh->edgeCount, 0);

    // This unnamed camera is a probe: its name stays empty as long as Prepare returns without
    // doing its work again.
    AddCamera(*scene, "");
    Prepare(err, scene.get());
    EXPECT_EQ(err, kKivNoError);
    EXPECT_STREQ(scene->cameras->list.name, "") << "preparation ran a second time";

    // Cleaning drops the derived data, both counts and arrays, and lets the next Prepare run in
    // full. The probe camera is then numbered, and the two quads again yield four triangles, not
    // more.
    KivCleanSceneForPrepare(scene.get());
    EXPECT_EQ(mesh->edgeCount, 0);
    EXPECT_EQ(mesh->edges, nullptr);
    EXPECT_EQ(mesh->tangents, nullptr);
    EXPECT_EQ(mesh->binormalCount, 0);
    EXPECT_EQ(mesh->triangleCount, 0);
    EXPECT_EQ(mesh->materialRunCount, 0);
    EXPECT_EQ(mesh->colorCount, 0);
    Prepare(err, scene.get());
    EXPECT_EQ(err, kKivNoError);
    EXPECT_STREQ(scene->cameras->list.name, "Marvane Camera 0");
    EXPECT_GT(mesh->edgeCount, 0);
    EXPECT_EQ(mesh->triangleCount, 4);
}

TEST(KivScenePreparation, DuplicateMaterialNamesGetSuffixesAndSoDoesTheirKeyFrame) {
    ScenePtr scene = SceneOf({});
    AddMaterial(*scene, "Paint");
    AddMaterial(*scene, "Steel");
    AddMaterial(*scene, "Paint");
    // The key frame refers to the material by name in two fields, and both must follow the
    // renaming or the link would be lost.
    KivKeyFrame* key = AddKeyFrame(*scene, "Paint", 1);
    Name(key->objectName, "Paint");
    int err = -1;
    Prepare(err, scene.get());
    ASSERT_EQ(err, kKivNoError);
    // Which of the two equal names receives the suffix is left open, so both outcomes pass. The
    // key frame, however, has to end up with the suffixed name.
    const std::string a = scene->materials[0]->name, b = scene->materials[2]->name;
    EXPECT_TRUE((a == "Paint 0" && b == "Paint") || (a == "Paint" && b == "Paint 0")) << a << b;
    EXPECT_STREQ(scene->materials[1]->name, "Steel");
    EXPECT_STREQ(key->list.name, "Paint 0");
    EXPECT_STREQ(key->objectName, "Paint 0");

    // Of three equal names the first two in sorted order get 0 and 1; a name at the field's
    // end keeps its 255 characters.
    ScenePtr three = SceneOf({});
    const std::string longName(255, 'x');
    for (int i = 0; i < 3; ++i)
        AddMaterial(*three, "Glass");
    // A suffix has no room behind 255 characters, so these two names stay equal to each other even
    // after preparation.
    AddMaterial(*three, longName.c_str());
    AddMaterial(*three, longName.c_str());
    Prepare(err, three.get());
    std::vector<std::string> names;
    for (const KivMaterial* m : three->materials)
        names.emplace_back(m->name);
    // Only the three short names are sorted, because any of them may hold either suffix. The long
    // names stay at positions 3 and 4, as renaming does not reorder the materials.
    std::sort(names.begin(), names.begin() + 3);
    EXPECT_EQ(names[0], "Glass");
    EXPECT_EQ(names[1], "Glass 0");
    EXPECT_EQ(names[2], "Glass 1");
    EXPECT_EQ(names[3], longName);
    EXPECT_EQ(names[4], longName);
}

TEST(KivScenePreparation, NegligibleShininessAndRoughnessBecomeZero) {
    struct Case {
        float shininess, roughness, shininessAfter, roughnessAfter;
    };
    // Values as small as 5e-7 in magnitude become zero, while 2e-6 is kept. A clearly negative
    // shininess of -0.5 also becomes zero, but -0.0005 stays, and a roughness of -0.5 is left as
    // it is.
    const Case cases[] = {{5e-7f, -5e-7f, 0, 0},
                          {-0.5f, -0.5f, 0, -0.5f},
                          {-0.0005f, 0.3f, -0.0005f, 0.3f},
                          {0.7f, 2e-6f, 0.7f, 2e-6f}};
    ScenePtr scene = SceneOf({});
    for (const Case& c : cases) {
        // The equal names may be changed by preparation; the checks below go by position, which
        // stays the same.
        KivMaterial* m = AddMaterial(*scene, "m");
        m->shininess = c.shininess;
        m->roughness = c.roughness;
    }
    int err = -1;
    Prepare(err, scene.get());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(scene->materials[i]->shininess, cases[i].shininessAfter) << i;
        EXPECT_EQ(scene->materials[i]->roughness, cases[i].roughnessAfter) << i;
    }
}

TEST(KivScenePreparation, BoneWeightsFollowTheUnifiedVertices) {
    // A quad cube: unification splits its 8 corners into 24 vertices (one per side).
    KivMesh* cube = HostMeshes::QuadCube().release();
    cube->boneCount = 1;
    cube->bones = static_cast<KivBone*>(KIV_ALLOC(sizeof(KivBone), true));
    // The allocation yields raw memory, so the bone has to be constructed in place before its
    // fields are used.
    new (cube->bones) KivBone{};
    const int32_t weighted[] = {6, 10, -1};  // a corner, one past the end, a negative index
    cube->bones[0].weightCount = 3;
    cube->bones[0].weights =
        static_cast<KivBoneWeight*>(KIV_ALLOC(3 * sizeof(KivBoneWeight), true));
    // The weights 0.25, 0.5 and 0.75 differ, so a weight found later can be traced to its source:
    // only 0.25 belongs to the valid corner.
    for (int w = 0; w < 3; ++w)
        cube->bones[0].weights[w] = {weighted[w], 0.25f * (w + 1)};
    ScenePtr scene = SceneOf({cube});
    int err = -1;
    Prepare(err, scene.get());
    ASSERT_EQ(err, kKivNoError);
    ASSERT_EQ(cube->vertexCount, 24);
    int atCorner = 0;
    const KivBone& bone = cube->bones[0];
    for (int w = 0; w < bone.weightCount; ++w) {
        const int v = bone.weights[w].vertex;
        ASSERT_LT(v, cube->vertexCount);
        // Entries with a negative vertex may remain in the bone and refer to no vertex, so they
        // must not be used as an index.
        if (v < 0) continue;
        const float* p = cube->vertices[v];
        EXPECT_EQ(p[0], 1.0f);
        EXPECT_EQ(p[1], 1.0f);
        EXPECT_EQ(p[2], 1.0f);
        // Each of the three copies of the corner carries the full 0.25, not a third of it.
        EXPECT_EQ(bone.weights[w].weight, 0.25f);
        ++atCorner;
    }
    EXPECT_EQ(atCorner, 3) << "the corner (1, 1, 1) lies on three sides";
}

TEST(KivScenePreparation, SortingFacesIsStableAndMovesWholeRecords) {
    std::unique_ptr<KivMesh> mesh(Faces("m", {2, 0, 2, 1}, true));
    // The addresses of the corner arrays identify the faces: after sorting, each face must still
    // hold the very array it came with.
    int32_t* const arrays[] = {mesh->faces[0].vertexIndices, mesh->faces[1].vertexIndices,
                               mesh->faces[2].vertexIndices, mesh->faces[3].vertexIndices};
    KivSortFacesByMaterial(mesh.get());
    const int expectedMaterial[] = {0, 1, 2, 2};
    // Faces 0 and 2 share material 2 and must stay in that order behind faces 1 and 3; an unstable
    // sort could swap them.
    const int expectedFrom[] = {1, 3, 0, 2};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(mesh->faces[f].materialIndex, expectedMaterial[f]);
        EXPECT_EQ(mesh->faces[f].vertexIndices, arrays[expectedFrom[f]]) << f;
    }
    KivSortFacesByMaterial(static_cast<KivMesh*>(nullptr));

    KivFace a, b;
    a.materialIndex = 3;
    b.materialIndex = 5;
    EXPECT_LT(CompareFaces(&a, &b), 0);
    EXPECT_EQ(CompareFaces(&a, &a), 0);
    EXPECT_TRUE(FaceLessThan(a, b));
    // Subtracting 1 from INT_MIN in 32 bits would wrap to INT_MAX and report the smaller index as
    // the larger, so the comparison cannot be a plain difference.
    a.materialIndex = INT_MIN;
    b.materialIndex = 1;
    EXPECT_LT(CompareFaces(&a, &b), 0) << "the difference must not wrap";
    EXPECT_GT(CompareFaces(&b, &a), 0);
}

TEST(KivScenePreparation, MergingIsAskedFor) {
    // The indices 0, 9 and 5 are valid only because ten materials follow. When these merge into
    // one, every face must be redirected to index 0.
    KivMesh* mesh = Faces("m", {0, 9, 5});
    ScenePtr scene = SceneOf({mesh});
    for (int i = 0; i < 10; ++i)
        AddMaterial(*scene, "same");
    int err = -1;
    Prepare(err, scene.get(), 99999, nullptr, true);
    ASSERT_EQ(err, kKivNoError);
    ASSERT_EQ(scene->materials.size(), 1u);
    for (int f = 0; f < mesh->faceCount; ++f)
        EXPECT_EQ(mesh->faces[f].materialIndex, 0);
}

TEST(KivScenePreparation, AMeshWithoutVerticesStopsPreparationWithItsError) {
    KivMesh* good = Faces("good", {0});
    KivMesh* empty = Faces("empty", {0});
    empty->vertexCount = 0;  // faces address vertices that are not there
    ScenePtr scene = SceneOf({good, empty});
    // An impossible total, which shows whether the failed run wrote a new one.
    scene->faceTotal = -5;
    int err = -1;
    Prepare(err, scene.get());
    EXPECT_EQ(err, kKivErrBadInput);
    EXPECT_EQ(scene->faceTotal, -5) << "no new face total after a failed mesh";
    // Meshes are handled in order, so the first one keeps its edges although the call as a whole
    // fails.
    EXPECT_GT(good->edgeCount, 0);
}

// Whatever allocation fails, nothing leaks, and success is reported only for a scene whose
// every mesh got its tangents and edges: a late mesh must not hide an earlier mesh's error.
TEST(KivScenePreparation, ASuccessIsNeverReportedForAPartlyPreparedScene) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        ScenePtr scene;
        // The fixture is built with failures suspended, so that the failing allocation falls into
        // the preparation itself.
        hooks.Reliably([&] {
            scene = SceneOf({Faces("a", {0, 1}), Faces("b", {1}), Faces("c", {0})});
            AddMaterial(*scene, "m0");
            AddMaterial(*scene, "m1");
        });
        int err = -1;
        // Running out of memory may arrive as an exception or as an error code; both are brought
        // to one code before the checks.
        try {
            Prepare(err, scene.get());
        } catch (const kiv_exception& e) {
            EXPECT_EQ(e.Code(), kKivErrOutOfMemory);
            err = kKivErrOutOfMemory;
        }
        if (err == kKivNoError) {
            for (const KivMesh* mesh : scene->meshes) {
                EXPECT_GT(mesh->edgeCount, 0) << mesh->name;
                EXPECT_GT(mesh->tangentCount, 0) << mesh->name;
                EXPECT_EQ(mesh->tangentCount, mesh->uvCount) << mesh->name;
            }
        } else {
            EXPECT_EQ(err, kKivErrOutOfMemory);
        }
        hooks.Reliably([&] { scene.reset(); });
    });
}

TEST(KivScenePreparation, DetectingRepeatingTexturesOnlyClearsTheCode) {
    // Preset to 3, so the success code must have been written; a missing scene is no error here.
    int err = 3;
    KivDetectRepeatingMaterialTextures(err, nullptr);
    EXPECT_EQ(err, kKivNoError);
}
