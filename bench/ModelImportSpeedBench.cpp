// The steps of a model's read whose work once grew with the square of the model: the texture
// search of a model that names 300 missing textures beside 100,000 files, and one path that
// walks 200 levels of "X/../" in another letter case; posing a chain of 20,000 and 60,000
// bones; and crease normals for a cone of 100,000 segments, for ten million faces on three
// vertices and for grids of up to 400 x 400 points crowded within the distance at which
// points count as one. Each is one timed run (the sizes are the point, not the spread); each
// should take well under two seconds. The skeletons are built and freed on a large stack, as
// the import does, since the importer's node tree frees itself by recursion.

#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "host/HostTextures.h"
#include "host/model/CreaseNormals.h"
#include "host/model/LargeStackThread.h"
#include "host/model/ModelSkinning.h"
#include "host/model/ModelTextures.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr std::size_t kReadingStack = std::size_t(1) << 30;

// A folder of files, removed with the object.
class FolderOfFiles {
  public:
    FolderOfFiles(int files)
        : mPath(fs::temp_directory_path() / ("marvane-speed-" + std::to_string(getpid()))) {
        fs::create_directories(mPath / "X");
        for (int i = 0; i < files; ++i)
            std::ofstream(mPath / ("file" + std::to_string(i) + ".png"));
        std::ofstream(mPath / "Wanted.png");
    }
    ~FolderOfFiles() { fs::remove_all(mPath); }
    const fs::path& Path() const { return mPath; }

  private:
    fs::path mPath;
};

void MissingTexturesBesideManyFiles(benchmark::State& state) {
    const FolderOfFiles folder(100000);
    const aiScene model;
    for (auto _ : state) {
        HostTextureStore store;
        std::vector<std::string> warnings;
        ModelTextures textures(model, folder.Path() / "model.obj", store, warnings);
        for (int i = 0; i < 300; ++i)
            benchmark::DoNotOptimize(textures.Find("Missing" + std::to_string(i) + ".PNG"));
        std::string deep;
        for (int level = 0; level < 200; ++level)
            deep += "x/../";
        benchmark::DoNotOptimize(textures.Find(deep + "wanted.png"));
        // The wanted file is found (and refused, being empty), the others are missing: a line
        // for each fault.
        textures.AppendWarnings();
        if (warnings.size() != 2 || warnings[0].rfind("300 textures are missing", 0) != 0)
            state.SkipWithError("the search found a missing texture or missed the wanted one");
    }
}

// A chain of bones, each a thousandth of a unit above its parent, and a mesh of one vertex
// per bone, held wholly by it.
struct Skeleton {
    explicit Skeleton(unsigned bones) : model(std::make_unique<aiScene>()) {
        model->mRootNode = new aiNode("root");
        model->mRootNode->mNumMeshes = 1;
        model->mRootNode->mMeshes = new unsigned[1]{0};
        aiNode* parent = model->mRootNode;
        auto* mesh = new aiMesh;
        mesh->mNumVertices = bones;
        mesh->mVertices = new aiVector3D[bones];
        mesh->mNumBones = bones;
        mesh->mBones = new aiBone*[bones];
        for (unsigned b = 0; b < bones; ++b) {
            auto* node = new aiNode("bone" + std::to_string(b));
            aiMatrix4x4::Translation({0.0f, 0.001f, 0.0f}, node->mTransformation);
            parent->addChildren(1, &node);
            parent = node;
            mesh->mBones[b] = new aiBone;
            mesh->mBones[b]->mName = node->mName;
            mesh->mBones[b]->mNumWeights = 1;
            mesh->mBones[b]->mWeights = new aiVertexWeight[1]{{b, 1.0f}};
        }
        model->mNumMeshes = 1;
        model->mMeshes = new aiMesh* [1] { mesh };
    }
    std::unique_ptr<aiScene> model;
};

void PoseAChainOfBones(benchmark::State& state) {
    const auto bones = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Skeleton> skeleton;
        RunOnLargeStack(kReadingStack, [&] { skeleton = std::make_unique<Skeleton>(bones); });
        state.ResumeTiming();
        RunOnLargeStack(kReadingStack, [&] { PoseSkinnedMeshes(*skeleton->model); });
        state.PauseTiming();
        const float top = skeleton->model->mMeshes[0]->mVertices[bones - 1].y;
        if (std::fabs(top - 0.001f * float(bones)) > 1e-3f * float(bones))
            state.SkipWithError("the last bone's vertex is not where the chain puts it");
        RunOnLargeStack(kReadingStack, [&] { skeleton.reset(); });
        state.ResumeTiming();
    }
}

void CreaseNormalsOfACone(benchmark::State& state) {
    const auto segments = static_cast<int32_t>(state.range(0));
    std::vector<Float3> positions = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    std::vector<std::array<int32_t, 3>> triangles;
    for (int32_t i = 0; i < segments; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / segments;
        positions.push_back({float(std::cos(angle)), 0.0f, float(std::sin(angle))});
        const int32_t here = 2 + i, next = 2 + (i + 1) % segments;
        triangles.push_back({0, next, here});
        triangles.push_back({1, here, next});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CreaseNormals(positions, triangles, 60.0f));
}

void CreaseNormalsOfFacesOnThreeVertices(benchmark::State& state) {
    const std::vector<Float3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::array<int32_t, 3>> triangles(std::size_t(state.range(0)));
    for (std::size_t f = 0; f < triangles.size(); ++f)
        triangles[f] =
            f % 2 == 0 ? std::array<int32_t, 3>{0, 1, 2} : std::array<int32_t, 3>{0, 2, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(CreaseNormals(positions, triangles, 60.0f));
}

// A grid of n x n points in the plane z = 0, width wide, two triangles to each square, and one
// triangle reaching from its corner to a vertex 100 units away: the grid's points lie within
// a ten-thousandth of the box's diagonal of one another, or most of them do when the grid is
// wider than that reach (0.01).
void CreaseNormalsOfACrowdedGrid(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const float width = float(state.range(1)) * 1e-3f;
    std::vector<Float3> positions;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            positions.push_back(
                {width * float(x) / float(n - 1), width * float(y) / float(n - 1), 0.0f});
    std::vector<std::array<int32_t, 3>> triangles;
    for (int32_t y = 0; y + 1 < n; ++y)
        for (int32_t x = 0; x + 1 < n; ++x) {
            const int32_t corner = y * n + x;
            triangles.push_back({corner, corner + 1, corner + n + 1});
            triangles.push_back({corner, corner + n + 1, corner + n});
        }
    positions.push_back({0.0f, 0.0f, 100.0f});
    triangles.push_back({0, n - 1, n * n});
    for (auto _ : state) {
        const std::vector<Float3> normals = CreaseNormals(positions, triangles, 60.0f);
        if (normals[3 * (triangles.size() / 2)] != Float3{0.0f, 0.0f, 1.0f})
            state.SkipWithError("a corner inside the flat grid is not upright");
    }
    state.counters["faces"] = double(triangles.size());
}

}  // namespace

BENCHMARK(CreaseNormalsOfACrowdedGrid)
    ->ArgNames({"n", "width/1000"})
    ->Args({50, 10})
    ->Args({100, 10})
    ->Args({200, 10})
    ->Args({400, 10})
    ->Args({400, 7})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MissingTexturesBesideManyFiles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PoseAChainOfBones)->Arg(20000)->Arg(60000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CreaseNormalsOfACone)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CreaseNormalsOfFacesOnThreeVertices)
    ->Arg(10000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
