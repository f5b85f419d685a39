/*
 * Checks the operations on a scene's material vector: merging duplicates, dropping unused entries,
 * looking up by index, name or ID, testing for transparency, and finding or creating by name.
 * Faces refer to materials by index, so the merging and dropping tests compare the renumbered face
 * indices as well as the materials that remain. Scenes come from the shared fixtures as ScenePtr,
 * which releases them at the end of the test.
 */
#include "scene/source/KivSceneMaterials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scene/source/KivPreservation.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/SceneFixtures.h"

using namespace SceneFixtures;

namespace {

std::vector<int> FaceMaterials(const KivMesh& mesh) {
    std::vector<int> indices;
    for (int f = 0; f < mesh.faceCount; ++f)
        indices.push_back(mesh.faces[f].materialIndex);
    return indices;
}

// A base material, `duplicates` copies of it under other names, then a different one.
ScenePtr DuplicatedMaterials(int duplicates, const std::vector<int>& faces) {
    ScenePtr scene = SceneOf({Faces("m", faces)});
    AddMaterial(*scene, "base")->diffuse = {1, 0, 0};
    for (int i = 0; i < duplicates; ++i) {
        KivMaterial* copy = AddMaterial(*scene, ("copy " + std::to_string(i)).c_str());
        copy->diffuse = {1, 0, 0};
        // Every copy gets a preservation of its own, so the copies differ from the base in this
        // pointer as well as in name. Neither may keep them from being merged, and each
        // preservation has to be released with its copy.
        copy->preservation =
            static_cast<KivPreservation*>(KIV_ALLOC(sizeof(KivPreservation), true));
        // KIV_ALLOC supplies only storage, so the object is constructed in place before anything
        // reads it.
        new (copy->preservation) KivPreservation{};
    }
    // This one lands at index duplicates + 1, which is 8 with seven copies and 9 with eight.
    AddMaterial(*scene, "other")->diffuse = {0, 0, 1};
    return scene;
}

}  // namespace

TEST(KivSceneMaterials, EightDuplicatesMergeIntoTheFirstButSevenDoNot) {
    // Seven duplicates are below the limit: base, seven copies and "other" remain as nine
    // materials and no face changes.
    ScenePtr seven = DuplicatedMaterials(7, {0, 3, 7, 8});
    KivMergeDuplicateMaterials(seven.get());
    EXPECT_EQ(seven->materials.size(), 9u);
    EXPECT_EQ(FaceMaterials(*seven->meshes[0]), (std::vector<int>{0, 3, 7, 8}));

    // With eight duplicates, indices 1 to 8 all fold into 0, and "other" moves from 9 to 1. The
    // faces {0, 3, 8, 9, 2} therefore become {0, 0, 0, 1, 0}.
    ScenePtr eight = DuplicatedMaterials(8, {0, 3, 8, 9, 2});
    KivMergeDuplicateMaterials(eight.get());
    ASSERT_EQ(eight->materials.size(), 2u);
    EXPECT_STREQ(eight->materials[0]->name, "base");
    EXPECT_STREQ(eight->materials[1]->name, "other");
    EXPECT_EQ(FaceMaterials(*eight->meshes[0]), (std::vector<int>{0, 0, 0, 1, 0}));
    KivMergeDuplicateMaterials(nullptr);
}

TEST(KivSceneMaterials, UnusedMaterialsGoExceptTheGroundPlaneMaterial) {
    // There will be five materials, so index 7 is out of range. Indices 0 and 2 are the ones in
    // use, which leaves 1, 3 and 4 without a face.
    KivMesh* mesh = Faces("m", {0, 2, 7});
    ScenePtr scene = SceneOf({mesh});
    for (const char* name : {"a", "unused", "c", "ground", "unused too"})
        AddMaterial(*scene, name);
    // No face uses this material. The ground plane flag alone keeps it.
    scene->materials[3]->groundPlane = 1;
    mesh->materialRunCount = 2;
    mesh->materialRuns = static_cast<int32_t*>(KIV_ALLOC(2 * sizeof(int32_t), true));
    mesh->materialRuns[0] = 0;
    mesh->materialRuns[1] = 2;
    KivRemoveUnusedMaterials(scene.get());
    ASSERT_EQ(scene->materials.size(), 3u);
    EXPECT_STREQ(scene->materials[0]->name, "a");
    EXPECT_STREQ(scene->materials[1]->name, "c");
    EXPECT_STREQ(scene->materials[2]->name, "ground");
    // The out-of-range index 7 marks nothing and closes both gaps below it.
    EXPECT_EQ(FaceMaterials(*mesh), (std::vector<int>{0, 1, 5}));
    // Material runs hold material indices too, so they are renumbered like the faces: "c" moved
    // from 2 to 1 when "unused" went.
    EXPECT_EQ(mesh->materialRuns[1], 1);
}

TEST(KivSceneMaterials, LookupsByIndexNameAndID) {
    ScenePtr scene = SceneOf({});
    KivMaterial* wood = AddMaterial(*scene, "Wood");
    KivMaterial* glass = AddMaterial(*scene, std::string(300, 'g').c_str());
    // The ID is exactly 36 characters long. The lookup below adds "-x" to it and still finds the
    // material.
    std::strcpy(glass->uniqueID, "0123456789abcdef0123456789abcdef0123");
    EXPECT_EQ(KivCountMaterials(scene.get()), 2);
    EXPECT_EQ(KivCountMaterials(nullptr), 0);
    EXPECT_EQ(KivGetMaterial(scene.get(), 0), wood);
    EXPECT_EQ(KivGetMaterial(scene.get(), 2), nullptr);
    EXPECT_EQ(KivGetMaterial(scene.get(), -1), nullptr);
    EXPECT_EQ(KivGetMaterial(nullptr, 0), nullptr);
    EXPECT_EQ(KivGetMaterialFromList(scene->materials, 1), glass);

    EXPECT_EQ(KivFindMaterial(scene.get(), "Wood"), 0);
    // The search name has 257 characters and the material was given 300, but the first 255 agree.
    EXPECT_EQ(KivFindMaterial(scene.get(), std::string(255, 'g').append("zz").c_str()), 1)
        << "names match over 255 characters";
    EXPECT_EQ(KivFindMaterial(scene.get(), "Stone"), -1);
    // A null name or scene gives 0, not the -1 of a name that is not found. As 0 is also the index
    // of a real match, this result alone does not prove that a material exists.
    EXPECT_EQ(KivFindMaterial(scene.get(), nullptr), 0);
    EXPECT_EQ(KivFindMaterial(nullptr, "Wood"), 0);
    EXPECT_EQ(KivFindMaterialByUniqueID(scene.get(), "0123456789abcdef0123456789abcdef0123-x"),
              glass);
    EXPECT_EQ(KivFindMaterialByUniqueID(scene.get(), "nope"), nullptr);
    EXPECT_EQ(KivFindMaterialByUniqueID(scene.get(), nullptr), nullptr);

    // Indices past the end or below zero are ignored. Removing index 0 then shifts "glass" down
    // from 1 to 0.
    KivKillMaterialByIndex(scene.get(), 5);
    KivKillMaterialByIndex(scene.get(), -1);
    EXPECT_EQ(scene->materials.size(), 2u);
    KivKillMaterialByIndex(scene.get(), 0);
    ASSERT_EQ(scene->materials.size(), 1u);
    EXPECT_EQ(scene->materials[0], glass);
}

TEST(KivSceneMaterials, TransparencyComesFromTheValueOrAnOpacityMap) {
    ScenePtr scene = SceneOf({});
    AddMaterial(*scene, "opaque");
    AddMaterial(*scene, "clear")->transparency = 0.2f;
    // The transparency value of this material is left alone, so the path of its opacity map is
    // what makes it count as transparent. A path in the diffuse map has no such effect.
    std::strcpy(AddMaterial(*scene, "mapped")->maps[KivTexturePurpose::Opacity].path, "a.png");
    std::strcpy(AddMaterial(*scene, "diffuse map")->maps[KivTexturePurpose::Diffuse].path, "b.png");
    const bool expected[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(KivMaterialHasTransparency(scene.get(), i), expected[i]) << i;
    EXPECT_FALSE(KivMaterialHasTransparency(scene.get(), 4));
    EXPECT_FALSE(KivMaterialHasTransparency(nullptr, 0));
}

TEST(KivSceneMaterials, UpdateFindsOrAppendsAMaterialByName) {
    ScenePtr scene = SceneOf({});
    KivMaterial* wood = AddMaterial(*scene, "Wood");
    EXPECT_EQ(KivUpdateMaterials(scene.get(), "Wood", 7), wood);
    // The name is longer than a material can keep, so the new one gets its first 255 characters.
    const std::string longName(400, 'n');
    KivMaterial* made = KivUpdateMaterials(scene.get(), longName.c_str(), 0);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(scene->materials.size(), 2u);
    EXPECT_EQ(scene->materials[1], made);
    EXPECT_EQ(std::string(made->name), longName.substr(0, 255));
    EXPECT_EQ(made->transparency, 0.0f) << "a default material";
    EXPECT_EQ(KivUpdateMaterials(scene.get(), nullptr, 0), nullptr);
    EXPECT_EQ(KivUpdateMaterials(nullptr, "x", 0), nullptr);

    // The scene is set up inside Reliably, so the failures under test fall on KivUpdateMaterials.
    // It must return null exactly when a failure happened, and then leave the vector empty with no
    // half-made entry.
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        ScenePtr empty;
        hooks.Reliably([&] { empty = SceneOf({}); });
        KivMaterial* material = KivUpdateMaterials(empty.get(), "new", 0);
        EXPECT_EQ(material == nullptr, hooks.FailureHappened());
        EXPECT_EQ(empty->materials.size(), material == nullptr ? 0u : 1u);
        empty.reset();
    });
}
