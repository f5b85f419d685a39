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

#include "engine/gl/shadersources/KivShaderSourceProvider.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "platform/KivCocoaOpenGLOffscreenContext.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"
#include "tests/engine/gl/renderer/VolumeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

constexpr int kViewportPixels = 512;
constexpr int kRounds = 15;
constexpr int kVolumeEdge = 128;
constexpr int kGridColumns = 250;
constexpr int kGridRows = 200;  // 100,000 triangles

bool MakeContext() {
    static const bool ready = [] {
        CGLContextObj context = KivInitCocoaOpenGLOffscreenContext(false);
        if (context == nullptr || CGLSetCurrentContext(context) != kCGLNoError ||
            !LoadGLFunctions())
            return false;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
        return DefaultShader() != kInvalidGLName;
    }();
    return ready;
}

template <typename Draw>
double SecondsToFinish(Draw draw) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    draw();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Alternating rounds of the two, so that both see the same machine; the medians' ratio.
template <typename A, typename B>
double MedianRatio(A a, B b) {
    std::vector<double> first, second;
    SecondsToFinish(a);
    SecondsToFinish(b);
    for (int round = 0; round < kRounds; ++round) {
        first.push_back(SecondsToFinish(a));
        second.push_back(SecondsToFinish(b));
    }
    return Median(first) / Median(second);
}

void WarmVolumeFrameOverSolidFrame(benchmark::State& state) {
    if (!MakeContext()) {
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
        finalRatio = MedianRatio(volumeFrame, solidFrame);
        volume.state->renderQuality = KivRenderQuality::InteractiveLow;
        interactiveRatio = MedianRatio(volumeFrame, solidFrame);
    }
    state.counters["quality_1_over_solid"] = finalRatio;
    state.counters["quality_0_over_solid"] = interactiveRatio;
    state.counters["uploads_after_first_frame"] =
        static_cast<double>(volume.volume.TextureUploads() - firstUploads);
}
BENCHMARK(WarmVolumeFrameOverSolidFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
