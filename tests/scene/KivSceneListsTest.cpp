/*
 * Checks the scene's containers: adding to, searching and deleting the linked lists of lights,
 * cameras and key frames, and finding or removing entries in the material and mesh vectors. The
 * helpers allocate list elements and materials through KivMemoryAllocLog, so the counting hooks
 * can tell what a removal released, while meshes are made with new. The list functions take a
 * pointer to the head pointer, which lets them change an empty list or its first element. Several
 * tests use a scene that is a local variable, and these release its contents themselves before it
 * goes out of scope.
 */
#include "scene/source/KivSceneLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivPreservation.h"
#include "scene/source/KivScene.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// Names are cut to the size of the field less one, and the last byte keeps the value that
// Element{} gave it.
template <class Element>
Element* NewElement(const char* name, const char* id = "") {
    auto* element = new (KivMemoryAllocLog(sizeof(Element), __FILE__, __LINE__, true)) Element{};
    std::strncpy(element->list.name, name, sizeof(element->list.name) - 1);
    // Key frames keep 36 characters without a terminator.
    std::memcpy(element->uniqueID, id, std::min(std::strlen(id), std::size_t{36}));
    return element;
}

KivList* NewName(const char* name) {
    auto* element = new (KivMemoryAllocLog(sizeof(KivList), __FILE__, __LINE__, true)) KivList{};
    std::strcpy(element->name, name);
    return element;
}

std::vector<std::string> Names(const KivList* head) {
    std::vector<std::string> names;
    for (; head != nullptr; head = head->next)
        names.emplace_back(head->name);
    return names;
}

KivMaterial* NewMaterial(const char* name, const char* id = "") {
    auto* material =
        new (KivMemoryAllocLog(sizeof(KivMaterial), __FILE__, __LINE__, true)) KivMaterial{};
    std::strncpy(material->name, name, sizeof(material->name) - 1);
    std::strncpy(material->uniqueID, id, sizeof(material->uniqueID) - 1);
    return material;
}

// The name sits in a block of its own with room for the terminator: "steel" takes 6 bytes. A
// material with such a preservation therefore accounts for three live blocks instead of one.
KivPreservation* NewPreservation(const char* name) {
    auto* preservation = new (KivMemoryAllocLog(sizeof(KivPreservation), __FILE__, __LINE__, true))
        KivPreservation{};
    preservation->name =
        static_cast<char*>(KivMemoryAllocLog(std::strlen(name) + 1, __FILE__, __LINE__, true));
    std::strcpy(preservation->name, name);
    return preservation;
}

std::vector<std::string> MaterialNames(const std::vector<KivMaterial*>& materials) {
    std::vector<std::string> names;
    for (const KivMaterial* m : materials)
        names.emplace_back(m->name);
    return names;
}

constexpr const char* kID = "11111111-2222-3333-4444-555555555555";

}  // namespace

TEST(KivSceneLists, AddAppendsAtTheTailAndDropsTheElementsOldLink) {
    CountingAllocatorHooks hooks;
    KivList* head = nullptr;
    KivList* stray = NewName("stray");
    // The element gets a stale link on purpose. Adding must cut it, or the list would run on into
    // "stray" and KivListDelete would free an element that was never added.
    KivList* a = NewName("a");
    a->next = stray;  // discarded when added
    KivListAdd(&head, a);
    EXPECT_EQ(head, a);
    EXPECT_EQ(a->next, nullptr);
    KivListAdd(&head, NewName("b"));
    KivListAdd(&head, NewName("c"));
    EXPECT_EQ(Names(head), (std::vector<std::string>{"a", "b", "c"}));
    // A search returns the element itself, here the second one. An unknown name, a null head
    // pointer and a null name all give null.
    EXPECT_EQ(KivListSearch(&head, "b"), head->next);
    EXPECT_EQ(KivListSearch(&head, "d"), nullptr);
    EXPECT_EQ(KivListSearch(nullptr, "a"), nullptr);
    EXPECT_EQ(KivListSearch(&head, nullptr), nullptr);
    KivListDelete(&head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 1u);  // only the stray element
    KivMemoryFree(stray);
    KivListDelete(nullptr);
}

TEST(KivSceneLists, SearchByIDComparesThirtySixCharactersWhereTheKindKeepsTheID) {
    KivScene scene;
    KivListAdd(KivListHead(scene.lights), &NewElement<KivLight>("Sun", "aaaa")->list);
    KivListAdd(KivListHead(scene.lights), &NewElement<KivLight>("Lamp", kID)->list);
    KivListAdd(KivListHead(scene.cameras), &NewElement<KivCamera>("Cam", kID)->list);
    KivListAdd(KivListHead(scene.keyFrames), &NewElement<KivKeyFrame>("Key", kID)->list);

    const std::string longer = std::string(kID) + "-tail";
    std::string other = kID;
    // Index 35 is the 36th and last character of the ID, so this string differs from kID as late
    // as possible. A comparison over fewer characters would wrongly match it.
    other[35] = '6';
    const int light = static_cast<int>(KivListKind::Light);
    const int camera = static_cast<int>(KivListKind::Camera);
    const int keyFrame = static_cast<int>(KivListKind::KeyFrame);
    // The first light has the ID "aaaa", so the search has to pass it and stop at the second. The
    // text after the 36th character does not count.
    EXPECT_EQ(KivListSearchID(KivListHead(scene.lights), light, longer.c_str()),
              &KivListNext(scene.lights)->list);
    EXPECT_EQ(KivListSearchID(KivListHead(scene.lights), light, other.c_str()), nullptr);
    EXPECT_EQ(KivListSearchID(KivListHead(scene.cameras), camera, kID), &scene.cameras->list);
    EXPECT_EQ(KivListSearchID(KivListHead(scene.keyFrames), keyFrame, kID), &scene.keyFrames->list);
    // The kind tells the search where an element keeps its ID. With 4, which is no list kind, the
    // result is null although the camera in the list has this very ID.
    EXPECT_EQ(KivListSearchID(KivListHead(scene.cameras), 4, kID), nullptr);
    EXPECT_EQ(KivListSearchID(KivListHead(scene.cameras), camera, nullptr), nullptr);
    // This comparison reads up to a terminator, so it is made on a camera and not on a key frame,
    // whose 36 characters have none.
    EXPECT_STREQ(KivListElementUniqueID(&scene.cameras->list, camera), kID);
    EXPECT_EQ(KivListElementUniqueID(&scene.cameras->list, 0), nullptr);

    KivListDelete(KivListHead(scene.lights));
    KivListDelete(KivListHead(scene.cameras));
    KivListDelete(KivListHead(scene.keyFrames));
}

// Despite the "One" in their names, the material functions remove every match, unlike the mesh
// functions further down, which stop after the first.
TEST(KivSceneLists, MaterialRemovalTakesEveryMatchWithItsPreservation) {
    CountingAllocatorHooks hooks;
    std::vector<KivMaterial*> materials = {NewMaterial("Wood"), NewMaterial("Steel", kID),
                                           NewMaterial("Steel"), NewMaterial("Glass"),
                                           NewMaterial("Rock", kID)};
    materials[1]->preservation = NewPreservation("steel");
    // Indices 1 and 2 are both called "Steel", so five materials become three and the others keep
    // their order. The first of the two also has a preservation to release.
    KivMaterialListDeleteOneByName(materials, "Steel");
    EXPECT_EQ(MaterialNames(materials), (std::vector<std::string>{"Wood", "Glass", "Rock"}));
    // The first "Steel" had the same ID but is already gone, which leaves "Rock" as the one match.
    // The 37th character "x" is ignored.
    KivMaterialListDeleteOneByUniqueID(materials, (std::string(kID) + "x").c_str());
    EXPECT_EQ(MaterialNames(materials), (std::vector<std::string>{"Wood", "Glass"}));
    KivMaterialListDeleteOneByName(materials, nullptr);
    KivMaterialListDeleteOneByUniqueID(materials, nullptr);
    EXPECT_EQ(materials.size(), 2u);
    // "Wood" and "Glass" are one block each. A count of two shows that the three removed
    // materials, the preservation and its name were all released.
    EXPECT_EQ(hooks.LiveBlocks(), 2u);
    for (KivMaterial* m : materials)
        KivMemoryFree(m);
}

TEST(KivSceneLists, MaterialNamesMatchOverTheirFirst255Characters) {
    const std::string name(255, 'n');
    std::vector<KivMaterial*> materials = {NewMaterial(name.c_str())};
    KivScene scene;
    // The vector is copied but the material is not: both vectors point to the same one. After the
    // removal below, materials[0] is a dangling pointer and must not be used.
    scene.materials = materials;
    EXPECT_EQ(KivFindMaterialByName(&scene, (name + "tail").c_str()), materials[0]);
    // This name has 254 characters, so it ends where the stored name still has its 255th, and the
    // two do not match.
    EXPECT_EQ(KivFindMaterialByName(&scene, name.substr(1).c_str()), nullptr);
    KivMaterialListDeleteOneByName(scene.materials, (name + "tail").c_str());
    EXPECT_TRUE(scene.materials.empty());
}

TEST(KivSceneLists, MeshRemovalTakesOnlyTheFirstMatch) {
    CountingAllocatorHooks hooks;
    std::vector<KivMesh*> meshes = {new KivMesh("Box"), new KivMesh("Cone"), new KivMesh("Cone"),
                                    new KivMesh("Ball")};
    // Twelve bytes hold one vertex of three floats. It is the one counted block in this test, as
    // the mesh objects come from new and do not show in the live count.
    meshes[1]->vertices = static_cast<float(*)[3]>(KivMemoryAllocLog(12, __FILE__, __LINE__, true));
    std::strcpy(meshes[3]->uniqueID, kID);
    KivMesh* secondCone = meshes[2];
    KivMeshListDeleteOneByName(meshes, "Cone");
    EXPECT_EQ(meshes.size(), 3u);
    // The vector closes the gap, so the second "Cone" moves from index 2 to index 1. Comparing
    // pointers proves which of the two equal names was removed.
    EXPECT_EQ(meshes[1], secondCone);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);  // the first cone was destroyed with its vertices
    KivMeshListDeleteOneByUniqueID(meshes, kID);
    EXPECT_EQ(meshes.size(), 2u);
    EXPECT_STREQ(meshes.back()->name, "Cone");
    KivMeshListDeleteOneByName(meshes, "Wheel");
    EXPECT_EQ(meshes.size(), 2u);
    for (KivMesh* mesh : meshes)
        delete mesh;
}

TEST(KivSceneLists, ObjectsAreFoundInEveryListOfTheScene) {
    KivScene scene;
    KivListAdd(KivListHead(scene.cameras), &NewElement<KivCamera>("Cam")->list);
    KivListAdd(KivListHead(scene.keyFrames), &NewElement<KivKeyFrame>("Key")->list);
    KivListAdd(KivListHead(scene.lights), &NewElement<KivLight>("Sun")->list);
    scene.materials.push_back(NewMaterial("Wood"));
    scene.meshes.push_back(new KivMesh("Box"));
    // There is one object in each of the five containers, so leaving any of them out of the search
    // makes its name fail.
    for (const char* name : {"Cam", "Key", "Sun", "Wood", "Box"})
        EXPECT_TRUE(KivIsObjectInScene(&scene, name)) << name;
    // "Ca" is the start of "Cam", which shows that a whole name has to match and not a prefix. The
    // same holds for "Bo" below.
    EXPECT_FALSE(KivIsObjectInScene(&scene, "Ca"));
    EXPECT_FALSE(KivIsObjectInScene(&scene, nullptr));
    EXPECT_FALSE(KivIsObjectInScene(nullptr, "Cam"));
    EXPECT_EQ(KivFindMeshByName(&scene, "Box"), scene.meshes[0]);
    EXPECT_EQ(KivFindMeshByName(&scene, "Bo"), nullptr);
    EXPECT_EQ(KivFindMeshByName(nullptr, "Box"), nullptr);

    KivListDelete(KivListHead(scene.cameras));
    KivListDelete(KivListHead(scene.keyFrames));
    KivListDelete(KivListHead(scene.lights));
    KivMemoryFree(scene.materials[0]);
    delete scene.meshes[0];
}

TEST(KivSceneLists, ValidGeometryNeedsTwoMeshesOrAPointCloudFirst) {
    struct Case {
        std::vector<std::pair<int, int>> meshes;  // vertex and face counts
        bool valid;
    };
    // Two or more meshes are valid whatever they contain, even when both are empty. A single mesh
    // is valid when it has vertices but no faces, as {8, 0} does; {0, 0} has neither and is not.
    const Case cases[] = {
        {{}, false},      {{{8, 6}}, false},  // a single mesh with faces is not reported as valid
        {{{8, 0}}, true}, {{{0, 0}}, false}, {{{8, 6}, {4, 1}}, true}, {{{0, 0}, {0, 0}}, true},
    };
    for (const Case& c : cases) {
        KivScene scene;
        for (const auto& [vertices, faces] : c.meshes) {
            scene.meshes.push_back(new KivMesh("m"));
            // The test allocates no arrays to go with these counts, so the answer has to come from
            // the counts alone.
            scene.meshes.back()->vertexCount = vertices;
            scene.meshes.back()->faceCount = faces;
        }
        EXPECT_EQ(KivSceneHasValidGeometry(&scene), c.valid) << c.meshes.size() << " meshes";
        for (KivMesh* mesh : scene.meshes)
            delete mesh;
    }
    EXPECT_FALSE(KivSceneHasValidGeometry(nullptr));
}
