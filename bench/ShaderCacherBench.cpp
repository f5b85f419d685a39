// The shader cacher on the engine's offscreen context: the first frame of a scene of 20
// distinct materials lit by 3 lights (an infinite and a spot light with soft shadows, a
// point light without), which builds every material's seven programs, beside a second,
// unchanged frame over the same materials, which finds them all in the shader cache.
// Reported: the programs the first frame compiles and per material, its time, the second
// frame's compiles (0 expected) and time, and the ratio of the two times, measured in one
// run. Mesa's on-disk shader cache is switched off, so every compile is a real one; the
// GLSL sources come from the repository's resources folder.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/GLBenchKit.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"

namespace {

constexpr int kMaterials = 20;
// The purposes whose combinations make the 20 materials distinct.
constexpr int kVaryingPurposes[5] = {KivDiffuseMap, KivBumpMap, KivSpecularColorMap, KivOpacityMap,
                                     KivNormalMap};

bool MakeContext() {
    // Every program compiled in full: the driver's own shader cache stays out of the figures.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return glbench::MakeOffscreenContext(false);
}

KivLightTally ThreeLights() {
    KivLightTally tally;
    tally.CountTheLight(true, false, false, true, true, false);
    tally.CountTheLight(false, true, false, true, true, true);
    tally.CountTheLight(false, false, true, false, false, true);
    return tally;
}

// Material i uses the varying purposes of the bits of i + 1, so no two are equal.
std::vector<TulPerMaterialTextureContributionMap> DistinctMaterials() {
    std::vector<TulPerMaterialTextureContributionMap> materials(kMaterials);
    for (int i = 0; i < kMaterials; ++i)
        for (int bit = 0; bit < 5; ++bit)
            if (((i + 1) >> bit) & 1)
                materials[static_cast<std::size_t>(i)].contributions.emplace_back(
                    kVaryingPurposes[bit], 1);
    return materials;
}

void CacheAll(KivGLShaderCacher& cacher,
              const std::vector<TulPerMaterialTextureContributionMap>& materials) {
    for (int i = 0; i < kMaterials; ++i)
        cacher.ReloadMaterialShader(i, materials[static_cast<std::size_t>(i)], false, false);
    glFinish();
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FirstFrameBesideSecondFrame(benchmark::State& state) {
    if (!MakeContext()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    const auto materials = DistinctMaterials();
    double first = 0.0;
    double second = 0.0;
    std::size_t firstCompiles = 0;
    std::size_t secondCompiles = 0;
    for (auto _ : state) {
        KivGLShaderCacher cacher({}, "bench");
        cacher.SetCurrentLightTally(ThreeLights());
        cacher.ClearAndResizePerMaterialShadersArray(kMaterials);
        auto start = std::chrono::steady_clock::now();
        CacheAll(cacher, materials);
        first += Seconds(start);
        firstCompiles = cacher.CompiledProgramCount();
        start = std::chrono::steady_clock::now();
        CacheAll(cacher, materials);
        second += Seconds(start);
        secondCompiles = cacher.CompiledProgramCount() - firstCompiles;
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["first_frame_programs"] = static_cast<double>(firstCompiles);
    state.counters["programs_per_material"] = static_cast<double>(firstCompiles) / kMaterials;
    state.counters["first_frame_ms"] = first / rounds * 1e3;
    state.counters["second_frame_programs"] = static_cast<double>(secondCompiles);
    state.counters["second_frame_us"] = second / rounds * 1e6;
    state.counters["first_over_second"] = second > 0.0 ? first / second : 0.0;
}

}  // namespace

BENCHMARK(FirstFrameBesideSecondFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
