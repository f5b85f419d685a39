// A model of many parts, each a mesh under a node of its own with a material of its own in
// one of seven colours, read into the host scene: beyond a thousand parts the engine is
// handed one material record and one mesh for each colour, below it a record and a mesh for
// each part; every part is counted and lies where its node puts it. Materials named after
// their parts share as unnamed ones do, but for the names that the engine looks for. The
// records are counted (the time is bench/ModelManyPartsBench.cpp's).

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/ModelImport.h"
#include "tests/host/model/GridOfParts.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr int kColours = 7;

// Names the engine looks for, given to the materials of the first parts when they are named.
const char* const kNamesOfMeaning[] = {"sphere", "Ground Plane Material"};

// parts one-triangle meshes on the grid; when named, each material is named after its part
// but for those of kNamesOfMeaning.
std::string WriteParts(const fs::path& folder, int parts, bool named) {
    const std::string path =
        (folder / ("parts" + std::to_string(parts) + (named ? "named" : "") + ".assbin")).string();
    return host_tests::WriteDump(path, [&](aiScene& scene) {
        scene.mNumMaterials = static_cast<unsigned>(parts);
        scene.mMaterials = new aiMaterial*[parts];
        scene.mNumMeshes = static_cast<unsigned>(parts);
        scene.mMeshes = new aiMesh*[parts];
        scene.mRootNode = new aiNode("root");
        for (int p = 0; p < parts; ++p) {
            auto* material = new aiMaterial;
            const aiColor3D colour(0.1f * float(p % kColours), 0.5f, 0.7f);
            material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
            if (named) {
                const aiString name(p < int(std::size(kNamesOfMeaning))
                                        ? std::string(kNamesOfMeaning[p])
                                        : "material_" + std::to_string(p));
                material->AddProperty(&name, AI_MATKEY_NAME);
            }
            scene.mMaterials[p] = material;
            scene.mMeshes[p] = host_tests::GridTriangle(static_cast<unsigned>(p));
            aiNode* node =
                host_tests::GridCellNode("part" + std::to_string(p), p, static_cast<unsigned>(p));
            scene.mRootNode->addChildren(1, &node);
        }
    });
}

TEST(ModelManyParts, HandsTheEngineARecordForEachColourOfAModelOfManyParts) {
    const fs::path folder =
        fs::temp_directory_path() / ("marvane-parts-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const ScopedHostMemoryHooks hooks;
    struct Case {
        int parts;
        bool named;
        int records;  // materials and meshes handed to the engine
    };
    constexpr int kKeptByName = int(std::size(kNamesOfMeaning));
    for (const Case c : {Case{500, false, 500}, Case{3000, false, kColours}, Case{500, true, 500},
                         Case{3000, true, kColours + kKeptByName}}) {
        SCOPED_TRACE(std::to_string(c.parts) + (c.named ? " named" : ""));
        const std::string path = WriteParts(folder, c.parts, c.named);
        ASSERT_FALSE(path.empty());
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(path, scene, textures, summary, error)) << error;
        EXPECT_EQ(summary.meshes, c.parts);
        EXPECT_EQ(summary.triangles, c.parts);
        EXPECT_EQ(scene.MaterialCount(), c.records);
        EXPECT_EQ(scene.MeshCount(), c.records);
        const int rows = (c.parts + host_tests::kGridSide - 1) / host_tests::kGridSide;
        EXPECT_FLOAT_EQ(summary.box.xMin, 0.0f);
        EXPECT_FLOAT_EQ(summary.box.xMax,
                        float(host_tests::kGridSide - 1) + host_tests::kGridTriangleSide);
        EXPECT_FLOAT_EQ(summary.box.yMax, float(rows - 1) + host_tests::kGridTriangleSide);
        ASSERT_TRUE(scene.Finish(error)) << error;
        EXPECT_EQ(scene.TriangleCount(), c.parts);
    }
    fs::remove_all(folder);
}

}  // namespace
