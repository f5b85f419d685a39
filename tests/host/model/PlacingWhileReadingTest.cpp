// A model of many meshes crosses from the reading process laid out by its node tree, one mesh
// for each material under one root, where that gives the program what its own placing would;
// a model with bones, a face the program's repairs would drop and count, a position that is
// not a number, a mesh that no node holds or a few meshes only crosses as the file has it.
// The meshes and nodes that cross are counted; the parts, triangles and warnings that the
// program reports of the same files are those of its own placing.

#include "host/model/PlacingWhileReading.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/ModelImport.h"
#include "tests/host/model/CrossedScene.h"
#include "tests/host/model/GridOfParts.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr int kMaterials = 7;

using Fault = std::function<void(aiScene&)>;

// parts one-triangle meshes of kMaterials materials on the grid, with the fault put in before
// it is written.
std::string WriteParts(const fs::path& folder, const std::string& stem, int parts,
                       const Fault& fault) {
    return host_tests::WriteDump((folder / (stem + ".assbin")).string(), [&](aiScene& scene) {
        scene.mNumMaterials = kMaterials;
        scene.mMaterials = new aiMaterial*[kMaterials];
        for (int m = 0; m < kMaterials; ++m) {
            scene.mMaterials[m] = new aiMaterial;
            const aiColor3D colour(0.1f * float(m), 0.5f, 0.7f);
            scene.mMaterials[m]->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
        }
        scene.mNumMeshes = static_cast<unsigned>(parts);
        scene.mMeshes = new aiMesh*[parts];
        scene.mRootNode = new aiNode("root");
        for (int p = 0; p < parts; ++p) {
            aiMesh* mesh = host_tests::GridTriangle(static_cast<unsigned>(p % kMaterials));
            mesh->mName = "part" + std::to_string(p);
            scene.mMeshes[p] = mesh;
            aiNode* node =
                host_tests::GridCellNode("node" + std::to_string(p), p, static_cast<unsigned>(p));
            scene.mRootNode->addChildren(1, &node);
        }
        if (fault) fault(scene);
    });
}

void GiveABone(aiScene& scene) {
    aiMesh& mesh = *scene.mMeshes[5];
    mesh.mNumBones = 1;
    mesh.mBones = new aiBone* [1] { new aiBone };
    mesh.mBones[0]->mName = "node5";
    mesh.mBones[0]->mNumWeights = 1;
    mesh.mBones[0]->mWeights = new aiVertexWeight[1]{{0, 1.0f}};
}

// A second triangle naming a vertex the mesh does not have.
void NameAVertexPastTheMesh(aiScene& scene) {
    aiMesh& mesh = *scene.mMeshes[5];
    auto* faces = new aiFace[2];
    faces[0].mNumIndices = 3;
    faces[0].mIndices = new unsigned[3]{0, 1, 2};
    faces[1].mNumIndices = 3;
    faces[1].mIndices = new unsigned[3]{0, 1, 7};
    delete[] mesh.mFaces;
    mesh.mFaces = faces;
    mesh.mNumFaces = 2;
}

void PutANaN(aiScene& scene) {
    scene.mMeshes[5]->mVertices[2].y = NAN;
}

// The last node lets go of its mesh.
void LeaveAMeshUnheld(aiScene& scene) {
    aiNode& last = *scene.mRootNode->mChildren[scene.mRootNode->mNumChildren - 1];
    last.mNumMeshes = 0;
}

TEST(PlacingWhileReading, ManyMeshesCrossAsOneForEachMaterialUnlessTheProgramWouldMendThem) {
    const fs::path folder =
        fs::temp_directory_path() / ("marvane-placing-" + std::to_string(getpid()));
    fs::create_directories(folder);
    struct Case {
        const char* name;
        int parts;
        Fault fault;
        unsigned meshesCrossing;
    };
    const int many = 3000;
    const int few = int(kMeshesPlacedWhileReading);
    const Case cases[] = {
        {"many", many, {}, kMaterials},
        {"few", few, {}, unsigned(few)},
        {"bone", many, GiveABone, unsigned(many)},
        {"pastvertex", many, NameAVertexPastTheMesh, unsigned(many)},
        {"nan", many, PutANaN, unsigned(many)},
        {"unheld", many, LeaveAMeshUnheld, unsigned(many)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteParts(folder, c.name, c.parts, c.fault);
        ASSERT_FALSE(path.empty());
        const host_tests::CrossedScene crossed = host_tests::CrossFrom(path);
        EXPECT_EQ(crossed.meshes, c.meshesCrossing);
        EXPECT_EQ(crossed.layout.placed, c.meshesCrossing == kMaterials);
        EXPECT_EQ(crossed.rootChildren, crossed.layout.placed ? 0u : unsigned(c.parts));
    }
    fs::remove_all(folder);
}

// What the program says of a model of many parts, laid out while read or not: every part and
// triangle counted, and the fault the program mends counted once.
TEST(PlacingWhileReading, TheProgramCountsThePartsAndFaultsOfAModelLaidOutWhileRead) {
    const fs::path folder =
        fs::temp_directory_path() / ("marvane-placing-import-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const ScopedHostMemoryHooks hooks;
    struct Case {
        const char* name;
        Fault fault;
        long long triangles;
        const char* warning;  // empty: none
    };
    const int parts = 3000;
    const Case cases[] = {
        {"sound", {}, parts, ""},
        {"pastvertex", NameAVertexPastTheMesh, parts,
         "1 face names a vertex that its mesh does not have; left out"},
        {"nan", PutANaN, parts - 1,
         "1 face touches a position that is not a finite number; left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteParts(folder, c.name, parts, c.fault);
        ASSERT_FALSE(path.empty());
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(path, scene, textures, summary, error)) << error;
        EXPECT_EQ(summary.triangles, c.triangles);
        EXPECT_EQ(scene.MeshCount(), kMaterials);
        const std::vector<std::string> expected =
            *c.warning != '\0' ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
        EXPECT_EQ(summary.warnings, expected);
        const int rows = (parts + host_tests::kGridSide - 1) / host_tests::kGridSide;
        EXPECT_FLOAT_EQ(summary.box.xMax,
                        float(host_tests::kGridSide - 1) + host_tests::kGridTriangleSide);
        EXPECT_FLOAT_EQ(summary.box.yMax, float(rows - 1) + host_tests::kGridTriangleSide);
    }
    fs::remove_all(folder);
}

}  // namespace
