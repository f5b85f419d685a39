/*
 * Checks the lookups that find meshes, faces, lights, key frames and materials in a scene without
 * changing it. Each test builds a scene whose order and duplicates are known, then compares
 * returned pointers with the ones it kept, so a match means the very same object and not an equal
 * one. Much of the attention goes to what comes back when nothing is found, because the functions
 * differ: some return null, others -1, 0 or the number of meshes.
 */
#include "scene/source/KivSceneQueries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "scene/source/KivMeshMeasurements.h"
#include "tests/scene/SceneFixtures.h"

using namespace SceneFixtures;

namespace {

// Every face is a triangle with material 0. A count of 0 gives a mesh without faces, which the
// face numbering has to step over.
KivMesh* WithFaces(const char* name, int faces) {
    return Faces(name, std::vector<int>(static_cast<std::size_t>(faces), 0), true);
}

}  // namespace

// Meshes of 0, 4, 0 and 6 faces: ids 0-3 are the second mesh's, 4-9 the fourth's.
TEST(KivSceneQueries, FaceIDsNumberTheFacesOfTheMeshesInOrder) {
    ScenePtr scene = SceneOf(
        {WithFaces("none", 0), WithFaces("four", 4), WithFaces("none", 0), WithFaces("six", 6)});
    // For example, id 5 belongs to mesh 3, face 1, because the four faces of mesh 1 come first.
    std::vector<std::pair<int, int>> owner;  // brute force: (mesh, face) of each id
    for (int m = 0; m < 4; ++m)
        for (int f = 0; f < scene->meshes[m]->faceCount; ++f)
            owner.emplace_back(m, f);
    ASSERT_EQ(owner.size(), 10u);
    for (int id = 0; id < 10; ++id) {
        // Starts at a value no mesh can have, so the check below proves that the lookup set it.
        int meshIndex = -7;
        const auto [m, f] = owner[id];
        EXPECT_EQ(KivGetFacePointerFromFaceID(scene.get(), id, meshIndex),
                  &scene->meshes[m]->faces[f]);
        EXPECT_EQ(meshIndex, m);
        EXPECT_EQ(KivGetFaceIndexFromFaceID(scene.get(), id, meshIndex), f);
        EXPECT_EQ(KivGetMeshPointerFromFaceID(scene.get(), id), scene->meshes[m]);
    }

    // For an id past the end only the face pointer is null. The face index is what remains after
    // all meshes, 10 - 4 - 6 = 0, and the mesh lookup falls back to the first mesh, so neither
    // result tells a caller that the id was out of range.
    int meshIndex = -7;
    EXPECT_EQ(KivGetFacePointerFromFaceID(scene.get(), 10, meshIndex), nullptr);
    EXPECT_EQ(meshIndex, 3) << "the last mesh visited";
    EXPECT_EQ(KivGetFaceIndexFromFaceID(scene.get(), 10, meshIndex), 0);
    EXPECT_EQ(KivGetMeshPointerFromFaceID(scene.get(), 10), scene->meshes[0]);

    // Nothing is subtracted from a negative id, so it comes back unchanged as the face index; only
    // the face pointer shows that it is invalid.
    EXPECT_EQ(KivGetFacePointerFromFaceID(scene.get(), -3, meshIndex), nullptr);
    EXPECT_EQ(KivGetFaceIndexFromFaceID(scene.get(), -3, meshIndex), -3);
    EXPECT_EQ(meshIndex, 1) << "a negative id stops at the first mesh with faces";
    EXPECT_EQ(KivGetMeshPointerFromFaceID(scene.get(), -3), scene->meshes[1]);

    ScenePtr empty = SceneOf({});
    EXPECT_EQ(KivGetFacePointerFromFaceID(empty.get(), 0, meshIndex), nullptr);
    // With no mesh to visit, the index becomes -1.
    EXPECT_EQ(meshIndex, -1);
    EXPECT_EQ(KivGetMeshPointerFromFaceID(empty.get(), 0), nullptr);
    EXPECT_EQ(KivGetFacePointerFromFaceID(nullptr, 0, meshIndex), nullptr);
    EXPECT_EQ(KivGetMeshPointerFromFaceID(nullptr, 0), nullptr);
}

TEST(KivSceneQueries, MeshesAreFoundByIndexNameAndUniqueID) {
    // Longer than the name field, which keeps 255 characters. A search with another ending still
    // finds the mesh, because only the part that fits is compared.
    const std::string longName = std::string(255, 'L') + "-first";
    KivMesh* a = WithFaces(longName.c_str(), 1);
    KivMesh* b = WithFaces("b", 2);
    // Shares its name with the mesh before it, so that lookups by name have a duplicate to decide
    // on.
    KivMesh* c = WithFaces("b", 3);
    std::strcpy(b->uniqueID, "11111111-2222-3333-4444-555555555555");
    ScenePtr scene = SceneOf({a, b, c});
    EXPECT_EQ(KivCountMeshes(scene.get()), 3);
    EXPECT_EQ(KivCountMeshes(nullptr), 0);
    EXPECT_EQ(KivGetNthMesh(scene.get(), 2), c);
    EXPECT_EQ(KivGetNthMesh(scene.get(), 3), nullptr);
    EXPECT_EQ(KivGetNthMesh(scene.get(), -1), nullptr);

    EXPECT_EQ(KivFindMeshByName(scene->meshes, (std::string(255, 'L') + "-other").c_str()), a);
    EXPECT_EQ(KivFindMeshByName(scene->meshes, "b"), b);
    EXPECT_EQ(KivFindMeshByName(scene->meshes, nullptr), nullptr);
    EXPECT_EQ(KivFindMeshByUniqueID(scene.get(), "11111111-2222-3333-4444-555555555555"), b);
    EXPECT_EQ(KivFindMeshByUniqueID(scene.get(), "ffffffff"), nullptr);
    EXPECT_EQ(KivFindMeshByUniqueID(nullptr, "x"), nullptr);
    EXPECT_EQ(KivGetMeshIndexByID(scene.get(), "11111111-2222-3333-4444-555555555555"), 1);
    // An unknown ID gives the number of meshes, here 3, and a missing scene gives 0. Callers must
    // compare with the mesh count, not with -1.
    EXPECT_EQ(KivGetMeshIndexByID(scene.get(), "nothing"), 3);
    EXPECT_EQ(KivGetMeshIndexByID(nullptr, "nothing"), 0);
    // The mesh is third in the scene, but the search compares names and stops at index 1.
    EXPECT_EQ(KivGetMeshIndex(scene.get(), c), 1) << "the first mesh of that name";
    // Belongs to no scene, so the test has to release it itself.
    std::unique_ptr<KivMesh> stranger(WithFaces("c", 1));
    EXPECT_EQ(KivGetMeshIndex(scene.get(), stranger.get()), 3);
    EXPECT_EQ(KivGetMeshIndex(scene.get(), nullptr), 3);
}

TEST(KivSceneQueries, FaceCornersBufferSizesAndTextures) {
    KivMesh* quads = Faces("quads", {1, 1});
    KivMesh* triangles = Faces("triangles", {0}, true);
    ScenePtr scene = SceneOf({WithFaces("none", 0), triangles, quads});
    // The quads come last, so the maximum must be taken over all meshes, including the one without
    // faces.
    EXPECT_EQ(KivCalculateMaxFaceVertexCount(scene.get()), 4);
    EXPECT_EQ(KivCalculateMaxFaceVertexCount(nullptr), 0);
    unsigned long sum = 0;
    for (KivMesh* mesh : scene->meshes)
        sum += KivCalculateVertexBufferSize(mesh);
    EXPECT_EQ(KivCalculateVertexBufferSize(scene.get()), sum);
    EXPECT_GT(sum, 0u);

    // The triangles use material 0 and the quads material 1, so only the quads can lead to the
    // bump texture.
    AddMaterial(*scene, "plain");
    std::strcpy(AddMaterial(*scene, "bumpy")->maps[KivTexturePurpose::Bump].path, "bump.png");
    EXPECT_EQ(KivFindMeshWithTextureNameAndType(scene.get(), "bump.png", KivTexturePurpose::Bump),
              quads);
    EXPECT_EQ(
        KivFindMeshWithTextureNameAndType(scene.get(), "bump.png", KivTexturePurpose::Diffuse),
        nullptr);
    // Purposes outside the valid range must give null instead of being used as an index into the
    // maps.
    EXPECT_EQ(KivFindMeshWithTextureNameAndType(scene.get(), "bump.png", 32), nullptr);
    EXPECT_EQ(KivFindMeshWithTextureNameAndType(scene.get(), "bump.png", -1), nullptr);
    // The second face still uses material 1, yet the mesh no longer matches, so that face alone is
    // not enough.
    quads->faces[0].materialIndex = 9;  // an invalid index counts as no material
    EXPECT_EQ(KivFindMeshWithTextureNameAndType(scene.get(), "bump.png", KivTexturePurpose::Bump),
              nullptr);
}

TEST(KivSceneQueries, LightsAndKeyFramesByNameAndID) {
    ScenePtr scene = SceneOf({});
    KivLight* key = AddLight(*scene, "Key", KivLightKind::Spot);
    KivLight* ibl = AddLight(*scene, "Sky", KivLightKind::ImageBased);
    // A second image based light, to show that the first in the list is returned.
    AddLight(*scene, "Sky 2", KivLightKind::ImageBased);
    EXPECT_EQ(KivFindLight(scene.get(), "Key"), key);
    EXPECT_EQ(KivFindLight(scene.get(), "Ke"), nullptr) << "full names";
    EXPECT_EQ(KivFindLight(scene.get(), nullptr), nullptr);
    EXPECT_EQ(KivFindIBL(scene.get()), ibl);
    EXPECT_EQ(KivFindIBL(SceneOf({}).get()), nullptr);

    KivKeyFrame* first = AddKeyFrame(*scene, "Arm", 1);
    KivKeyFrame* second = AddKeyFrame(*scene, "Arm", 2);
    // Copies the 36 characters without a terminator. The lookup needs all of them to match, so the
    // prefix searched for below finds nothing.
    std::memcpy(second->uniqueID, "abcdefabcdefabcdefabcdefabcdefabcdef", 36);
    EXPECT_EQ(KivFindKeyFrame(scene->keyFrames, "Arm"), first);
    // The search begins at the element passed in, so an earlier key frame of the same name is not
    // seen.
    EXPECT_EQ(KivFindKeyFrame(second, "Arm"), second) << "from head on";
    EXPECT_EQ(KivFindKeyFrame(nullptr, "Arm"), nullptr);
    EXPECT_EQ(KivFindKeyFrameByID(scene->keyFrames, "abcdefabcdefabcdefabcdefabcdefabcdef"),
              second);
    EXPECT_EQ(KivFindKeyFrameByID(scene->keyFrames, "abc"), nullptr);
}

TEST(KivSceneQueries, GroundPlaneAndItsMaterial) {
    KivMesh* plane = Faces("plane", {1}, true);
    plane->kind = KivMeshKind::GroundPlane;
    ScenePtr scene = SceneOf({Faces("object", {0}), plane});
    EXPECT_EQ(KivGetGroundPlaneFromScene(scene.get()), plane);
    // The plane's face asks for material 1 while the scene has none, which gives null instead of a
    // read past the list.
    EXPECT_EQ(KivGetGroundPlaneMaterialFromScene(scene.get()), nullptr)
        << "index 1 is not valid yet";
    AddMaterial(*scene, "paint");
    KivMaterial* ground = AddMaterial(*scene, "ground");
    EXPECT_EQ(KivGetGroundPlaneMaterialFromScene(scene.get()), ground);
    // There are two ways to the ground material: through the plane's face, as above, or through
    // the flag on the material itself. The flag is not set yet, so the second way finds nothing.
    EXPECT_EQ(KivGetGroundPlaneMaterialFromSceneMaterialList(scene.get()), nullptr);
    EXPECT_EQ(KivGetGroundPlaneMaterialIndexFromMatPropList(scene.get()), -1);
    ground->groundPlane = 1;
    EXPECT_EQ(KivGetGroundPlaneMaterialFromSceneMaterialList(scene.get()), ground);
    EXPECT_EQ(KivGetGroundPlaneMaterialIndexFromMatPropList(scene.get()), 1);
    // A missing scene gives 0, whereas a scene without a flagged material gives -1.
    EXPECT_EQ(KivGetGroundPlaneMaterialIndexFromMatPropList(nullptr), 0);
    EXPECT_EQ(KivGetGroundPlaneFromScene(SceneOf({Faces("object", {0})}).get()), nullptr);
}
