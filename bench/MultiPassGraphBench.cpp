// The multi-pass graph in the engine's offscreen context, one tile of 488 x 488 of a scene of
// one 100,000-triangle mesh:
//   - SceneImagesOverPlainFrame: a graph frame beside the plain frame of the same view, per
//     scene image and scaled by the window's extra area: graph / (plain x scene images x
//     (512 / 488)^2), for a scene copied through a custom shader (one scene image) and for
//     the sketch graph (three scene images, the pattern and the look); target at most 1.3.
// Each frame is timed to glFinish; ratios are of medians measured in one run, the frames
// alternating.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "scene/source/KivMaterial.h"
#include "tests/engine/multipassgraph/MultiPassGLKit.h"

namespace {

constexpr int32_t kTilePixels = 488;
constexpr int kRounds = 15;
constexpr double kWindowArea = (512.0 / 488.0) * (512.0 / 488.0);

bool MakeContext() {
    static const bool ready = [] {
        CGLContextObj context = KivInitCocoaOpenGLOffscreenContext(false);
        if (context == nullptr || CGLSetCurrentContext(context) != kCGLNoError ||
            !LoadGLFunctions())
            return false;
        KivSetShaderSourceProvider(mptest::ServeTextsThenResources);
        return DefaultShader() != kInvalidGLName;
    }();
    return ready;
}

// Every frame starts on a cleared framebuffer, as the engine's do.
template <typename Draw>
double SecondsToFinish(Draw draw) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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

constexpr char kCopyGraph[] =
    "<graph><kernel name=\"scene\"><shader type=\"standard\"/></kernel><kernel name=\"copy\">"
    "<shader type=\"custom\" api=\"glsl\" vertexFileName=\"multipass_quad_vertex.glsl\" "
    "fragmentFileName=\"bench_copy_f.glsl\"/><image_input name=\"image\" "
    "sampler2Dbind=\"image\"/></kernel><node name=\"s\" kernel=\"scene\"/><node name=\"c\" "
    "kernel=\"copy\"/><node name=\"marvanePixels\"/><connect fromNode=\"s\" "
    "fromOutput=\"result\" toNode=\"c\" toInput=\"image\"/><connect fromNode=\"c\" "
    "fromOutput=\"result\" toNode=\"marvanePixels\" toInput=\"pixels\"/></graph>";
constexpr char kCopyFragment[] =
    "uniform sampler2D image;\nvarying vec2 vWindowCoordinate;\n"
    "void main() { gl_FragColor = texture2D(image, vWindowCoordinate); }\n";

void SceneImagesOverPlainFrame(benchmark::State& state) {
    if (!MakeContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    mptest::ServedTexts()["bench_copy.xml"] = kCopyGraph;
    mptest::ServedTexts()["bench_copy_f.glsl"] = kCopyFragment;
    rendertest::RendererScene scene;
    scene.host.AddMaterial()->specular = {0.0f, 0.0f, 0.0f};
    scene.AddGrid(250, 200, 1.9f, 0);
    scene.AddInfiniteLight(0.0f, 0.5f, 1.0f);
    scene.Prepare(true, 4.0f);
    mptest::GraphTestEngine engine(scene, kTilePixels, kTilePixels);
    engine.AimCamera();
    const mptest::EngineFramebuffer frame(kTilePixels, kTilePixels);
    KivMasterRenderer copyMaster(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph copy(&copyMaster);
    KivMasterRenderer sketchMaster(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph sketch(&sketchMaster);
    if (!copy.InitializeFromXMLfile("bench_copy.xml") ||
        !sketch.InitializeFromXMLfile("ctl_render.xml")) {
        state.SkipWithError("a graph could not be read");
        return;
    }
    std::vector<double> plain, copied, sketched;
    const auto drawPlain = [&] { engine.DrawDirectFrame(); };
    const auto drawCopy = [&] { engine.DrawGraphFrame(copy, copyMaster); };
    const auto drawSketch = [&] { engine.DrawGraphFrame(sketch, sketchMaster); };
    SecondsToFinish(drawPlain);
    SecondsToFinish(drawCopy);
    SecondsToFinish(drawSketch);
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            plain.push_back(SecondsToFinish(drawPlain));
            copied.push_back(SecondsToFinish(drawCopy));
            sketched.push_back(SecondsToFinish(drawSketch));
        }
    }
    const double base = Median(plain) * kWindowArea;
    state.counters["plain_ms"] = 1e3 * Median(plain);
    state.counters["copy_ratio"] = Median(copied) / base;
    state.counters["sketch_ratio"] = Median(sketched) / (3.0 * base);
    copyMaster.ReleaseGPUResources();
    copy.ReleaseGPUResources();
    sketchMaster.ReleaseGPUResources();
    sketch.ReleaseGPUResources();
}
BENCHMARK(SceneImagesOverPlainFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
