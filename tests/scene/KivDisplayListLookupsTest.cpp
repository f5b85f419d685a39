/*
 * Tests the queries that search a display list: materials by index, ID or ground plane flag, map
 * counts per mesh, the visible ground plane, the image based light, the capped face count, and the
 * texture keys of the environment maps. Each test fills a DisplayListBuilder, queries its list and
 * then tries the misses, such as null arguments, absent entries and nodes without content. Where
 * several entries qualify, the first in walk order has to win, so the order in which nodes and
 * materials are added matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

// Fills only the even entries, so a count of 4 uses entries 0, 2, 4 and 6. Each path set here
// counts as one texture in the test of map counts.
void GiveMaps(KivMaterial* material, int count) {
    for (int i = 0; i < count; ++i)
        std::strcpy(material->maps[2 * i].path, "map.png");
}

}  // namespace

TEST(KivDisplayListMaterials, IndexQueriesAndTheirMisses) {
    DisplayListBuilder host;
    KivMaterial* first = host.AddMaterial();
    KivMaterial* second = host.AddMaterial();
    KivMaterial stranger;
    // Copies exactly 36 characters and no terminator, so the ID is treated as a field of fixed
    // size.
    std::memcpy(stranger.uniqueID, "not-in-the-list-000000000000000000000", 36);

    EXPECT_EQ(KivCountMaterialsDL(&host.List()), 2);
    EXPECT_EQ(KivGetMaterialDL(&host.List(), 1), second);
    EXPECT_EQ(KivGetMaterialDL(&host.List(), 2), nullptr);
    EXPECT_EQ(KivGetMaterialDL(&host.List(), -1), nullptr);
    EXPECT_EQ(KivGetMaterialDL(nullptr, 0), nullptr);

    EXPECT_EQ(KivGetMaterialIndex(&host.List(), second), 1);
    EXPECT_EQ(KivGetMaterialIndex(&host.List(), &stranger), -1);
    EXPECT_EQ(KivGetMaterialIndex(nullptr, first), -1);
    EXPECT_EQ(KivGetMaterialIndex(&host.List(), nullptr), -1);

    EXPECT_EQ(KivFindMaterialDL(&host.List(), second->uniqueID), 1);
    // A miss returns 0 here, the same value as a hit on the first material, while
    // KivGetMaterialIndex answers a miss with -1.
    EXPECT_EQ(KivFindMaterialDL(&host.List(), stranger.uniqueID), 0);
    EXPECT_EQ(KivFindMaterialDL(&host.List(), nullptr), 0);
    EXPECT_EQ(KivFindMaterialDL(nullptr, first->uniqueID), 0);

    DisplayListBuilder empty;
    EXPECT_EQ(KivGetMaterialIndex(&empty.List(), first), -1);
}

TEST(KivDisplayListMaterials, FirstGroundPlaneMaterialWins) {
    DisplayListBuilder host;
    host.AddMaterial();
    KivMaterial* ground = host.AddMaterial();
    KivMaterial* later = host.AddMaterial();
    EXPECT_EQ(KivGetGroundPlaneMaterialFromDisplayList(&host.List()), nullptr);
    EXPECT_EQ(KivGetGroundPlaneMaterialIndexFromDisplayList(&host.List()), -1);
    // Both later materials carry the flag, so the index 1 expected below shows that the search
    // stops at the first.
    ground->groundPlane = 1;
    later->groundPlane = 1;
    EXPECT_EQ(KivGetGroundPlaneMaterialFromDisplayList(&host.List()), ground);
    EXPECT_EQ(KivGetGroundPlaneMaterialIndexFromDisplayList(&host.List()), 1);
    EXPECT_EQ(KivGetGroundPlaneMaterialFromDisplayList(nullptr), nullptr);
    EXPECT_EQ(KivGetGroundPlaneMaterialIndexFromDisplayList(nullptr), -1);
}

TEST(KivDisplayListMaterials, CountsMapsOfTheMaterialsAMeshUses) {
    DisplayListBuilder host;
    const int maps[] = {1, 2, 3, 4};
    for (int count : maps)
        GiveMaps(host.AddMaterial(), count);
    KivMesh* mesh = host.NewMesh(1);
    // Room for four entries, the longest case. Each case refills the front of the array, and
    // materialRunCount says how many entries are valid.
    mesh->materialRuns = static_cast<int32_t*>(KIV_ALLOC(4 * sizeof(int32_t), true));

    struct Case {
        std::vector<int32_t> used;
        int textures;
    };
    // One cursor moves along the used indices while the materials are passed once in order. With
    // {1, 3} it matches both and gives 2 + 4 maps; with {3, 1} it waits at 3 until the last
    // material, and by then material 1 has gone by.
    const Case cases[] = {
        {{}, 0},      {{1, 3}, 2 + 4}, {{0, 1, 2, 3}, 10},
        {{3, 1}, 4},   // not ascending: 1 is never reached after 3
        {{2, 9}, 3},   // 9 is not a material
        {{-1, 0}, 0},  // the cursor never passes -1
    };
    for (const Case& c : cases) {
        mesh->materialRunCount = static_cast<int32_t>(c.used.size());
        std::copy(c.used.begin(), c.used.end(), mesh->materialRuns);
        EXPECT_EQ(KivCountTexturesOnMeshDL(&host.List(), mesh), c.textures);
    }
}

TEST(KivDisplayListLookups, GroundPlaneIsTheFirstOneAndOnlyWhenVisible) {
    DisplayListBuilder host;
    EXPECT_EQ(KivGetGroundPlaneFromDisplayList(&host.List()), nullptr);
    EXPECT_EQ(KivGetGroundPlaneFromDisplayList(nullptr), nullptr);

    KivDisplayListNode* group = host.AddGroup(host.Root());
    KivMesh* first = host.NewMesh(2);
    first->kind = KivMeshKind::GroundPlane;
    KivDisplayListNode* firstNode = host.AddMesh(group, first);
    KivMesh* second = host.NewMesh(2);
    second->kind = KivMeshKind::GroundPlane;
    host.AddMesh(host.Root(), second);  // earlier in the walk: a child of the root

    EXPECT_EQ(KivGetGroundPlaneFromDisplayList(&host.List()), second);
    second->displayMode = KivMeshDisplayMode::NotMerged;  // hidden: the later one is not taken
    EXPECT_EQ(KivGetGroundPlaneFromDisplayList(&host.List()), nullptr);

    // The root's children are the group and then the second plane's node, so this detaches the
    // second plane and leaves the deeper one as the first in the walk.
    host.Detach(host.Root(), host.Root()->firstChild->nextSibling);
    EXPECT_EQ(KivGetGroundPlaneFromDisplayList(&host.List()), first);
    // A visibility record decides by its visible byte, whatever its mode.
    first->displayMode = KivMeshDisplayMode::NotMerged;
    KivNodeVisibility* visibility =
        host.SetVisibility(firstNode, KivNodeVisibilityMode::FaceBitField, 1);
    EXPECT_EQ(KivGetGroundPlaneFromDisplayList(&host.List()), first);
    // The reverse case: the mesh's own mode no longer hides it, yet the record's 0 does, so the
    // record decides in both directions.
    first->displayMode = KivMeshDisplayMode::Default;
    visibility->visible = 0;
    EXPECT_EQ(KivGetGroundPlaneFromDisplayList(&host.List()), nullptr);
}

TEST(KivDisplayListLookups, FindsTheFirstImageBasedLight) {
    DisplayListBuilder host;
    host.AddLight(host.Root(), host.NewLight(KivLightKind::Spot));
    // A light node that carries no light must be passed over without being read.
    host.AddNode(host.Root(), KivNodeKind::Light, nullptr);
    EXPECT_EQ(KivFindIBLFromDL(&host.List()), nullptr);
    KivLight* ibl = host.NewLight(KivLightKind::ImageBased);
    host.AddLight(host.AddGroup(host.Root()), ibl);
    // A second image based light at the same depth but later in the walk, which must not be
    // returned.
    host.AddLight(host.AddGroup(host.Root()), host.NewLight(KivLightKind::ImageBased));
    EXPECT_EQ(KivFindIBLFromDL(&host.List()), ibl);
    EXPECT_EQ(KivFindIBLFromDL(nullptr), nullptr);
}

TEST(KivDisplayListLookups, FaceCountLeavesOutGroundPlanesAndIsCapped) {
    DisplayListBuilder host;
    host.AddMesh(host.Root(), host.NewMesh(7));
    host.AddMesh(host.AddGroup(host.Root()), host.NewMesh(5));
    KivMesh* ground = host.NewMesh(100);
    ground->kind = KivMeshKind::GroundPlane;
    host.AddMesh(host.Root(), ground);
    host.AddNode(host.Root(), KivNodeKind::Mesh, nullptr);
    // 7 + 5 = 12: the ground plane's 100 faces are left out, and the node without a mesh adds
    // nothing.
    EXPECT_EQ(KivCountFacesDL(&host.List()), 12);
    EXPECT_TRUE(DebugCheckEveryMeshHasProperTriangles(&host.List()));

    // Only the counts are read: two meshes of 1.5 billion faces and no face arrays.
    DisplayListBuilder huge;
    KivMesh* a = huge.NewMesh(0);
    KivMesh* b = huge.NewMesh(0);
    a->faceCount = 1'500'000'000;
    b->faceCount = 1'500'000'000;
    huge.AddMesh(huge.Root(), a);
    huge.AddMesh(huge.Root(), b);
    // The true sum of 3,000,000,000 does not fit a 32-bit int, so the count stops at the largest
    // value instead of wrapping to a negative one.
    EXPECT_EQ(KivCountFacesDL(&huge.List()), 2'147'483'647);
    EXPECT_FALSE(DebugCheckEveryMeshHasProperTriangles(&huge.List()));
    // Puts the counts back in step with the missing face arrays before the builder goes out of
    // scope.
    a->faceCount = 0;
    b->faceCount = 0;
}

TEST(KivDisplayListMaterials, EnvironmentKeysComeFromTheGroundPlaneMaterial) {
    DisplayListBuilder host;
    KivMarvaneTextureKey key;
    // Fills the key with old values, so the checks below show that a miss resets it to layer -1
    // and an empty name.
    key.MakeDefaultMarvaneTextureKey(5, "stale");
    EXPECT_FALSE(KivGetBackgroundImageTextureKey(key, &host.List()));
    EXPECT_EQ(key.layerID, -1);
    EXPECT_EQ(key.name[0], 0);
    EXPECT_FALSE(GetIBLTextureTextureKeyFromDisplayList(key, nullptr));

    host.AddMaterial();
    KivMaterial* ground = host.AddMaterial();
    ground->groundPlane = 1;
    KivTextureMatProp& background = ground->maps[KivTexturePurpose::SphereEnvironment];
    std::strcpy(background.path, "sky.png");
    std::strcpy(background.textureName, "sky");
    background.layerID = 17;
    EXPECT_TRUE(KivGetBackgroundImageTextureKey(key, &host.List()));
    EXPECT_EQ(key.layerID, 17);
    EXPECT_STREQ(key.name, "sky");
    // The key still holds the hit from the call above. Only the SphereEnvironment entry was
    // filled, so this query misses and has to reset the key again.
    EXPECT_FALSE(GetIBLTextureTextureKeyFromDisplayList(key, &host.List()));
    EXPECT_EQ(key.layerID, -1);
}
