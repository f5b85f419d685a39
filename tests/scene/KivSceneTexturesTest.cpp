/*
 * Checks how textures are found, renamed and mapped onto faces. The first tests work on the map
 * paths stored in a scene's materials: searching by the end of a path, replacing paths, and
 * changing extensions within the limits of the field. The others take a single face with chosen
 * UVs through the map's scale, offset and wrapping, then ask whether the face needs wrapping at
 * all. That question depends on the transformed coordinates, so the expected values of both groups
 * rest on the same arithmetic.
 */
#include "scene/source/KivSceneTextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivTextureMatProp.h"

namespace {

// A scene whose materials are owned by the test: the scene itself releases nothing here.
struct TextureScene {
    // Declared before the scene, so it is destroyed after it: the scene's raw pointers stay valid
    // for as long as the scene exists.
    std::vector<std::unique_ptr<KivMaterial>> owned;
    KivScene scene;

    // The reference stays valid when more materials are added, because the vector moves only the
    // pointers and not the materials.
    KivMaterial& AddMaterial() {
        owned.push_back(std::make_unique<KivMaterial>());
        scene.materials.push_back(owned.back().get());
        return *owned.back();
    }
};

void SetPath(KivTextureMatProp& map, const std::string& path) {
    // Leaves the last byte untouched and relies on it being zero in a new map, so even a path that
    // is too long ends properly.
    std::strncpy(map.path, path.c_str(), sizeof(map.path) - 1);
}

// The path matters: a map without one counts as absent, and its scale and offset would then have
// no effect.
KivTextureMatProp MapWith(float scaleU, float offsetU, float scaleV = 1.0f, float offsetV = 0.0f) {
    KivTextureMatProp map;
    SetPath(map, "C:\\maps\\a.png");
    map.scale[0] = scaleU;
    map.offset[0] = offsetU;
    map.scale[1] = scaleV;
    map.offset[1] = offsetV;
    return map;
}

// A one-face mesh with one UV per vertex.
std::unique_ptr<KivMesh> FaceWithUs(const std::vector<float>& us, float v = 0.5f) {
    // Corner i uses vertex i and UV i, so a test can set each corner through its u alone. The
    // default v of 0.5 lies inside the unit square and leaves the decision to u.
    const int n = static_cast<int>(us.size());
    std::unique_ptr<KivMesh> mesh(KivMesh::CreateAndInitializeMesh("Face", n, 1, n, 0, 0, 0));
    KivFace& face = mesh->faces[0];
    face.cornerCount = n;
    face.vertexIndices =
        static_cast<int32_t*>(KivMemoryAllocLog(sizeof(int32_t) * n, __FILE__, __LINE__, true));
    for (int i = 0; i < n; ++i) {
        face.vertexIndices[i] = i;
        mesh->uvs[i][0] = us[i];
        mesh->uvs[i][1] = v;
    }
    return mesh;
}

}  // namespace

TEST(KivSceneTextures, FindTextureMatchesTheEndOfThePathInMaterialOrder) {
    TextureScene s;
    s.AddMaterial();
    KivMaterial& second = s.AddMaterial();
    KivMaterial& third = s.AddMaterial();
    // The match in slot 3 of the second material must win over slot 0 of the third: materials are
    // searched in order, and slots only within each one.
    SetPath(second.maps[3], "C:\\textures\\wood.png");
    second.maps[3].strength = 0.25f;
    SetPath(third.maps[0], "/other/wood.png");

    KivTextureMatProp found;
    int index = -1;
    KivMaterial* material = nullptr;
    ASSERT_TRUE(KivFindTexture(&s.scene, "wood.png", found, &index, &material));
    EXPECT_STREQ(found.path, "C:\\textures\\wood.png");
    // The whole map is handed out, not just its path.
    EXPECT_EQ(found.strength, 0.25f);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(material, &second);
    // The name may include part of the directory, and both of the last two results may be left out
    // by passing null.
    EXPECT_TRUE(KivFindTexture(&s.scene, "textures\\wood.png", found, nullptr, nullptr));
    // A path shorter than the name never matches, nor does a different ending.
    EXPECT_FALSE(KivFindTexture(&s.scene, "D:\\my\\textures\\wood.png", found, &index, &material));
    EXPECT_FALSE(KivFindTexture(&s.scene, "wood.jpg", found, &index, &material));
    EXPECT_FALSE(KivFindTexture(nullptr, "wood.png", found, &index, &material));
}

TEST(KivSceneTextures, ResetMapPathRewritesEveryMapWhoseFileNameOccursInTheOldName) {
    TextureScene s;
    KivMaterial& first = s.AddMaterial();
    KivMaterial& second = s.AddMaterial();
    SetPath(first.maps[0], "C:\\old\\wood.png");
    SetPath(first.maps[2], "stone.png");
    SetPath(second.maps[5], "/Volumes/x/wood.png");
    SetPath(second.maps[6], "/Volumes/folder/");  // no file name: never matches

    int index = -1;
    // The stored file name is looked for inside the old name, so wood.png matches although the
    // directories differ. Both materials change, but the one returned, with its index, is the last
    // one changed.
    KivMaterial* changed = KivResetTextureMapPath(&s.scene, "/Users/me/Desktop/folder/wood.png",
                                                  "/new/wood.tif", index);
    EXPECT_EQ(changed, &second);
    EXPECT_EQ(index, 5);
    EXPECT_STREQ(first.maps[0].path, "/new/wood.tif");
    EXPECT_STREQ(second.maps[5].path, "/new/wood.tif");
    EXPECT_STREQ(first.maps[2].path, "stone.png");
    EXPECT_STREQ(second.maps[6].path, "/Volumes/folder/");

    // Without a match the index keeps the value it had before the call.
    index = -1;
    EXPECT_EQ(KivResetTextureMapPath(&s.scene, "granite.png", "/x.png", index), nullptr);
    EXPECT_EQ(index, -1);
    TextureScene empty;
    EXPECT_EQ(KivResetTextureMapPath(&empty.scene, "wood.png", "/x.png", index), nullptr);
}

TEST(KivSceneTextures, ResetExtensionsReplacesTheTextAfterTheLastDot) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // Only a dot in the file name counts, so the one in maps.v2 is left alone. Without a given
    // extension, an existing one is kept and a path that lacks one gets qvk.
    for (const Case& c : {Case{"C:\\maps\\wood.tif", "png", "C:\\maps\\wood.png"},
                          Case{"/maps/wood", "png", "/maps/wood.png"},
                          Case{"/maps/wood.tif", nullptr, "/maps/wood.tif"},
                          Case{"/maps/wood", nullptr, "/maps/wood.qvk"},
                          Case{"/maps.v2/wood", "png", "/maps.v2/wood.png"},
                          Case{"C:\\maps.v2\\wood", nullptr, "C:\\maps.v2\\wood.qvk"},
                          Case{"wood.tar.gz", "psd", "wood.tar.psd"}}) {
        TextureScene s;
        KivMaterial& material = s.AddMaterial();
        SetPath(material.maps[7], c.path);
        KivResetTextureExtensions(&s.scene, c.extension);
        EXPECT_STREQ(material.maps[7].path, c.expected) << c.path;
        EXPECT_STREQ(material.maps[6].path, "");  // absent maps stay absent
    }
}

TEST(KivSceneTextures, ResetExtensionsKeepsPathsWithinTheirField) {
    TextureScene s;
    KivMaterial& material = s.AddMaterial();
    // The path leaves room for just one more character: 2046 plus the dot makes 2047, and the
    // extension is cut off completely.
    SetPath(material.maps[0], std::string(2046, 'a'));
    KivResetTextureExtensions(&s.scene, "png");
    EXPECT_EQ(std::strlen(material.maps[0].path), 2047u);
    EXPECT_EQ(std::string(material.maps[0].path).substr(2045), "a.");
}

TEST(KivSceneTextures, CornerCoordinatesFollowTheMapTransformation) {
    // UV 0 is (0.25, -0.25) and UV 1 is (1.5, -0.25), so u and v both have a case outside the unit
    // square.
    std::unique_ptr<KivMesh> mesh = FaceWithUs({0.25f, 1.5f}, -0.25f);
    struct Case {
        KivTextureMatProp map;
        int uvIndex;
        bool wrapBoth;
        bool wrap[2];
        float u;
        float v;
    };
    const KivTextureMatProp plain;  // no path: no transformation
    // A scale of -1, within a small tolerance, mirrors u to 1 - 0.25 = 0.75 and ignores the
    // offset. Otherwise scale comes before offset: 0.25 * 2 + 0.1 = 0.6. Wrapping keeps the
    // fraction above the next lower whole number, so 1.5 becomes 0.5 and -0.25 becomes 0.75, for
    // both axes or for one alone.
    const Case cases[] = {
        {plain, 0, false, {false, false}, 0.25f, -0.25f},
        {MapWith(-1.0f, 0.4f), 0, false, {false, false}, 0.75f, -0.25f},  // mirrored, no offset
        {MapWith(-1.0f + 5e-7f, 0.4f), 0, false, {false, false}, 0.75f, -0.25f},
        {MapWith(2.0f, 0.1f, 1.0f, 0.5f), 0, false, {false, false}, 0.6f, 0.25f},
        {plain, 1, true, {false, false}, 0.5f, 0.75f},
        {plain, 1, false, {true, false}, 0.5f, -0.25f},
        {plain, 1, false, {false, true}, 1.5f, 0.75f},
        {plain, 2, false, {false, false}, 0.0f, 0.0f},  // past the UV array
        {plain, -1, false, {false, false}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Filled with 9 so that each of the four components must be written, including the fixed 0
        // and 1 at the end.
        float out[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        GetVertexTextureCoordinates(out, mesh.get(), c.uvIndex, &c.map, c.wrapBoth, c.wrap);
        EXPECT_NEAR(out[0], c.u, 1e-6f) << "uv " << c.uvIndex << " scale " << c.map.scale[0];
        EXPECT_NEAR(out[1], c.v, 1e-6f) << "uv " << c.uvIndex << " scale " << c.map.scale[0];
        EXPECT_EQ(out[2], 0.0f);
        EXPECT_EQ(out[3], 1.0f);
    }
    float out[4] = {};
    // Without a mesh the result is the same as for an invalid UV index: (0, 0, 0, 1).
    GetVertexTextureCoordinates(out, nullptr, 0, nullptr, true, nullptr);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
    // With no place for the result, the call must simply return.
    GetVertexTextureCoordinates(nullptr, mesh.get(), 0, nullptr, true, nullptr);
}

TEST(KivSceneTextures, OnlyFacesWhollyOutsideTheUnitSquareNeedWrapping) {
    EXPECT_TRUE(
        DoesFaceNeedTextureCoordinateWrapping(FaceWithUs({1.2f, 1.5f, 1.8f}).get(), 0, nullptr));
    // One corner at 0.9 lies inside, and that is enough to make wrapping unnecessary.
    EXPECT_FALSE(
        DoesFaceNeedTextureCoordinateWrapping(FaceWithUs({1.2f, 0.9f, 1.8f}).get(), 0, nullptr));
    // Corners exactly on the square's edge are inside.
    EXPECT_FALSE(
        DoesFaceNeedTextureCoordinateWrapping(FaceWithUs({1.0f, 1.5f, 1.8f}).get(), 0, nullptr));
    // The map decides: shifted by −1 the face lies inside.
    const KivTextureMatProp shift = MapWith(1.0f, -1.0f);
    // The shift turns 1.2, 1.5 and 1.8 into 0.2, 0.5 and 0.8.
    EXPECT_FALSE(
        DoesFaceNeedTextureCoordinateWrapping(FaceWithUs({1.2f, 1.5f, 1.8f}).get(), 0, &shift));
    // Out of range faces and meshes without faces need nothing.
    EXPECT_FALSE(
        DoesFaceNeedTextureCoordinateWrapping(FaceWithUs({1.2f, 1.5f, 1.8f}).get(), 1, nullptr));
    EXPECT_FALSE(DoesFaceNeedTextureCoordinateWrapping(nullptr, 0, nullptr));
    // Without UVs every corner sits at (0, 0), inside.
    std::unique_ptr<KivMesh> bare = FaceWithUs({1.2f, 1.5f, 1.8f});
    // The array goes back to the allocator it came from, and the pointer is cleared so that
    // nothing reads or frees it again.
    KivMemoryFree(bare->uvs);
    bare->uvs = nullptr;
    EXPECT_FALSE(DoesFaceNeedTextureCoordinateWrapping(bare.get(), 0, nullptr));
}

TEST(KivSceneTextures, TessellatedFacesAreJudgedByTheirTrianglesCorners) {
    // Corners 0 and 1 lie outside, corner 2 inside; the tessellation uses only 0 and 1.
    std::unique_ptr<KivMesh> mesh = FaceWithUs({1.2f, 1.5f, 0.5f});
    KivFace& face = mesh->faces[0];
    face.tessellationTriangleCount = 1;
    // Room for one triangle: three indices of four bytes.
    face.tessellationTriangles =
        static_cast<int32_t(*)[3]>(KivMemoryAllocLog(12, __FILE__, __LINE__, true));
    // The indices name corners of the face. Corner 0 is used twice, so the triangle touches only u
    // = 1.2 and 1.5, both outside.
    face.tessellationTriangles[0][0] = 0;
    face.tessellationTriangles[0][1] = 1;
    face.tessellationTriangles[0][2] = 0;
    EXPECT_TRUE(DoesFaceNeedTextureCoordinateWrapping(mesh.get(), 0, nullptr));
    // Now the triangle reaches corner 2 at u = 0.5, which lies inside, and the answer turns
    // around.
    face.tessellationTriangles[0][2] = 2;
    EXPECT_FALSE(DoesFaceNeedTextureCoordinateWrapping(mesh.get(), 0, nullptr));
    face.tessellationTriangleCount = -1;  // examines nothing
    EXPECT_FALSE(DoesFaceNeedTextureCoordinateWrapping(mesh.get(), 0, nullptr));
    // Puts the count back in step with the array before the mesh is released.
    face.tessellationTriangleCount = 1;
}

TEST(KivSceneTextures, AtMostThirtyTwoCornersAreExamined) {
    std::vector<float> us(40, 1.5f);
    // Corners 0 to 31 are examined, so the one at 35 has no influence and the face still counts as
    // wholly outside.
    us[35] = 0.5f;  // inside, but past the examined corners
    EXPECT_TRUE(DoesFaceNeedTextureCoordinateWrapping(FaceWithUs(us).get(), 0, nullptr));
    // Index 31 is the last corner examined, and here an inside value does change the answer.
    us[31] = 0.5f;
    EXPECT_FALSE(DoesFaceNeedTextureCoordinateWrapping(FaceWithUs(us).get(), 0, nullptr));
}
