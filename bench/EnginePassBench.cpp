// What the engine adds to a ray-traced pass: progressive final-quality passes of one scene
// through the engine's frame call (bind, analysis, camera, dispatch, the bridge, the channel
// order) against the same passes on a ray tracer bridge called directly with the engine's own
// camera matrix. At most 1.1 times the direct pass is wanted. The summary gives the ratio
// measured in this run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/RayTracedPassKit.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/RenderRecord.h"

namespace {

using RayTracedPassKit::DirectFrame;
using RayTracedPassKit::kFloatPixelBytes;
using RayTracedPassKit::kHeight;
using RayTracedPassKit::kWidth;
using RayTracedPassKit::Scene;
using RayTracedPassKit::SecondsPerPass;

// Makes fFrame public, so that EngineDirectFrame can read the centre camera's matrix from it.
class EngineProbe : public KivGLEngine {
  public:
    using KivGLEngine::fFrame;
};

// One engine with the record it renders. The record points at this object's scenePointer,
// textureContext and pixels, so the object has to stay where it was built; its unique_ptr members
// and its destructor keep it from being copied or moved. The scene must outlive it.
struct EngineFrame {
    explicit EngineFrame(Scene& scene)
        : record(std::make_unique<RenderRecord>()),
          engine(std::make_unique<EngineProbe>()),
          scenePointer(scene.host.Scene()),
          pixels(static_cast<size_t>(kWidth) * kHeight * 4 + 4) {
        RenderState& state = record->state;
        // The defaults go in first, so that the values the bench sets below are the ones that the
        // engine sees.
        InitializeRenderState(state);
        InitializeRenderSettings(state.settings);
        InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
        state.groundPlaneBox = scene.host.Box();
        KivCalculateDefaultCamera(scene.host.Box(), state, false);
        state.rayTraceOnly = 1;
        state.pixelAspectRatio = 1.0f;
        state.shadowQuality = 3;
        state.ownTarget = 1;
        state.textureContext = &textureContext;
        state.settings.faceStyle = KivFaceStyle::RayTraced;
        state.renderQuality = KivRenderQuality::Final;
        record->sceneSlot = &scenePointer;
        record->displayList = scene.host.List();
        RenderDrawBuffer& b = record->destination;
        b.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        // Counted in bytes, while the image sizes below are in pixels.
        b.rowBytes = kWidth * kFloatPixelBytes;
        b.imageHeight = kHeight;
        b.imageWidth = kWidth;
        b.tileRect = {0, 0, kHeight, kWidth};
        b.documentRect = {0, 0, kHeight, kWidth};
        b.bitsPerChannel = 32;
        engine->BindRenderRecord(record.get());
        int error = 0;
        engine->Initialize(error);
    }
    ~EngineFrame() {
        // Members are destroyed only after this body has run, so the engine is released by hand:
        // it is gone before the tile list of the record it was bound to is freed.
        engine.reset();
        if (record->state.tileStats.activeTiles != nullptr) {
            KivMemoryFree(record->state.tileStats.activeTiles);
        }
    }
    // Stores the pass number in the record before binding it again. The binding is repeated for
    // each pass, so it counts towards the engine's measured time.
    void Pass(int pass) {
        record->state.progressivePass = pass;
        engine->BindRenderRecord(record.get());
        int error = 0;
        engine->RenderToPixelBuffer(error, 0.0f);
    }

    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<EngineProbe> engine;
    KivScene* scenePointer;
    int textureContext = 0;
    std::vector<float> pixels;
};

// The bridge alone, with the engine frame's settings and camera.
struct EngineDirectFrame : DirectFrame {
    // Built after the engine frame has run pass 0, because the frame call sets up the camera whose
    // matrix is read here.
    explicit EngineDirectFrame(Scene& scene, const EngineFrame& frame)
        : DirectFrame(scene, frame.record->state, frame.record->destination,
                      frame.engine->fFrame.fCameras.fCenterCamera->GetModelViewMatrixSSE()) {}
};

void BM_EnginePass(benchmark::State& run) {
    Scene scene;
    EngineFrame frame(scene);
    // Pass 0 stays outside the timed loop, which keeps the work done once per frame out of the
    // result; the timed passes count up from 1.
    frame.Pass(0);
    int pass = 1;
    for (auto _ : run)
        frame.Pass(pass++);
}
BENCHMARK(BM_EnginePass)->Unit(benchmark::kMillisecond);

void BM_DirectPass(benchmark::State& run) {
    Scene scene;
    // This engine frame only supplies the settings and the camera; its single pass is not timed.
    EngineFrame engineFrame(scene);
    engineFrame.Pass(0);
    EngineDirectFrame frame(scene, engineFrame);
    frame.Pass(0);
    int pass = 1;
    for (auto _ : run)
        frame.Pass(pass++);
}
BENCHMARK(BM_DirectPass)->Unit(benchmark::kMillisecond);

}  // namespace

// The summary measures on a scene and frames of its own, so it is printed even when a filter
// leaves no registered benchmark to run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The summary: both measured here, interleaved in rounds so that drift hits both alike.
    Scene scene;
    EngineFrame engineFrame(scene);
    engineFrame.Pass(0);
    EngineDirectFrame direct(scene, engineFrame);
    direct.Pass(0);
    double engineSeconds = 0.0, directSeconds = 0.0;
    constexpr int kRounds = 5, kPasses = 8;
    // One counter serves both sides, so no later pass number is given out twice and the numbers of
    // both rise together from round to round.
    int next = 1;
    for (int round = 0; round < kRounds; ++round) {
        engineSeconds += SecondsPerPass([&](int) { engineFrame.Pass(next++); }, kPasses);
        directSeconds += SecondsPerPass([&](int) { direct.Pass(next++); }, kPasses);
    }
    // Each sum holds one per-pass time for each round, so dividing by kRounds gives the mean,
    // while the ratio needs no division. Sums of 0.055 s and 0.050 s over 5 rounds print as 11 ms,
    // 10 ms and a ratio of 1.1.
    std::printf(
        "\nA progressive pass of %d x %d pixels: engine %.3f ms, bridge alone %.3f ms, "
        "ratio %.3f (at most 1.1 wanted)\n",
        kWidth, kHeight, 1e3 * engineSeconds / kRounds, 1e3 * directSeconds / kRounds,
        engineSeconds / directSeconds);
    return 0;
}
