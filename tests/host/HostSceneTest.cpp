// The host's scene as the engine requires it: distinct 36-character ids on every mesh,
// material, light and node, visible faces with all four index arrays, prepared meshes with
// boxes, and a display list of the materials in scene order, a group root, one mesh node
// per mesh and one light node per light carrying the light's orientation.

#include "host/HostScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/HostMemory.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "tests/host/HostTestScenes.h"

namespace {

using namespace marvane_host;

TEST(HostScene, RecordsAndDisplayListAreWhatTheEngineReads) {
    const ScopedHostMemoryHooks hooks;
    HostScene scene;
    HostTextureStore textures;
    std::string error;
    ASSERT_TRUE(host_tests::BuildSmallScene(scene, textures, error)) << error;
    const KivScene& records = *scene.Scene();
    ASSERT_EQ(*scene.SceneSlot(), scene.Scene());

    std::set<std::string> ids;
    auto id = [&](const char* text) {
        EXPECT_EQ(std::strlen(text), 36u) << text;
        EXPECT_TRUE(ids.insert(std::string(text, 36)).second) << "repeated id " << text;
    };
    for (const KivMesh* mesh : records.meshes) {
        id(mesh->uniqueID);
        EXPECT_GT(mesh->triangleCount, 0) << "prepared";
        EXPECT_LT(mesh->boundingBox.xMin, mesh->boundingBox.xMax);
        for (int f = 0; f < mesh->faceCount; ++f) {
            const KivFace& face = mesh->faces[f];
            EXPECT_EQ(face.flags & KivFaceFlags::Visible, KivFaceFlags::Visible);
            EXPECT_NE(face.vertexIndices, nullptr);
            EXPECT_NE(face.normalIndices, nullptr);
            EXPECT_NE(face.uvIndices, nullptr);
            EXPECT_NE(face.colorIndices, nullptr);
        }
        EXPECT_GT(mesh->uvCount, 0) << "a mesh without coordinates would be a hidden proxy";
    }
    for (const KivMaterial* material : records.materials)
        id(material->uniqueID);
    for (const KivLight* light = records.lights; light != nullptr; light = KivListNext(light))
        id(light->uniqueID);

    const KivDisplayList& list = *scene.DisplayList();
    EXPECT_EQ(list.materials, records.materials);
    ASSERT_NE(list.root, nullptr);
    EXPECT_EQ(list.root->kind, KivNodeKind::Group);
    id(list.root->uniqueID);
    std::size_t meshNodes = 0, lightNodes = 0;
    for (const KivDisplayListNode* node = list.root->firstChild; node != nullptr;
         node = node->nextSibling) {
        id(node->uniqueID);
        EXPECT_GT(node->timestamp, 0u);
        if (node->kind == KivNodeKind::Mesh) {
            EXPECT_EQ(node->mesh, records.meshes[meshNodes]);
            ++meshNodes;
        } else {
            ASSERT_EQ(node->kind, KivNodeKind::Light);
            EXPECT_EQ(std::memcmp(node->matrix, node->light->orientation, sizeof node->matrix), 0);
            ++lightNodes;
        }
    }
    EXPECT_EQ(meshNodes, records.meshes.size());
    EXPECT_EQ(lightNodes, scene.LightCount());
    EXPECT_EQ(lightNodes, 1u);
    // The box covers the ground square and the ball above it.
    EXPECT_NEAR(scene.Box().xMin, -4.0f, 1e-4f);
    EXPECT_NEAR(scene.Box().yMax, 2.0f, 1e-4f);
}

TEST(HostScene, UnusableMeshesAreRefusedAndAnUnlitSceneGetsDefaultLights) {
    HostScene scene;
    HostMeshData outOfRange;
    outOfRange.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    outOfRange.triangles = {{0, 1, 3}};
    EXPECT_FALSE(scene.AddMesh(outOfRange));
    HostMeshData noTriangles;
    noTriangles.positions = {{0, 0, 0}};
    EXPECT_FALSE(scene.AddMesh(noTriangles));
    // Normals and texture coordinates with index triangles of their own: one per triangle,
    // each in range, and none without values.
    struct {
        std::vector<Float3> normals;
        std::vector<std::array<int32_t, 3>> normalTriangles;
        std::vector<Float2> uvs;
        std::vector<std::array<int32_t, 3>> uvTriangles;
    } const badAttributes[] = {
        {{{0, 0, 1}}, {{0, 0, 1}}, {}, {}},             // a normal index past the end
        {{{0, 0, 1}}, {{0, 0, 0}, {0, 0, 0}}, {}, {}},  // two index triangles for one
        {{}, {{0, 0, 0}}, {}, {}},                      // indices without normals
        {{}, {}, {{0, 0}, {1, 0}}, {{0, 1, 2}}},        // a texture index past the end
        {{}, {}, {{0, 0}}, {{0, -1, 0}}},               // a negative texture index
    };
    for (const auto& bad : badAttributes) {
        HostMeshData mesh = outOfRange;
        mesh.triangles = {{0, 1, 2}};
        mesh.normals = bad.normals;
        mesh.normalTriangles = bad.normalTriangles;
        mesh.uvs = bad.uvs;
        mesh.uvTriangles = bad.uvTriangles;
        EXPECT_FALSE(scene.AddMesh(mesh));
    }
    std::string error;
    EXPECT_FALSE(scene.Finish(error));
    EXPECT_NE(error.find("no meshes"), std::string::npos);

    HostMeshData triangle = outOfRange;
    triangle.triangles = {{0, 1, 2}};
    ASSERT_TRUE(scene.AddMesh(triangle));
    // One normal and one pair of texture coordinates for all three corners.
    HostMeshData shared = triangle;
    shared.normals = {{0, 0, 1}};
    shared.normalTriangles = {{0, 0, 0}};
    shared.uvs = {{0.5f, 0.5f}};
    shared.uvTriangles = {{0, 0, 0}};
    ASSERT_TRUE(scene.AddMesh(shared));
    ASSERT_TRUE(scene.Finish(error)) << error;
    const KivMesh& prepared = *scene.Scene()->meshes.back();
    ASSERT_EQ(prepared.vertexCount, 3);
    for (int v = 0; v < 3; ++v) {
        EXPECT_NEAR(prepared.normals[v][2], 1.0f, 1e-6f);
        EXPECT_EQ(prepared.uvs[v][0], 0.5f);
    }
    EXPECT_GT(scene.LightCount(), 0u);
    EXPECT_GT(scene.MaterialCount(), 0) << "preparation gives a default material";
}

}  // namespace
