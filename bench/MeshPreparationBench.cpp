// Mesh preparation with welding, generated normals, tessellation, unification, tangent frames
// and edge lists on a height-field grid of quads with texture coordinates, at 100,000 and
// 1,000,000 quads, beside a model importer's own post-processing of the same grid (joining
// identical vertices, triangulation, smooth normals and tangent space), which is the
// yardstick linked into this benchmark only.
//
// Two forms of the grid: "shared", as an indexed host mesh (one vertex per grid point), and
// "split", each quad with four vertices of its own, so that joining has all the work to do.
// The summary gives, from the same run, the cost of 1,000,000 quads over that of 100,000
// (at most 13 wanted), the peak memory per quad of the large preparation (below 2 KB
// wanted), and preparation against the yardstick (at most 1 wanted), once from the table
// and once from alternating rounds, which see the same machine state. Preparation without
// welding is measured too, to tell the welder's share from the rest.
//
// A real mesh too, in alternating rounds: the bunny of glmark2-data (69,451 triangles, no
// normals, no texture coordinates), prepared as an indexed host mesh against the importer's
// same four steps on the model file as it reads it (at most 1 wanted), and as a soup with one
// vertex per corner against the indexed mesh (at most 2 wanted).

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "bench/BenchMachineLoad.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshPreparation.h"
#include "tests/scene/HeightFieldGrids.h"

namespace {

using HeightFieldGrids::Grid;
using HeightFieldGrids::HostGrid;
using HeightFieldGrids::SideOf;

constexpr const char* kBunnyPath = "/usr/share/glmark2/models/bunny.obj";
constexpr int kSmall = 100'000;
constexpr int kLarge = 1'000'000;

// The same grid as the importer's scene, stored in its own binary format so that every
// iteration can read back an identical, untouched scene.
std::string ImporterBlob(const Grid& grid) {
    aiScene scene;
    scene.mRootNode = new aiNode();
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned int[1]{0};
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial* [1] { new aiMaterial() };
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh* [1] { new aiMesh() };
    aiMesh& mesh = *scene.mMeshes[0];
    mesh.mPrimitiveTypes = aiPrimitiveType_POLYGON;
    mesh.mNumVertices = static_cast<unsigned>(grid.Vertices());
    mesh.mVertices = new aiVector3D[mesh.mNumVertices];
    mesh.mTextureCoords[0] = new aiVector3D[mesh.mNumVertices];
    mesh.mNumUVComponents[0] = 2;
    grid.ForEachVertex([&](int v, int i, int j) {
        float p[3];
        Grid::Position(i, j, p);
        mesh.mVertices[v] = aiVector3D(p[0], p[1], p[2]);
        mesh.mTextureCoords[0][v] =
            aiVector3D(static_cast<float>(i) / grid.side, static_cast<float>(j) / grid.side, 0);
    });
    mesh.mNumFaces = static_cast<unsigned>(grid.Quads());
    mesh.mFaces = new aiFace[mesh.mNumFaces];
    for (int q = 0; q < grid.Quads(); ++q) {
        int corners[4];
        grid.Corners(q, corners);
        mesh.mFaces[q].mNumIndices = 4;
        mesh.mFaces[q].mIndices = new unsigned int[4];
        for (int k = 0; k < 4; ++k)
            mesh.mFaces[q].mIndices[k] = static_cast<unsigned>(corners[k]);
    }
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, "assbin");
    if (blob == nullptr) {
        std::fprintf(stderr, "export failed: %s\n", exporter.GetErrorString());
        std::abort();
    }
    return std::string(static_cast<const char*>(blob->data), blob->size);
}

// Resident memory of the process, and its peak since the last reset, in bytes.
long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field)) * 1024;
    }
    return -1;
}
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::map<std::string, double> gSeconds;
std::map<int, double> gPeakBytesPerQuad;

void PrepareGrid(benchmark::State& state) {
    const Grid grid{SideOf(static_cast<int>(state.range(0))), state.range(1) != 0};
    const unsigned char weld = state.range(2) != 0 ? 1 : 0;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<KivMesh> mesh = HostGrid(grid);
        ResetPeak();
        state.ResumeTiming();
        int err = 0, counter = 0;
        unsigned int triangles = 0;
        KivPrepareMesh(err, mesh.get(), counter, triangles, 1, 1, 1, weld);
        state.PauseTiming();
        peak = std::max(peak, StatusBytes("VmHWM:"));
        if (err != 0 || triangles != 2u * grid.Quads() || mesh->edgeCount == 0) {
            state.SkipWithError("preparation failed");
        }
        mesh.reset();
        state.ResumeTiming();
    }
    const double perQuad = static_cast<double>(peak) / grid.Quads();
    state.counters["peak_bytes_per_quad"] = perQuad;
    if (!grid.split && weld != 0) gPeakBytesPerQuad[grid.Quads()] = perQuad;
    state.SetItemsProcessed(state.iterations() * grid.Quads());
}

void ImporterPostProcessing(benchmark::State& state) {
    const Grid grid{SideOf(static_cast<int>(state.range(0))), state.range(1) != 0};
    const std::string blob = ImporterBlob(grid);
    for (auto _ : state) {
        state.PauseTiming();
        Assimp::Importer importer;
        if (importer.ReadFileFromMemory(blob.data(), blob.size(), 0, "assbin") == nullptr) {
            state.SkipWithError("import failed");
            break;
        }
        state.ResumeTiming();
        const aiScene* scene =
            importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                         aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace);
        state.PauseTiming();
        if (scene == nullptr || scene->mMeshes[0]->mNumFaces != 2u * grid.Quads()) {
            state.SkipWithError("post-processing failed");
        }
        importer.FreeScene();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * grid.Quads());
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int split : {0, 1})
        for (int quads : {kSmall, kLarge})
            b->Args({quads, split});
    b->ArgNames({"quads", "split"})->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Iterations(3);
}
void SizesAndWelding(benchmark::internal::Benchmark* b) {
    for (int weld : {1, 0})
        for (int split : {0, 1})
            for (int quads : {kSmall, kLarge})
                b->Args({quads, split, weld});
    b->ArgNames({"quads", "split", "weld"})->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Iterations(3);
}
BENCHMARK(PrepareGrid)->Apply(SizesAndWelding);
BENCHMARK(ImporterPostProcessing)->Apply(Sizes);

using Clock = std::chrono::steady_clock;

double PrepareOnce(const Grid& grid) {
    std::unique_ptr<KivMesh> mesh = HostGrid(grid);
    int err = 0, counter = 0;
    unsigned int triangles = 0;
    const auto start = Clock::now();
    KivPrepareMesh(err, mesh.get(), counter, triangles, 1, 1, 1, 1);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double PostProcessOnce(const Grid& grid, const std::string& blob) {
    Assimp::Importer importer;
    importer.ReadFileFromMemory(blob.data(), blob.size(), 0, "assbin");
    const auto start = Clock::now();
    importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                 aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (importer.GetScene() == nullptr ||
        importer.GetScene()->mMeshes[0]->mNumFaces != 2u * grid.Quads())
        std::abort();
    return seconds;
}

class TimeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                gSeconds[run.run_name.str()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

double Seconds(const std::string& name, int quads, int split, int weld = -1) {
    const std::string welding = weld < 0 ? "" : "/weld:" + std::to_string(weld);
    const auto it =
        gSeconds.find(name + "/quads:" + std::to_string(quads) + "/split:" + std::to_string(split) +
                      welding + "/iterations:3/real_time");
    return it != gSeconds.end() ? it->second : NAN;
}

}  // namespace

// The positions and triangles of an OBJ file whose faces are triangles ("f a b c", each
// corner possibly "a/t/n"); false when it cannot be read.
struct ObjTriangles {
    std::vector<float> positions;
    std::vector<int32_t> corners;
};
bool ReadObjTriangles(const char* path, ObjTriangles& obj) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "v") {
            float p[3] = {0, 0, 0};
            in >> p[0] >> p[1] >> p[2];
            obj.positions.insert(obj.positions.end(), p, p + 3);
        } else if (tag == "f") {
            std::string corner;
            for (int k = 0; k < 3 && in >> corner; ++k)
                obj.corners.push_back(std::atoi(corner.c_str()) - 1);
        }
    }
    return !obj.corners.empty() && obj.corners.size() % 3 == 0;
}

// The model as a host mesh of triangles without normals or texture coordinates: indexed, or
// as a soup with one vertex of its own per corner.
std::unique_ptr<KivMesh> HostTriangles(const ObjTriangles& obj, bool soup) {
    const int corners = static_cast<int>(obj.corners.size());
    const int vertices = soup ? corners : static_cast<int>(obj.positions.size() / 3);
    std::unique_ptr<KivMesh> mesh(
        KivMesh::CreateAndInitializeMesh("model", vertices, corners / 3, 0, 0, 0, 0));
    for (int v = 0; v < vertices; ++v) {
        const int source = soup ? obj.corners[v] : v;
        std::memcpy(mesh->vertices[v], &obj.positions[3 * static_cast<std::size_t>(source)],
                    sizeof(float[3]));
    }
    for (int f = 0; f < corners / 3; ++f) {
        KivFace& face = mesh->faces[f];
        face.cornerCount = 3;
        face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(3 * sizeof(int32_t), true));
        for (int k = 0; k < 3; ++k)
            face.vertexIndices[k] = soup ? 3 * f + k : obj.corners[3 * f + k];
        face.normalIndices = face.uvIndices = face.colorIndices = face.vertexIndices;
    }
    return mesh;
}

double PrepareModelOnce(const ObjTriangles& obj, bool soup) {
    std::unique_ptr<KivMesh> mesh = HostTriangles(obj, soup);
    int err = 0, counter = 0;
    unsigned int triangles = 0;
    const auto start = Clock::now();
    KivPrepareMesh(err, mesh.get(), counter, triangles, 1, 1, 1, 1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (err != 0 || triangles != obj.corners.size() / 3) std::abort();
    return seconds;
}

double PostProcessModelOnce(const char* path, std::size_t triangles) {
    Assimp::Importer importer;
    if (importer.ReadFile(path, 0) == nullptr) std::abort();
    const auto start = Clock::now();
    importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                 aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (importer.GetScene() == nullptr || importer.GetScene()->mMeshes[0]->mNumFaces != triangles)
        std::abort();
    return seconds;
}

// Indexed, soup and the importer in turn, so that each round sees the same machine state.
void PrintModelRatios(const char* path) {
    ObjTriangles obj;
    if (!ReadObjTriangles(path, obj)) {
        std::printf("  %s: not readable (package glmark2-data), not measured\n", path);
        return;
    }
    constexpr int kModelRounds = 7;
    double indexed = 0, soup = 0, importer = 0;
    PrepareModelOnce(obj, true);
    for (int r = 0; r < kModelRounds; ++r) {
        indexed += PrepareModelOnce(obj, false);
        soup += PrepareModelOnce(obj, true);
        importer += PostProcessModelOnce(path, obj.corners.size() / 3);
    }
    std::printf("From alternating rounds (the bunny, %zu triangles, %.1f ms indexed):\n",
                obj.corners.size() / 3, 1e3 * indexed / kModelRounds);
    std::printf("  indexed over the importer's four steps %.2f (at most 1 wanted)\n",
                indexed / importer);
    std::printf("  soup over indexed %.2f (at most 2 wanted); soup over the importer's %.2f\n",
                soup / indexed, soup / importer);
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    {
        // The first preparation in a fresh process also pays for the heap's first pages, about
        // a tenth of a small grid's time: both sides run once untimed, so that the table's
        // first row does not carry that alone.
        const Grid warm{SideOf(kSmall), false};
        PrepareOnce(warm);
        PostProcessOnce(warm, ImporterBlob(warm));
    }
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMesh preparation, from the table of this run:\n");
    for (int split : {0, 1}) {
        const char* form = split ? "split" : "shared";
        for (int weld : {1, 0}) {
            const char* welding = weld != 0 ? "" : ", unwelded";
            const double small = Seconds("PrepareGrid", kSmall, split, weld);
            const double large = Seconds("PrepareGrid", kLarge, split, weld);
            std::printf("  %s%s: 1,000,000 over 100,000 quads %.2f (at most 13 wanted)\n", form,
                        welding, large / small);
            for (int quads : {kSmall, kLarge}) {
                const double ours = Seconds("PrepareGrid", quads, split, weld);
                const double theirs = Seconds("ImporterPostProcessing", quads, split);
                std::printf("  %s%s: %d quads, over the importer's %.2f (at most 1 wanted)\n", form,
                            welding, quads, ours / theirs);
            }
        }
    }
    std::printf("From alternating rounds (shared grid, welded):\n");
    const Grid small{SideOf(kSmall), false}, large{SideOf(kLarge), false};
    const std::string blob = ImporterBlob(large);
    double smallSeconds = 0, largeSeconds = 0, importerSeconds = 0;
    constexpr int kRounds = 3, kSmallPerRound = 10;
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kSmallPerRound; ++i)
            smallSeconds += PrepareOnce(small) / kSmallPerRound;
        largeSeconds += PrepareOnce(large);
        importerSeconds += PostProcessOnce(large, blob);
    }
    std::printf("  1,000,000 over 100,000 quads %.2f; 1,000,000 quads over the importer's %.2f\n",
                largeSeconds / smallSeconds, largeSeconds / importerSeconds);
    PrintModelRatios(kBunnyPath);
    const auto peak = gPeakBytesPerQuad.find(kLarge);
    if (peak != gPeakBytesPerQuad.end())
        std::printf(
            "  shared 1,000,000 quads, peak resident bytes per quad: %.0f (below 2048 wanted)\n",
            peak->second);
    bench_load::PrintMachineLoad();
    return 0;
}
