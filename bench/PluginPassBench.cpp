// What the plug-in's entry point adds to a ray-traced pass: progressive final-quality passes
// of one scene through PluginMain, with the selectors a host sends (handshake and prepare
// once, then a render call per pass), against the same passes on a ray tracer bridge called
// directly with the engine's own camera matrix. The program links the built plug-in, whose
// exported symbols give it both the entry point and the bridge, so that both run on the same
// code in one process. At most 1.1 times the direct pass is wanted; the summary gives the
// ratio measured in this run. Both rows of the table and both sides of the summary time the
// same pass numbers, since a progressive pass's cost depends on its number.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchMachineLoad.h"
#include "bench/PluginFrameKit.h"
#include "bench/RayTracedPassKit.h"

namespace {

using PluginFrameKit::PluginFrame;
using RayTracedPassKit::DirectFrame;
using RayTracedPassKit::kHeight;
using RayTracedPassKit::kWidth;
using RayTracedPassKit::Scene;
using RayTracedPassKit::SecondsPerPass;

// Passes 1 to kTablePasses in each row of the table.
constexpr int kTablePasses = 24;

// The engine camera's model-view matrix; the identity while no engine has one.
gml::Matrix4f CameraModelView(const PluginFrame& frame) {
    const KivGLEngine* engine = frame.Engine();
    if (engine == nullptr || engine->GetCenterCamera() == nullptr) {
        return gml::Matrix4f::Identity();
    }
    return engine->GetCenterCamera()->GetModelViewMatrixSSE();
}

// The bridge alone, with the plug-in frame's settings and camera.
struct PluginDirectFrame : DirectFrame {
    explicit PluginDirectFrame(Scene& scene, const PluginFrame& frame)
        : DirectFrame(scene, frame.record->state, frame.record->destination,
                      CameraModelView(frame)) {}
};

void BM_PluginMainPass(benchmark::State& run) {
    Scene scene;
    PluginFrame frame(scene.host, kWidth, kHeight);
    if (frame.Pass(0) != 0) {
        run.SkipWithError("the first pass through PluginMain failed");
        return;
    }
    int pass = 1;
    for (auto _ : run) {
        if (frame.Pass(pass++) != 0) {
            run.SkipWithError("a pass through PluginMain failed");
            break;
        }
    }
}
BENCHMARK(BM_PluginMainPass)->Unit(benchmark::kMillisecond)->Iterations(kTablePasses);

void BM_DirectPass(benchmark::State& run) {
    Scene scene;
    PluginFrame pluginFrame(scene.host, kWidth, kHeight);
    pluginFrame.Pass(0);
    PluginDirectFrame frame(scene, pluginFrame);
    frame.Pass(0);
    int pass = 1;
    for (auto _ : run)
        frame.Pass(pass++);
}
BENCHMARK(BM_DirectPass)->Unit(benchmark::kMillisecond)->Iterations(kTablePasses);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The summary: both measured here, interleaved in rounds so that drift hits both alike.
    Scene scene;
    PluginFrame pluginFrame(scene.host, kWidth, kHeight);
    if (pluginFrame.Pass(0) != 0 || pluginFrame.Engine() == nullptr) {
        std::printf("\nThe first pass through PluginMain failed: no ratio.\n");
        return 1;
    }
    PluginDirectFrame direct(scene, pluginFrame);
    direct.Pass(0);
    // Both first passes show the same picture: the mean difference of their channels.
    double difference = 0.0;
    for (size_t i = 0; i < direct.pixels.size(); ++i)
        difference += std::fabs(double{pluginFrame.pixels[i]} - direct.pixels[i]);
    difference /= static_cast<double>(direct.pixels.size());
    double pluginSeconds = 0.0, directSeconds = 0.0;
    int failures = 0;
    constexpr int kRounds = 5, kPasses = 8;
    // Each side runs passes 1, 2, 3 … of its own: a round times the same numbers on both.
    int nextPlugin = 1, nextDirect = 1;
    for (int round = 0; round < kRounds; ++round) {
        pluginSeconds += SecondsPerPass(
            [&](int) { failures += pluginFrame.Pass(nextPlugin++) != 0 ? 1 : 0; }, kPasses);
        directSeconds +=
            SecondsPerPass([&](int) { failures += direct.Pass(nextDirect++) ? 0 : 1; }, kPasses);
    }
    std::printf(
        "\nA progressive pass of %d x %d pixels: PluginMain %.3f ms, bridge alone %.3f ms, "
        "ratio %.3f (at most 1.1 wanted); first passes differ by %.4f a channel%s\n",
        kWidth, kHeight, 1e3 * pluginSeconds / kRounds, 1e3 * directSeconds / kRounds,
        pluginSeconds / directSeconds, difference, failures != 0 ? "; some passes failed" : "");
    bench_load::PrintMachineLoad();
    return failures != 0 ? 1 : 0;
}
