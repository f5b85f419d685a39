// Skinned meshes as a user's odd files bring them: a chain of 20,000 bones is posed with each
// node's world transform computed once, counted rather than timed (its time is measured in
// bench/), and weights up to the largest float blend without overflow, so that a model with
// weights of 3e38 is drawn rather than refused for positions that are not numbers.

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "host/HostImage.h"
#include "host/model/LargeStackThread.h"
#include "host/model/ModelNodeTree.h"
#include "host/model/ModelSkinning.h"
#include "tests/host/RunRenderer.h"
#include "tests/platform/LookPNG.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

// As large as the import's reading stack.
constexpr std::size_t kReadingStack = std::size_t(1) << 30;

// The order in which a mesh lists its bones.
enum class BoneOrder { FromTheRoot, FromTheTip };

// A chain of bones, each a thousandth of a unit above its parent, and a mesh of one vertex
// per bone, wholly held by it. Built and freed on a large stack, as the import does: the
// importer's node tree frees itself by recursion.
class BoneChain {
  public:
    static constexpr float kRise = 0.001f;

    BoneChain(unsigned bones, BoneOrder order) {
        RunOnLargeStack(kReadingStack, [&] { Build(bones, order); });
    }
    ~BoneChain() {
        RunOnLargeStack(kReadingStack, [&] { mModel.reset(); });
    }
    aiScene& Model() { return *mModel; }
    const aiMesh& Mesh() const { return *mModel->mMeshes[0]; }

  private:
    void Build(unsigned bones, BoneOrder order) {
        mModel = std::make_unique<aiScene>();
        mModel->mRootNode = new aiNode("root");
        mModel->mRootNode->mNumMeshes = 1;
        mModel->mRootNode->mMeshes = new unsigned[1]{0};
        auto* mesh = new aiMesh;
        mesh->mNumVertices = bones;
        mesh->mVertices = new aiVector3D[bones];
        mesh->mNumBones = bones;
        mesh->mBones = new aiBone*[bones];
        aiNode* parent = mModel->mRootNode;
        for (unsigned b = 0; b < bones; ++b) {
            auto* node = new aiNode("bone" + std::to_string(b));
            aiMatrix4x4::Translation({0.0f, kRise, 0.0f}, node->mTransformation);
            parent->addChildren(1, &node);
            parent = node;
            aiBone*& bone = mesh->mBones[order == BoneOrder::FromTheRoot ? b : bones - 1 - b];
            bone = new aiBone;
            bone->mName = node->mName;
            bone->mNumWeights = 1;
            bone->mWeights = new aiVertexWeight[1]{{b, 1.0f}};
        }
        mModel->mNumMeshes = 1;
        mModel->mMeshes = new aiMesh* [1] { mesh };
    }

    std::unique_ptr<aiScene> mModel;
};

// Each vertex goes where its bone's chain puts it: as many rises up as the bone is deep. The
// root's world transform and each bone's are computed once, whichever end of the chain the
// mesh lists first: a walk to the root for each bone, or a tree that forgot the transforms it
// had computed, would compute n (n + 1) / 2 for a chain of n.
TEST(ModelSkinning, ALongChainOfBonesIsPosedWithEachTransformComputedOnce) {
    constexpr unsigned kBones = 20000;
    for (const BoneOrder order : {BoneOrder::FromTheRoot, BoneOrder::FromTheTip}) {
        const char* what = order == BoneOrder::FromTheRoot ? "from the root" : "from the tip";
        BoneChain chain(kBones, order);
        std::size_t computed = 0;
        RunOnLargeStack(kReadingStack, [&] {
            ModelNodeTree tree(chain.Model());
            PoseSkinnedMeshes(chain.Model(), tree);
            computed = tree.TransformsComputed();
        });
        EXPECT_EQ(computed, kBones + 1) << what;
        for (unsigned b = 0; b < kBones; b += 997) {
            const aiVector3D& v = chain.Mesh().mVertices[b];
            EXPECT_NEAR(v.y, BoneChain::kRise * float(b + 1), 1e-5f * float(b + 1))
                << what << ", bone " << b;
            EXPECT_EQ(v.x, 0.0f);
            EXPECT_EQ(v.z, 0.0f);
        }
    }
}

// Two bones that carry a quad's corners one up and one to the side, with weights that sum
// past the largest float, and one corner held by a largest weight and a tiny one: each
// corner lands where the weights' shares put it (halfway, or on the heavy bone), finite.
TEST(ModelSkinning, WeightsUpToTheLargestFloatBlendWithoutOverflow) {
    aiScene scene;
    scene.mRootNode = new aiNode("root");
    aiNode* children[] = {new aiNode("up"), new aiNode("side")};
    aiMatrix4x4::Translation({0, 2, 0}, children[0]->mTransformation);
    aiMatrix4x4::Translation({4, 0, 0}, children[1]->mTransformation);
    scene.mRootNode->addChildren(2, children);
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned[1]{0};
    auto* mesh = new aiMesh;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    constexpr float kHeavy = 3e38f;
    mesh->mNumBones = 2;
    mesh->mBones = new aiBone* [2] { new aiBone, new aiBone };
    mesh->mBones[0]->mName = "up";
    mesh->mBones[0]->mNumWeights = 3;
    mesh->mBones[0]->mWeights = new aiVertexWeight[3]{{0, kHeavy}, {1, kHeavy}, {2, 1e-30f}};
    mesh->mBones[1]->mName = "side";
    mesh->mBones[1]->mNumWeights = 3;
    mesh->mBones[1]->mWeights =
        new aiVertexWeight[3]{{0, kHeavy}, {1, std::numeric_limits<float>::max()}, {2, kHeavy}};
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh* [1] { mesh };

    PoseSkinnedMeshes(scene);
    const float maxShare = kHeavy / std::numeric_limits<float>::max();
    const float sideShare = 1.0f / (1.0f + maxShare);
    const aiVector3D expected[3] = {
        {3, 1, 0},  // halfway between (1, 2, 0) and (5, 0, 0)
        {4 * sideShare, 1 + 2 * (1 - sideShare), 0},
        {4, 0, 1},  // 1e-30 beside 3e38 moves nothing a float can show
    };
    for (int v = 0; v < 3; ++v)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(mesh->mVertices[v][a], expected[v][a], 1e-5f)
                << "corner " << v << " axis " << a;
}

// A quad bound to two bones at the origin, each of its corners with a weight of 3e38 on
// each: drawn as the quad, with no word of positions that are not numbers.
TEST(ModelSkinning, AModelWithWeightsOfThreeTimesTenToThe38IsDrawn) {
    const ScopedTempFolder folder;
    const std::string identity =
        "FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
        "0.0,0.0,0.0,1.0;; }\n";
    const std::string weights = "4;\n0,1,2,3;\n3e38,3e38,3e38,3e38;\n" + identity.substr(22);
    std::string x = "xof 0303txt 0032\nFrame Root {\n" + identity + "Frame Left {\n" + identity +
                    "}\nFrame Right {\n" + identity + "}\n" +
                    "Mesh Quad {\n4;\n-1.0;-1.0;0.0;,\n1.0;-1.0;0.0;,\n1.0;1.0;0.0;,\n"
                    "-1.0;1.0;0.0;;\n2;\n3;0,1,2;,\n3;0,2,3;;\n"
                    "XSkinMeshHeader { 2; 2; 2; }\n"
                    "SkinWeights {\n\"Left\";\n" +
                    weights + "SkinWeights {\n\"Right\";\n" + weights + "}\n}\n";
    const std::string model = folder.File("heavy.x");
    std::ofstream(model, std::ios::binary) << x;
    const std::string picture = folder.File("heavy.png");
    std::string err;
    ASSERT_EQ(host_tests::RunRenderer({model, "--mode", "Solid", "--no-floor", "--transparent",
                                       "--passes", "1", "--size", "40x30", "-o", picture},
                                      err),
              0)
        << err;
    EXPECT_EQ(err.find("not a finite number"), std::string::npos) << err;
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadImageFile(picture, image, error)) << error;
    kivtest::KeepLookPNG("heavy-weights.png", image.pixels.data(), image.width, image.height);
    int covered = 0;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        covered += image.pixels[i] >= 128;
    EXPECT_GT(covered, image.width * image.height / 4) << "the quad fills the frame";
}

}  // namespace
