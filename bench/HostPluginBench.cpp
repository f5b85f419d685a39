// The engine as the reference host drives it, through PluginMain alone:
// - loading: the first pass of a frame (which translates the scene) with 1,000 meshes
//   against 100 meshes of the same size; at most 12 times as long is wanted;
// - memory: 200 small frames, each after an edit of the scene (a moved mesh or a changed
//   colour), with the bytes that the engine holds through the host's hooks taken after
//   frame 20 and after frame 200; no growth is wanted.
// - a model: reading a 1,000,000-triangle model file (a height field of indexed triangles,
//   without normals) into the host scene and drawing the first Solid frame, which prepares and
//   welds its mesh; with the engine's weld alone, as the host reads models, against the
//   importer joining identical vertices and making the normals first, as it read them before
//   (at most half wanted).
// The summary gives all three, measured in this run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchMachineLoad.h"
#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "host/model/ModelImport.h"
#include "state/source/KivRenderStyle.h"

namespace {

using namespace marvane_host;

constexpr int kSpheresTriangles = 2 * 12 * 11;  // rings 12, segments 12

struct Bench {
    ScopedHostMemoryHooks hooks;
    std::unique_ptr<MarvanePlugin> plugin;
    Bench() {
        std::string error;
        plugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        if (!plugin) std::fprintf(stderr, "%s\n", error.c_str());
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

// meshes small spheres in a square grid over a ground square, one material each of three.
void BuildGrid(HostScene& scene, int meshes) {
    HostMaterialData colours[3];
    colours[0].diffuse = {0.8f, 0.2f, 0.2f};
    colours[1].diffuse = {0.2f, 0.8f, 0.2f};
    colours[2].diffuse = {0.2f, 0.2f, 0.8f};
    int32_t indices[3];
    for (int m = 0; m < 3; ++m) {
        colours[m].name = "Colour " + std::to_string(m);
        indices[m] = scene.AddMaterial(colours[m]);
    }
    int side = 1;
    while (side * side < meshes)
        ++side;
    for (int i = 0; i < meshes; ++i) {
        const float x = float(i % side) - side * 0.5f, z = float(i / side) - side * 0.5f;
        scene.AddMesh(
            SphereMesh("Ball " + std::to_string(i), {x, 0.4f, z}, 0.4f, 12, 12, indices[i % 3]));
    }
    std::string error;
    if (!scene.Finish(error)) std::fprintf(stderr, "%s\n", error.c_str());
}

RenderOptions OnePass(int side) {
    RenderOptions options;
    options.width = options.height = side;
    options.passes = 1;
    return options;
}

double gLoadSeconds[2] = {0.0, 0.0};  // 100 and 1,000 meshes

void FirstPass(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.plugin) {
        state.SkipWithError("no plug-in");
        return;
    }
    const int meshes = static_cast<int>(state.range(0));
    HostScene scene;
    HostTextureStore textures;
    BuildGrid(scene, meshes);
    const RenderOptions options = OnePass(64);
    double seconds = 0.0;
    for (auto _ : state) {
        HostLayer layer(*bench.plugin, true);
        const auto start = std::chrono::steady_clock::now();
        const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome.succeeded) state.SkipWithError(outcome.error.c_str());
    }
    gLoadSeconds[meshes >= 1000 ? 1 : 0] = seconds / double(state.iterations());
    state.counters["triangles"] = double(meshes) * kSpheresTriangles;
}
BENCHMARK(FirstPass)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

int64_t gHeldAfter20 = 0, gHeldAfter200 = 0;

void EditedFrames(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.plugin) {
        state.SkipWithError("no plug-in");
        return;
    }
    for (auto _ : state) {
        HostScene scene;
        HostTextureStore textures;
        BuildGrid(scene, 30);
        HostLayer layer(*bench.plugin, true);
        const RenderOptions options = OnePass(32);
        for (int frame = 1; frame <= 200; ++frame) {
            if (frame % 2 == 0)
                scene.MoveMesh(frame % 30, {0.01f, 0.0f, 0.0f});
            else
                scene.RecolourMaterial(frame % 3, {0.1f * float(frame % 10), 0.5f, 0.5f});
            const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
            if (!outcome.succeeded) {
                state.SkipWithError(outcome.error.c_str());
                break;
            }
            if (frame == 20) gHeldAfter20 = HostMemoryCountsNow().liveBytes;
            if (frame == 200) gHeldAfter200 = HostMemoryCountsNow().liveBytes;
        }
    }
}
BENCHMARK(EditedFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kModelSide = 708;  // quads per side: 1,002,528 triangles

// The model file, written once per run: a gently rolling height field of indexed triangles.
const std::string& ModelFile() {
    static const std::string path = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / "marvane-host-bench-1m.obj";
        std::ofstream out(file);
        for (int j = 0; j <= kModelSide; ++j)
            for (int i = 0; i <= kModelSide; ++i)
                out << "v " << i * 0.01f << ' ' << 0.2f * std::sin(0.05f * i) * std::cos(0.04f * j)
                    << ' ' << j * 0.01f << '\n';
        const auto at = [](int i, int j) { return j * (kModelSide + 1) + i + 1; };
        for (int j = 0; j < kModelSide; ++j)
            for (int i = 0; i < kModelSide; ++i) {
                out << "f " << at(i, j) << ' ' << at(i, j + 1) << ' ' << at(i + 1, j + 1) << '\n';
                out << "f " << at(i, j) << ' ' << at(i + 1, j + 1) << ' ' << at(i + 1, j) << '\n';
            }
        return file.string();
    }();
    return path;
}

double gModelSeconds[2] = {0.0, 0.0};  // the engine's weld alone, the importer's joining first

void ModelLoad(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.plugin) {
        state.SkipWithError("no plug-in");
        return;
    }
    const VertexJoining joining =
        state.range(0) != 0 ? VertexJoining::ImporterFirst : VertexJoining::EngineWeldOnly;
    const std::string& file = ModelFile();
    double seconds = 0.0;
    for (auto _ : state) {
        HostLayer layer(*bench.plugin, true);
        RenderOptions options = OnePass(64);
        options.faceStyle = KivFaceStyle::Smooth;  // Solid
        const auto start = std::chrono::steady_clock::now();
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        if (!ImportModel(file, scene, textures, summary, error, {.joining = joining}) ||
            !scene.Finish(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome.succeeded) state.SkipWithError(outcome.error.c_str());
        state.counters["triangles"] = static_cast<double>(summary.triangles);
    }
    gModelSeconds[state.range(0) != 0 ? 1 : 0] = seconds / double(state.iterations());
}
BENCHMARK(ModelLoad)
    ->ArgName("importer_joins")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nFirst pass, 1,000 meshes over 100 (at most 12 wanted): ");
    if (gLoadSeconds[0] > 0.0)
        std::printf("%.2f\n", gLoadSeconds[1] / gLoadSeconds[0]);
    else
        std::printf("not measured\n");
    std::printf(
        "Bytes held through the hooks, after frame 200 minus after frame 20 (0 wanted): %lld\n",
        static_cast<long long>(gHeldAfter200 - gHeldAfter20));
    std::printf(
        "1,000,000-triangle model, loaded with the engine's weld alone over the importer "
        "joining and making normals first (at most 0.5 wanted): ");
    if (gModelSeconds[0] > 0.0 && gModelSeconds[1] > 0.0)
        std::printf("%.2f (%.2f s against %.2f s)\n", gModelSeconds[0] / gModelSeconds[1],
                    gModelSeconds[0], gModelSeconds[1]);
    else
        std::printf("not measured\n");
    bench_load::PrintMachineLoad();
    return 0;
}
