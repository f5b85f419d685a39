// Meshes laid out in world coordinates by the host's walk of the node tree, against the
// importer's own step that does the same (the oracle): the sample models whose trees
// mirror, instance a mesh, nest transforms, skin or come close to the identity, and a scene
// made here with a mesh held twice, a mirrored node, a mesh no node holds and two vertex
// layouts. A chain of 20,000 nodes, each holding a mesh of its own material, is placed with
// each node's world transform computed once, counted rather than timed (bench/ times it).

#include "host/model/ModelMeshPlacing.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/model/LargeStackThread.h"
#include "host/model/ModelSceneRepair.h"
#include "host/model/ModelSkinning.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr std::size_t kReadingStack = std::size_t(1) << 30;
constexpr unsigned kCheckSteps = aiProcess_ValidateDataStructure;
constexpr unsigned kLaterSteps = aiProcess_Triangulate | aiProcess_FindDegenerates |
                                 aiProcess_SortByPType | aiProcess_FindInvalidData;

// What the host draws of a mesh after the import steps.
struct DrawnMesh {
    std::string name;
    unsigned material = 0;
    std::vector<aiVector3D> positions, normals, uvs;
    std::vector<std::vector<unsigned>> faces;
};

enum class Placer { ImportersStep, HostsWalk };

std::vector<DrawnMesh> Drawn(const aiScene& model) {
    std::vector<DrawnMesh> drawn;
    for (unsigned m = 0; m < model.mNumMeshes; ++m) {
        const aiMesh& mesh = *model.mMeshes[m];
        DrawnMesh out{mesh.mName.C_Str(), mesh.mMaterialIndex, {}, {}, {}, {}};
        out.positions.assign(mesh.mVertices, mesh.mVertices + mesh.mNumVertices);
        if (mesh.mNormals != nullptr)
            out.normals.assign(mesh.mNormals, mesh.mNormals + mesh.mNumVertices);
        if (mesh.mTextureCoords[0] != nullptr)
            out.uvs.assign(mesh.mTextureCoords[0], mesh.mTextureCoords[0] + mesh.mNumVertices);
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            out.faces.emplace_back(mesh.mFaces[f].mIndices,
                                   mesh.mFaces[f].mIndices + mesh.mFaces[f].mNumIndices);
        drawn.push_back(std::move(out));
    }
    return drawn;
}

// The model read and mended as the host reads it, then its meshes placed by one of the two.
std::vector<DrawnMesh> ReadPlaced(const std::string& path, Placer placer) {
    std::vector<DrawnMesh> drawn;
    RunOnLargeStack(kReadingStack, [&] {
        Assimp::Importer importer;
        const aiScene* model = importer.ReadFile(path, 0);
        if (model == nullptr) return;
        aiScene& read = *const_cast<aiScene*>(model);
        RepairSceneGraph(read);
        PoseSkinnedMeshes(read);
        DropFacesTouchingBadPositions(read);
        DropEmptyMeshes(read);
        if (placer == Placer::ImportersStep) {
            model = importer.ApplyPostProcessing(kCheckSteps | kLaterSteps |
                                                 aiProcess_PreTransformVertices);
        } else {
            model = importer.ApplyPostProcessing(kCheckSteps);
            if (model == nullptr || PlaceMeshesByNodeTree(read).uses == 0) return;
            model = importer.ApplyPostProcessing(kLaterSteps);
        }
        if (model != nullptr) drawn = Drawn(*model);
    });
    return drawn;
}

void ExpectNear(const std::vector<aiVector3D>& host, const std::vector<aiVector3D>& importer,
                const std::string& what) {
    ASSERT_EQ(host.size(), importer.size()) << what;
    for (std::size_t v = 0; v < host.size(); ++v) {
        const float reach = 1e-5f * std::max(1.0f, importer[v].Length());
        ASSERT_LE((host[v] - importer[v]).Length(), reach)
            << what << " " << v << ": (" << host[v].x << ", " << host[v].y << ", " << host[v].z
            << ") for (" << importer[v].x << ", " << importer[v].y << ", " << importer[v].z << ")";
    }
}

void ExpectPlacedAlike(const std::string& path) {
    SCOPED_TRACE(path);
    const std::vector<DrawnMesh> importer = ReadPlaced(path, Placer::ImportersStep);
    const std::vector<DrawnMesh> host = ReadPlaced(path, Placer::HostsWalk);
    ASSERT_FALSE(importer.empty());
    ASSERT_EQ(host.size(), importer.size());
    for (std::size_t m = 0; m < host.size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        EXPECT_EQ(host[m].name, importer[m].name);
        EXPECT_EQ(host[m].material, importer[m].material);
        EXPECT_EQ(host[m].faces, importer[m].faces);
        ExpectNear(host[m].positions, importer[m].positions, "position");
        ExpectNear(host[m].normals, importer[m].normals, "normal");
        ExpectNear(host[m].uvs, importer[m].uvs, "texture coordinate");
    }
}

// A folder of its own, removed with the object.
class ScratchFolder {
  public:
    ScratchFolder()
        : mPath(fs::temp_directory_path() / ("marvane-placing-" + std::to_string(getpid()))) {
        fs::create_directories(mPath);
    }
    ~ScratchFolder() { fs::remove_all(mPath); }
    fs::path operator/(const std::string& name) const { return mPath / name; }

  private:
    fs::path mPath;
};

aiMesh* Triangle(const std::string& name, unsigned material, bool normals) {
    auto* mesh = new aiMesh;
    mesh->mName = name;
    mesh->mMaterialIndex = material;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    if (normals) mesh->mNormals = new aiVector3D[3]{{0, 0, 1}, {0, 0, 1}, {0.6f, 0, 0.8f}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    return mesh;
}

aiNode* Holder(const std::string& name, std::vector<unsigned> meshes, aiMatrix4x4 transform) {
    auto* node = new aiNode(name);
    node->mTransformation = transform;
    if (meshes.empty()) return node;
    node->mNumMeshes = static_cast<unsigned>(meshes.size());
    node->mMeshes = new unsigned[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), node->mMeshes);
    return node;
}

// Mesh 0 (normals, material 1) held by a mirrored node and by one turned and scaled below
// a moved parent; mesh 1 (no normals, material 1) and mesh 2 (normals, material 0) by the
// root. (A mesh that no node holds is left out of it: the importer's own step loses an
// array of it.)
std::string WriteSceneOfUses(const ScratchFolder& folder) {
    const std::string path = (folder / "uses.assbin").string();
    aiScene scene;
    scene.mNumMaterials = 2;
    scene.mMaterials = new aiMaterial* [2] { new aiMaterial, new aiMaterial };
    scene.mNumMeshes = 3;
    scene.mMeshes = new aiMesh* [3] {
        Triangle("held twice", 1, true), Triangle("plain", 1, false),
            Triangle("first material", 0, true)
    };
    aiMatrix4x4 mirror, moved, turned, scaled;
    aiMatrix4x4::Scaling({-1.0f, 1.0f, 1.0f}, mirror);
    aiMatrix4x4::Translation({3.0f, -1.0f, 0.5f}, moved);
    aiMatrix4x4::RotationZ(0.7f, turned);
    aiMatrix4x4::Scaling({2.0f, 0.5f, 3.0f}, scaled);
    scene.mRootNode = Holder("root", {1, 2}, aiMatrix4x4());
    aiNode* children[] = {Holder("mirrored", {0}, mirror), Holder("moved", {}, moved)};
    scene.mRootNode->addChildren(2, children);
    aiNode* below = Holder("turned", {0}, turned * scaled);
    children[1]->addChildren(1, &below);
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, "assbin", path) != AI_SUCCESS) return {};
    return path;
}

TEST(ModelMeshPlacing, PlacesMeshesAsTheImportersOwnStepDid) {
    const fs::path samples = "/usr/share/assimp/models";
    for (const char* model : {
             "FBX/cubes_with_mirroring_and_pivot.fbx",
             "FBX/close_to_identity_transforms.fbx",
             "FBX/spider.fbx",
             "Collada/teapot_instancenodes.DAE",
             "Collada/duck.dae",
             "3DS/fels.3ds",
             "3DS/test1.3ds",
             "X/anim_test.x",
             "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
             "glTF2/simple_skin/simple_skin.gltf",
             "LWO/LWO2/UglyVertexColors.lwo",
             "Collada/cube_tristrips.dae",
         })
        ExpectPlacedAlike((samples / model).string());
    const ScratchFolder folder;
    const std::string uses = WriteSceneOfUses(folder);
    ASSERT_FALSE(uses.empty());
    ExpectPlacedAlike(uses);
}

// A chain of nodes, each a unit above its parent and holding a mesh of a material of its
// own, listed from the tip so that the joined meshes come in the reverse of the walk.
class MeshChain {
  public:
    explicit MeshChain(unsigned links) {
        RunOnLargeStack(kReadingStack, [&] { Build(links); });
    }
    ~MeshChain() {
        RunOnLargeStack(kReadingStack, [&] { mModel.reset(); });
    }
    aiScene& Model() { return *mModel; }

  private:
    void Build(unsigned links) {
        mModel = std::make_unique<aiScene>();
        mModel->mNumMeshes = links;
        mModel->mMeshes = new aiMesh*[links];
        mModel->mNumMaterials = links;
        mModel->mMaterials = new aiMaterial*[links];
        mModel->mRootNode = new aiNode("root");
        aiNode* parent = mModel->mRootNode;
        aiMatrix4x4 up;
        aiMatrix4x4::Translation({0.0f, 1.0f, 0.0f}, up);
        for (unsigned l = 0; l < links; ++l) {
            mModel->mMaterials[l] = new aiMaterial;
            mModel->mMeshes[l] = Triangle("link" + std::to_string(l), links - 1 - l, false);
            aiNode* node = Holder("link" + std::to_string(l), {l}, up);
            parent->addChildren(1, &node);
            parent = node;
        }
    }

    std::unique_ptr<aiScene> mModel;
};

TEST(ModelMeshPlacing, ComputesEachWorldTransformOnceAlongADeepChain) {
    constexpr unsigned kLinks = 20000;
    MeshChain chain(kLinks);
    MeshPlacing placing;
    RunOnLargeStack(kReadingStack, [&] { placing = PlaceMeshesByNodeTree(chain.Model()); });
    EXPECT_EQ(placing.uses, kLinks);
    EXPECT_EQ(placing.worldTransforms, kLinks + 1);
    const aiScene& model = chain.Model();
    ASSERT_EQ(model.mNumMeshes, kLinks);
    ASSERT_EQ(model.mRootNode->mNumChildren, 0u);
    ASSERT_EQ(model.mRootNode->mNumMeshes, kLinks);
    for (unsigned m = 0; m < kLinks; ++m) {
        // Material m is that of link kLinks - 1 - m, which stands kLinks - m units up.
        const aiMesh& mesh = *model.mMeshes[m];
        ASSERT_EQ(mesh.mMaterialIndex, m);
        ASSERT_EQ(std::string(mesh.mName.C_Str()), "link" + std::to_string(kLinks - 1 - m));
        ASSERT_EQ(mesh.mVertices[2].y, float(kLinks - m) + 2.0f) << m;
        ASSERT_EQ(model.mRootNode->mMeshes[m], m);
    }
}

// The importer's own step takes a transform within a hundredth of the identity for the
// identity: a part that its node moves by 4 mm in a model in metres stayed where it was.
TEST(ModelMeshPlacing, PlacesAMeshWhereANodeCloseToTheIdentityPutsIt) {
    aiScene model;
    model.mNumMeshes = 1;
    model.mMeshes = new aiMesh* [1] { Triangle("nudged", 0, true) };
    aiMatrix4x4 nudged, grown;
    aiMatrix4x4::Translation({0.004f, 0.0f, -0.003f}, nudged);
    aiMatrix4x4::Scaling({1.0f, 1.005f, 1.0f}, grown);
    model.mRootNode = Holder("root", {0}, nudged * grown);
    ASSERT_EQ(PlaceMeshesByNodeTree(model).uses, 1u);
    const aiMesh& mesh = *model.mMeshes[0];
    EXPECT_FLOAT_EQ(mesh.mVertices[1].x, 1.004f);
    EXPECT_FLOAT_EQ(mesh.mVertices[2].y, 2.01f);
    EXPECT_FLOAT_EQ(mesh.mVertices[2].z, -0.003f);
    // (0.6, 0, 0.8) through the inverse transpose, which leaves it as it is.
    EXPECT_FLOAT_EQ(mesh.mNormals[2].x, 0.6f);
    EXPECT_FLOAT_EQ(mesh.mNormals[2].z, 0.8f);
}

TEST(ModelMeshPlacing, DropsAMeshThatNoNodeHolds) {
    aiScene model;
    model.mNumMeshes = 2;
    model.mMeshes =
        new aiMesh* [2] { Triangle("held", 0, false), Triangle("held by none", 0, false) };
    model.mRootNode = Holder("root", {0}, aiMatrix4x4());
    EXPECT_EQ(PlaceMeshesByNodeTree(model).uses, 1u);
    ASSERT_EQ(model.mNumMeshes, 1u);
    EXPECT_EQ(std::string(model.mMeshes[0]->mName.C_Str()), "held");
    EXPECT_EQ(model.mMeshes[0]->mNumVertices, 3u);
}

TEST(ModelMeshPlacing, LeavesAModelWhoseNodesHoldNoMesh) {
    aiScene model;
    model.mNumMeshes = 1;
    model.mMeshes = new aiMesh* [1] { Triangle("held by none", 0, false) };
    model.mRootNode = Holder("root", {}, aiMatrix4x4());
    EXPECT_EQ(PlaceMeshesByNodeTree(model).uses, 0u);
    ASSERT_EQ(model.mNumMeshes, 1u);
    EXPECT_EQ(std::string(model.mMeshes[0]->mName.C_Str()), "held by none");
}

}  // namespace
