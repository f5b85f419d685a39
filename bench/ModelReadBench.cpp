// The cost of reading a model where a crash of the importer cannot take the program with it:
// a 1,000,000-triangle binary STL (a height field) read by the importer in a child process,
// which hands the scene back in the importer's binary dump format, against the same read in
// this process. The cost, the difference, is set against the importer's own read and against
// the whole read of the model into the host scene (the importer's read, import steps,
// normals: what the program reports as reading the model), where it is wanted under a tenth.

#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchMachineLoad.h"
#include "bench/WallClockRounds.h"
#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/IsolatedModelRead.h"
#include "host/model/LargeStackThread.h"
#include "host/model/ModelImport.h"
#include "host/model/ModelNesting.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr int kColumns = 1000, kRows = 500;  // two triangles a cell: 1,000,000
constexpr int kRounds = 5;

void Put(std::ofstream& file, const float* values, int count) {
    file.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * 4));
}

std::string WriteHeightField() {
    const fs::path path = fs::temp_directory_path() / "marvane-read-bench.stl";
    std::ofstream file(path, std::ios::binary);
    const std::string header(80, ' ');
    file.write(header.data(), 80);
    const uint32_t triangles = 2u * kColumns * kRows;
    file.write(reinterpret_cast<const char*>(&triangles), 4);
    const auto height = [](int i, int j) {
        return 0.5f * std::sin(0.05f * static_cast<float>(i)) *
               std::cos(0.07f * static_cast<float>(j));
    };
    const uint16_t attributes = 0;
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            const float a[3] = {float(i), float(j), height(i, j)};
            const float b[3] = {float(i + 1), float(j), height(i + 1, j)};
            const float c[3] = {float(i + 1), float(j + 1), height(i + 1, j + 1)};
            const float d[3] = {float(i), float(j + 1), height(i, j + 1)};
            const float up[3] = {0.0f, 0.0f, 1.0f};
            const float* const halves[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& corners : halves) {
                Put(file, up, 3);
                for (int k = 0; k < 3; ++k)
                    Put(file, corners[k], 3);
                file.write(reinterpret_cast<const char*>(&attributes), 2);
            }
        }
    return path.string();
}

const std::string& Model() {
    static const std::string path = WriteHeightField();
    return path;
}

// One read, on the reading stack as the host reads; the triangles read.
unsigned Read(ReadPlace place) {
    unsigned faces = 0;
    RunOnLargeStack(kReadingStackBytes, [&] {
        Assimp::Importer importer;
        std::vector<std::string> warnings;
        std::string refusal;
        const aiScene* model = ReadModelIsolated(importer, Model(), warnings, refusal, place);
        for (unsigned m = 0; model != nullptr && m < model->mNumMeshes; ++m)
            faces += model->mMeshes[m]->mNumFaces;
        if (model == nullptr) std::fprintf(stderr, "%s\n", refusal.c_str());
    });
    return faces;
}

double gReadMs[2] = {0.0, 0.0};  // this process, child process
double gImportMs = 0.0;

void BM_ReadInThisProcess(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(ReadPlace::ThisProcess));
}
BENCHMARK(BM_ReadInThisProcess)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadInChildProcess(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(ReadPlace::ChildProcess));
}
BENCHMARK(BM_ReadInChildProcess)->Unit(benchmark::kMillisecond)->Iterations(2);

// The two reads timed in turn, so that both see the same machine, and one whole import.
void BM_Summary(benchmark::State& state) {
    for (auto _ : state) {
        const auto [here, apart] =
            bench_timing::TimeBoth([] { Read(ReadPlace::ThisProcess); },
                                   [] { Read(ReadPlace::ChildProcess); }, kRounds, true);
        gReadMs[0] = here;
        gReadMs[1] = apart;
        gImportMs = bench_timing::Milliseconds([] {
            const ScopedHostMemoryHooks hooks;
            HostScene scene;
            HostTextureStore textures;
            ModelSummary summary;
            std::string error;
            if (!ImportModel(Model(), scene, textures, summary, error))
                std::fprintf(stderr, "%s\n", error.c_str());
        });
    }
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "\n1,000,000-triangle STL, read in a child process over read in this process, "
        "less one: ");
    if (gReadMs[0] > 0.0)
        std::printf("%.3f (%.0f ms against %.0f ms, medians of %d)\n",
                    gReadMs[1] / gReadMs[0] - 1.0, gReadMs[1], gReadMs[0], kRounds);
    else
        std::printf("not measured\n");
    std::printf("The same cost over the whole import into the host scene (under 0.10 wanted): ");
    if (gImportMs > 0.0)
        std::printf("%.3f (%.0f ms of %.0f ms)\n", (gReadMs[1] - gReadMs[0]) / gImportMs,
                    gReadMs[1] - gReadMs[0], gImportMs);
    else
        std::printf("not measured\n");
    bench_load::PrintMachineLoad();
    fs::remove(Model());
    return 0;
}
