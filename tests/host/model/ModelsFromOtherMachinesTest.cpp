// Models made on other machines, as a user gets them from the reference host: texture paths
// written with backslashes, from another machine's root or drive and in another letter case
// are found from the model's folder (and nowhere else), so that the sample Collada globe that
// asks for "\..\LWO\LWO2\MappingModes\EarthCylindric.jpg" is drawn with its map; and a
// skinned model is drawn where its bones put it (the blend checked in closed form on one
// triangle), so that the sample character whose parts hang under nodes that place them apart
// stands whole, its head on its neck.

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"

#include "host/HostImage.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/ModelImport.h"
#include "host/model/ModelSkinning.h"
#include "host/model/TextureFileSearch.h"
#include "tests/host/RunRenderer.h"
#include "tests/platform/LookPNG.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr int kWidth = 120;
constexpr int kHeight = 90;
// Parts of a body modelled to meet lie closer than this share of its height.
constexpr double kSeamGap = 0.001;
// The body's share of the character's vertices: all but a few inside its mouth (apart, 60 %).
constexpr double kLeastBodyShare = 0.99;

fs::path SampleModels() {
    for (const char* folder : {"/usr/share/assimp-testmodels/models", "/usr/share/assimp/models"})
        if (fs::is_directory(folder)) return folder;
    return {};
}

// The program's picture of the model in the mode, without a floor and with the layer's
// transparency; the warnings it printed go to err. Empty (with a failure) when the run fails.
RgbaImage Picture(const ScopedTempFolder& folder, const fs::path& model, const std::string& mode,
                  std::string& err) {
    const std::string name = model.stem().string() + "-" + mode;
    const std::string file = folder.File(name + ".png");
    EXPECT_EQ(host_tests::RunRenderer(
                  {model.string(), "--mode", mode, "--no-floor", "--transparent", "--passes", "6",
                   "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-o", file},
                  err),
              0)
        << name << ": " << err;
    RgbaImage image;
    std::string error;
    if (!ReadImageFile(file, image, error)) ADD_FAILURE() << name << ": " << error;
    kivtest::KeepLookPNG("other-machines-" + name + ".png", image.pixels.data(), image.width,
                         image.height);
    return image;
}

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "texels";
}

// The share of the scene's vertices in the largest piece of its surface: vertices joined by
// the edges of its faces, and vertices of any mesh that lie within gap of one another (single
// linkage over a grid of cells gap wide).
double LargestPieceShare(const KivScene& scene, double gap) {
    std::vector<std::array<double, 3>> points;
    std::vector<std::size_t> parent;
    const auto root = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const KivMesh* mesh : scene.meshes) {
        const std::size_t first = points.size();
        for (int32_t v = 0; v < mesh->vertexCount; ++v) {
            points.push_back({mesh->vertices[v][0], mesh->vertices[v][1], mesh->vertices[v][2]});
            parent.push_back(parent.size());
        }
        for (int32_t f = 0; f < mesh->faceCount; ++f) {
            const KivFace& face = mesh->faces[f];
            for (int32_t k = 1; k < face.cornerCount; ++k)
                parent[root(first + std::size_t(face.vertexIndices[k]))] =
                    root(first + std::size_t(face.vertexIndices[0]));
        }
    }
    using Cell = std::array<long, 3>;
    std::map<Cell, std::vector<std::size_t>> cells;
    const auto cellOf = [&](const std::array<double, 3>& p) {
        return Cell{std::lround(std::floor(p[0] / gap)), std::lround(std::floor(p[1] / gap)),
                    std::lround(std::floor(p[2] / gap))};
    };
    for (std::size_t i = 0; i < points.size(); ++i)
        cells[cellOf(points[i])].push_back(i);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Cell c = cellOf(points[i]);
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                for (long dz = -1; dz <= 1; ++dz) {
                    const auto near = cells.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (near == cells.end()) continue;
                    for (std::size_t j : near->second) {
                        double squared = 0.0;
                        for (int a = 0; a < 3; ++a)
                            squared +=
                                (points[i][a] - points[j][a]) * (points[i][a] - points[j][a]);
                        if (squared <= gap * gap) parent[root(i)] = root(j);
                    }
                }
    }
    std::map<std::size_t, std::size_t> sizes;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        largest = std::max(largest, ++sizes[root(i)]);
    return double(largest) / double(std::max<std::size_t>(points.size(), 1));
}

}  // namespace

// A model folder with textures in it, in a subfolder and in a sibling folder, the names in
// another case than the model writes them. Every written form finds the file its model
// meant, through the model's own folder: a root or drive of the other machine does not lead
// out of it, nothing is expanded, and a folder or a missing file is no texture.
TEST(TextureFileSearch, PathsWrittenOnOtherMachinesAreFoundFromTheModelsFolder) {
    const ScopedTempFolder root;
    const fs::path models = fs::path(root.Path()) / "models";
    Touch(models / "Textures" / "Wood.PNG");
    Touch(models / "Textures" / "wood.png");
    Touch(models / "beside.png");
    Touch(models / "$HOME" / "notes.png");
    Touch(fs::path(root.Path()) / "maps" / "earthCylindric.jpg");
    fs::create_directories(models / "folder.png");
    struct Case {
        const char* written;
        const char* found;  // under the temporary root; empty: none
    } cases[] = {
        {"beside.png", "models/beside.png"},
        {"Textures\\Wood.PNG", "models/Textures/Wood.PNG"},
        {"./Textures/wood.png", "models/Textures/wood.png"},
        // No exact match: the first of the names that match in any case.
        {"textures\\WOOD.png", "models/Textures/Wood.PNG"},
        {"\\..\\MAPS\\EarthCylindric.jpg", "maps/earthCylindric.jpg"},
        {"..\\maps\\earthCylindric.jpg", "maps/earthCylindric.jpg"},
        // Another machine's root, drive or folders: the file name beside the model.
        {"C:\\Users\\someone\\Desktop\\BESIDE.png", "models/beside.png"},
        {"/home/someone/beside.png", "models/beside.png"},
        {"D:beside.png", "models/beside.png"},
        {"~/beside.png", "models/beside.png"},
        {"$HOME/notes.png", "models/$HOME/notes.png"},
        // A root does not reach this machine's files.
        {"/etc/hostname", ""},
        {"\\\\server\\share\\hostname", ""},
        {"folder.png", ""},
        {"Textures", ""},
        {"missing.png", ""},
        {"", ""},
        {"\\", ""},
    };
    for (const Case& c : cases) {
        const fs::path found = FindTextureFile(models, c.written);
        if (*c.found == 0) {
            EXPECT_TRUE(found.empty()) << c.written << " found " << found;
            continue;
        }
        std::error_code code;
        EXPECT_TRUE(fs::equivalent(found, fs::path(root.Path()) / c.found, code))
            << c.written << " found " << found << ", not " << c.found;
        EXPECT_EQ(found.filename(), fs::path(c.found).filename()) << c.written;
    }
}

// The sample globes' map is named with backslashes, from a root and in another case: found,
// it colours them in OpenGL as in the ray tracer (a white globe without it), and no warning
// calls it missing.
TEST(ModelsFromOtherMachines, ABackslashPathInAnotherCaseTexturesTheModel) {
    const fs::path model = SampleModels() / "Collada" / "earthCylindrical.DAE";
    ASSERT_TRUE(fs::is_regular_file(model)) << "the sample models are not installed";
    const ScopedTempFolder folder;
    struct Share {
        int drawn = 0;
        double ocean = 0.0;  // of the drawn pixels, where blue leads red clearly
        double mean[3] = {0.0, 0.0, 0.0};
    };
    const auto measure = [](const RgbaImage& image) {
        Share share;
        int ocean = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                if (p[3] < 250) continue;
                ++share.drawn;
                ocean += p[2] > p[0] + 30;
                for (int c = 0; c < 3; ++c)
                    share.mean[c] += p[c];
            }
        share.ocean = double(ocean) / std::max(share.drawn, 1);
        for (double& m : share.mean)
            m /= std::max(share.drawn, 1);
        return share;
    };
    std::string solidErr, tracedErr;
    const Share solid = measure(Picture(folder, model, "Solid", solidErr));
    const Share traced = measure(Picture(folder, model, "Ray Traced", tracedErr));
    EXPECT_EQ(solidErr.find("missing"), std::string::npos) << solidErr;
    EXPECT_EQ(tracedErr.find("missing"), std::string::npos) << tracedErr;
    ASSERT_GT(solid.drawn, 1000);
    ASSERT_GT(traced.drawn, 1000);
    EXPECT_GT(solid.ocean, 0.25) << "the map's oceans in Solid";
    EXPECT_GT(traced.ocean, 0.25) << "the map's oceans in the ray tracer";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(solid.mean[c], traced.mean[c], 25.0) << "channel " << c;
}

// The sample character's torso, head and legs are each bound to one skeleton but held by
// nodes of their own that lay the body down and place the head half a unit away from it.
// Drawn where the bones put them, the character stands, its parts meet (its surface is one
// piece across their seams, but for a few faces inside its mouth), and its silhouette is one piece
// in OpenGL and in the ray tracer.
TEST(ModelsFromOtherMachines, ASkinnedModelIsDrawnWholeWhereItsBonesPutIt) {
    const fs::path model = SampleModels() / "X" / "BCN_Epileptic.X";
    ASSERT_TRUE(fs::is_regular_file(model)) << "the sample models are not installed";
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    ASSERT_TRUE(ImportModel(model.string(), scene, textures, summary, error)) << error;
    const double height = summary.box.yMax - summary.box.yMin;
    EXPECT_GT(height, 2.0 * std::max(summary.box.xMax - summary.box.xMin,
                                     summary.box.zMax - summary.box.zMin))
        << "the character stands up, as its bones hold it";
    EXPECT_GT(LargestPieceShare(*scene.Scene(), kSeamGap * height), kLeastBodyShare);

    const ScopedTempFolder folder;
    for (const char* mode : {"Solid", "Ray Traced"}) {
        std::string err;
        const RgbaImage picture = Picture(folder, model, mode, err);
        ASSERT_EQ(picture.width, kWidth) << mode;
        // Pieces of the silhouette (alpha from half, 8-connected) larger than a few pixels of
        // jitter at thin parts.
        std::vector<int> piece(std::size_t(kWidth) * kHeight, -1);
        int pieces = 0;
        for (int start = 0; start < kWidth * kHeight; ++start) {
            if (piece[start] >= 0 || picture.pixels[std::size_t(start) * 4 + 3] < 128) continue;
            std::vector<int> open = {start};
            piece[start] = start;
            int size = 0;
            while (!open.empty()) {
                const int at = open.back();
                open.pop_back();
                ++size;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = at % kWidth + dx, y = at / kWidth + dy;
                        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                        const int next = y * kWidth + x;
                        if (piece[next] >= 0 || picture.pixels[std::size_t(next) * 4 + 3] < 128)
                            continue;
                        piece[next] = start;
                        open.push_back(next);
                    }
            }
            pieces += size > 4;
        }
        EXPECT_EQ(pieces, 1) << mode;
    }
}

// One triangle held by a node ten units away, its corners bound to two bones: one moved up a
// unit, one stretched twice along x and moved three along z. A corner wholly on the first
// bone moves with it; one with two equal weights that sum to a half lands halfway between
// where each bone puts it, its normal the normalised mean of the two bones' normals (the
// stretched bone's inverse transpose halves x); a corner no bone holds stays where its node
// puts it.
TEST(ModelSkinning, WeightsBlendTheBonesAndNormalsFollowEachBonesInverseTranspose) {
    aiScene scene;
    scene.mRootNode = new aiNode("root");
    aiNode* children[] = {new aiNode("holder"), new aiNode("up"), new aiNode("stretched")};
    aiMatrix4x4::Translation({10, 0, 0}, children[0]->mTransformation);
    aiMatrix4x4::Translation({0, 1, 0}, children[1]->mTransformation);
    aiMatrix4x4 stretch;
    aiMatrix4x4::Scaling({2, 1, 1}, stretch);
    aiMatrix4x4 lift;
    aiMatrix4x4::Translation({0, 0, 3}, lift);
    children[2]->mTransformation = lift * stretch;
    children[0]->mNumMeshes = 1;
    children[0]->mMeshes = new unsigned[1]{0};
    scene.mRootNode->addChildren(3, children);

    aiMesh* mesh = new aiMesh;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float r = 1.0f / std::sqrt(2.0f);
    mesh->mNormals = new aiVector3D[3]{{r, r, 0}, {r, r, 0}, {0, 0, 1}};
    mesh->mNumBones = 2;
    mesh->mBones = new aiBone* [2] { new aiBone, new aiBone };
    mesh->mBones[0]->mName = "up";
    mesh->mBones[0]->mNumWeights = 2;
    mesh->mBones[0]->mWeights = new aiVertexWeight[2]{{0, 1.0f}, {1, 0.25f}};
    mesh->mBones[1]->mName = "stretched";
    mesh->mBones[1]->mNumWeights = 1;
    mesh->mBones[1]->mWeights = new aiVertexWeight[1]{{1, 0.25f}};
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh* [1] { mesh };

    PoseSkinnedMeshes(scene);
    const aiMatrix4x4& holder = children[0]->mTransformation;
    const aiVector3D expected[3] = {{1, 1, 0}, {0, 1.5f, 1.5f}, {10, 0, 1}};
    for (int v = 0; v < 3; ++v) {
        const aiVector3D world = holder * mesh->mVertices[v];
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(world[a], expected[v][a], 1e-5f) << "corner " << v << " axis " << a;
    }
    const aiVector3D blended = aiVector3D(0.75f, 1.0f, 0.0f).Normalize();
    const aiVector3D normals[3] = {{r, r, 0}, blended, {0, 0, 1}};
    for (int v = 0; v < 3; ++v)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(mesh->mNormals[v][a], normals[v][a], 1e-5f)
                << "normal " << v << " axis " << a;
}
