// The GPU resource cacher's caching pass, called in the engine's per-frame order, in the
// engine's offscreen context with the repository's GLSL sources.
//   - FirstAndSecondFrame: a scene of 20 materials with distinct sets of texture maps, one
//     strip mesh each, and 3 point lights. It reports the first frame's time and program
//     count, and what the second, unchanged frame asked for: host texture requests (size and
//     pixels), resource requests (GLSL sources), programs compiled (target: all 0).
//   - UnchangedPass200Over20: the median time of an unchanged frame's pass over 200 materials
//     divided by the one over 20, measured in one run (target: at most 12).

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "scene/source/KivTexturePurpose.h"
#include "tests/engine/gl/cache/CacherTestKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

constexpr int kSmallScene = 20;
constexpr int kLargeScene = 200;
constexpr int kLights = 3;
constexpr int kTimedPasses = 31;
// The purposes whose presence material i's bits choose: 2^5 distinct sets.
constexpr int kChosenPurposes[] = {KivTexturePurpose::Diffuse, KivTexturePurpose::Bump,
                                   KivTexturePurpose::Specular, KivTexturePurpose::Opacity,
                                   KivTexturePurpose::Shininess};

int gResourceRequests = 0;

int16_t CountingResourceProvider(const char* name, char* buffer, int32_t size) {
    ++gResourceRequests;
    return kivtest::ServeResourceFolder(name, buffer, size);
}

bool ContextReady() {
    static const bool ready = [] {
        CGLContextObj context = KivInitCocoaOpenGLOffscreenContext(false);
        if (context == nullptr || CGLSetCurrentContext(context) != kCGLNoError ||
            !LoadGLFunctions())
            return false;
        KivSetShaderSourceProvider(CountingResourceProvider);
        return true;
    }();
    return ready;
}

// n materials, material i (1-based bits) with the maps its bits choose, each map a texture
// of its own; one mesh per material; kLights point lights.
struct BenchScene {
    kivtest::CountingTextureHost host;
    kivtest::CacherScene scene;
    KivGLCacher cacher;

    explicit BenchScene(int materials) {
        for (int i = 0; i < materials; ++i) {
            KivMaterial* material = scene.AddMaterial();
            const int bits = i % 31 + 1;
            for (int k = 0; k < 5; ++k) {
                if ((bits & (1 << k)) == 0) continue;
                const int32_t layer = 100 + i * 8 + k;
                host.AddLayer(layer, 16, 16);
                kivtest::CacherScene::SetMap(*material, kChosenPurposes[k], layer, "map");
            }
            scene.AddMesh(2, i);
        }
        for (int l = 0; l < kLights; ++l) {
            KivLight* light = scene.host.NewLight(KivLightKind::Point);
            light->position[0] = static_cast<float>(l);
            scene.host.AddLight(scene.host.Root(), light);
        }
    }
};

double SecondsOf(const std::chrono::steady_clock::duration& d) {
    return std::chrono::duration<double>(d).count();
}

double MedianUnchangedPass(BenchScene& bench) {
    std::vector<double> seconds;
    for (int run = 0; run < kTimedPasses; ++run) {
        const auto start = std::chrono::steady_clock::now();
        bench.scene.CacheFrame(bench.cacher);
        seconds.push_back(SecondsOf(std::chrono::steady_clock::now() - start));
    }
    std::nth_element(seconds.begin(), seconds.begin() + kTimedPasses / 2, seconds.end());
    return seconds[kTimedPasses / 2];
}

void FirstAndSecondFrame(benchmark::State& state) {
    if (!ContextReady()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    for (auto _ : state) {
        BenchScene bench(kSmallScene);
        const auto start = std::chrono::steady_clock::now();
        bench.scene.CacheFrame(bench.cacher);
        glFinish();
        const double firstFrame = SecondsOf(std::chrono::steady_clock::now() - start);
        const auto programs =
            static_cast<double>(bench.cacher.ShaderCacher()->CompiledProgramCount());
        bench.host.ForgetRequests();
        gResourceRequests = 0;
        bench.scene.CacheFrame(bench.cacher);
        state.counters["first_frame_ms"] = firstFrame * 1000.0;
        state.counters["first_frame_programs"] = programs;
        state.counters["second_frame_texture_requests"] =
            bench.host.SizeRequests() + bench.host.PixelRequests();
        state.counters["second_frame_resource_requests"] = gResourceRequests;
        state.counters["second_frame_compiles"] =
            static_cast<double>(bench.cacher.ShaderCacher()->CompiledProgramCount()) - programs;
        state.counters["gl_error"] = glGetError() != GL_NO_ERROR ? 1 : 0;
    }
}
BENCHMARK(FirstAndSecondFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void UnchangedPass200Over20(benchmark::State& state) {
    if (!ContextReady()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    for (auto _ : state) {
        BenchScene small(kSmallScene);
        BenchScene large(kLargeScene);
        small.scene.CacheFrame(small.cacher);
        large.scene.CacheFrame(large.cacher);
        const double smallPass = MedianUnchangedPass(small);
        const double largePass = MedianUnchangedPass(large);
        state.counters["pass_20_us"] = smallPass * 1e6;
        state.counters["pass_200_us"] = largePass * 1e6;
        state.counters["ratio"] = largePass / smallPass;
    }
}
BENCHMARK(UnchangedPass200Over20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
