// The volume renderer in the engine's offscreen context at 512 x 512:
//   - WarmVolumeFrameOverSolidFrame: a warm frame of a 128^3 grey volume (the offscreen pass
//     and its composite), at quality 1 and at quality 0 (a third of the slices), beside a warm
//     Solid frame of one mesh of 100,000 triangles through the scene renderer; and the 3D
//     texture uploads of every frame after the first, which must stay 0.
// Each draw is timed to glFinish; ratios are of medians measured in one run.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/GLBenchKit.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"
#include "tests/engine/gl/renderer/VolumeSceneKit.h"

namespace {

constexpr int kViewportPixels = 512;
constexpr int kRounds = 15;
constexpr int kVolumeEdge = 128;
constexpr int kGridColumns = 250;
constexpr int kGridRows = 200;  // 100,000 triangles

void WarmVolumeFrameOverSolidFrame(benchmark::State& state) {
    if (!glbench::MakeOffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    rendertest::RendererScene solid;
    solid.host.AddMaterial()->specular = {0.0f, 0.0f, 0.0f};
    solid.AddGrid(kGridColumns, kGridRows, 1.9f, 0);
    solid.AddInfiniteLight(0.0f, 0.5f, 1.0f);
    solid.Prepare();
    rendertest::OffscreenTarget target(kViewportPixels);
    const KivRenderMode mode = rendertest::SolidFacesMode();
    auto solidFrame = [&] {
        target.Clear();
        solid.Draw(mode);
    };
    solidFrame();

    voltest::VolumeScene volume(kVolumeEdge);
    for (int z = 0; z < kVolumeEdge; ++z)
        volume.SetGreyLayer(z, kVolumeEdge, kVolumeEdge, [z](int x, int y) {
            const float dx = x - 63.5f, dy = y - 63.5f, dz = z - 63.5f;
            const float r = std::sqrt(dx * dx + dy * dy + dz * dz) / 64.0f;
            return static_cast<uint8_t>(r < 1.0f ? 255.0f * (1.0f - r) : 0.0f);
        });
    if (!volume.Initialize(kViewportPixels)) {
        state.SkipWithError("the volume renderer did not initialise");
        return;
    }
    auto volumeFrame = [&] {
        target.Clear();
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivMultiplyCurrentProjectionMatrixByOrtho(-1.5, 1.5, -1.5, 1.5, -10.0, 10.0);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(30.0f, 1.0f, 1.0f, 0.0f);
        volume.volume.UpdateRenderBufferDimensions(kViewportPixels, kViewportPixels);
        volume.volume.RenderVolumeMesh(volume.mesh);
        volume.volume.DisplayVolumeRenderingResult();
    };
    volumeFrame();
    const int64_t firstUploads = volume.volume.TextureUploads();

    double finalRatio = 0.0, interactiveRatio = 0.0;
    for (auto _ : state) {
        volume.state->renderQuality = KivRenderQuality::Interactive;
        finalRatio = glbench::MedianRatio(volumeFrame, solidFrame, kRounds);
        volume.state->renderQuality = KivRenderQuality::InteractiveLow;
        interactiveRatio = glbench::MedianRatio(volumeFrame, solidFrame, kRounds);
    }
    state.counters["quality_1_over_solid"] = finalRatio;
    state.counters["quality_0_over_solid"] = interactiveRatio;
    state.counters["uploads_after_first_frame"] =
        static_cast<double>(volume.volume.TextureUploads() - firstUploads);
}
BENCHMARK(WarmVolumeFrameOverSolidFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
