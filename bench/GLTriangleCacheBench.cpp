// A triangle cache of 100,000 vertex-coloured triangles drawn by GL, beside a bare
// glDrawArrays of the same data from buffers of its own with the same program, in the
// engine's offscreen context. Each draw is timed to glFinish. CacheOverBareDraw reports the
// ratio of the two medians measured in one run (target: at most 1.3).

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "ui/source/gldraw/KivGLTriangleCache.h"

namespace {

constexpr int kTriangles = 100000;
// Three vertices to a triangle, so 300,000: the size of both bare buffers, the count DrawBare
// passes to glDrawArrays, and what the cache must report before the scene counts as ready.
constexpr int kVertices = 3 * kTriangles;
constexpr int kViewportPixels = 1024;

// The context, the cache and the bare buffers, made once for the program.
struct Scene {
    GLTriangleCache cache;
    unsigned positions = kInvalidGLName;
    unsigned colours = kInvalidGLName;
    // Stays false when the constructor returns early, and the buffer names then stay invalid, so
    // each benchmark checks it before drawing.
    bool ready = false;

    Scene() {
        CGLContextObj context = KivInitCocoaOpenGLOffscreenContext(false);
        // The order matters: GL functions are loaded only once a context is current, and the ||
        // chain stops at the first failure.
        if (context == nullptr || CGLSetCurrentContext(context) != kCGLNoError ||
            !LoadGLFunctions())
            return;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
        glViewport(0, 0, kViewportPixels, kViewportPixels);
        // With no depth test or blending, overlapping triangles simply overwrite each other in
        // draw order, and SecondsToFinish needs to clear only the colour.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // Identity matrices make the positions below clip coordinates, where one unit is 512 of
        // the 1024 pixels. An offset of 0.008 is thus about 4 pixels either way, and the farthest
        // corner, at 0.98 + 0.008 = 0.988, stays inside the viewport.
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        // Small triangles of about 8 pixels across, scattered over the viewport.
        std::mt19937 random(20261228u);
        std::uniform_real_distribution<float> where(-0.98f, 0.98f), offset(-0.008f, 0.008f),
            channel(0.0f, 1.0f);
        for (int t = 0; t < kTriangles; ++t) {
            const float x = where(random), y = where(random);
            const gml::Vector4f corners[3] = {
                gml::Point(x + offset(random), y + offset(random), 0),
                gml::Point(x + offset(random), y + offset(random), 0),
                gml::Point(x + offset(random), y + offset(random), 0)};
            const gml::Vector4f colour(channel(random), channel(random), channel(random), 1.0f);
            const gml::Vector4f colours3[3] = {colour, colour, colour};
            cache.AddColoredTriangle(corners, colours3, 0);
        }
        cache.PushOntoGPU();
        // The bare buffers are filled from the cache's own arrays after the push, so both draws
        // get the same data in the same order.
        positions = Upload(cache.mVertices.get());
        colours = Upload(cache.mColors.get());
        // The count confirms that both sides draw the same number of vertices; a GL error still
        // pending from the setup also makes the scene unusable.
        ready = cache.mVertexCount == kVertices && glGetError() == GL_NO_ERROR;
    }

    static unsigned Upload(const gml::Vector4f* data) {
        const unsigned buffer = KivGenGLName(KivGLNameKind::Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // DrawBare reads this with four floats per vertex and stride 0, so the vectors must be
        // tightly packed: 300,000 x 16 bytes = 4.8 MB a buffer.
        glBufferData(GL_ARRAY_BUFFER, kVertices * sizeof(gml::Vector4f), data, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return buffer;
    }
};

Scene& TheScene() {
    // Built on the first call, when a benchmark is already running; a failed setup is kept and not
    // tried again.
    static Scene scene;
    return scene;
}

void DrawBare(const Scene& scene) {
    KivActivateDefaultShader();
    KivEnableVertexColorsInDefaultShader();
    glBindBuffer(GL_ARRAY_BUFFER, scene.positions);
    glEnableVertexAttribArray(0);
    // The pointer call records the buffer bound at that moment, so each buffer is bound just
    // before its own attribute is set.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, scene.colours);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, kVertices);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void DrawCache(Scene& scene) {
    scene.cache.DrawTriangles(true);
}

template <typename Draw>
double SecondsToFinish(Scene& scene, Draw draw) {
    glClear(GL_COLOR_BUFFER_BIT);
    // Waits for the clear and any earlier work, which would otherwise be counted in the draw's
    // time.
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    draw(scene);
    // GL may return before it has drawn anything; without this wait the clock could stop at
    // submission.
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Draw>
void TimeDraws(benchmark::State& state, Draw draw) {
    // Fetched before the timing loop, so the setup never enters a measured iteration.
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(SecondsToFinish(scene, draw));
    // The rate is triangles times iterations over the summed manual time: draws of 5 ms each would
    // give 20 million a second.
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(kTriangles), benchmark::Counter::kIsIterationInvariantRate);
}

void BareDrawArrays(benchmark::State& state) {
    TimeDraws(state, DrawBare);
}
// UseManualTime makes the library use the times given to SetIterationTime, which leave out the
// clear.
BENCHMARK(BareDrawArrays)->UseManualTime()->Unit(benchmark::kMillisecond);

void TriangleCacheDraw(benchmark::State& state) {
    TimeDraws(state, DrawCache);
}
BENCHMARK(TriangleCacheDraw)->UseManualTime()->Unit(benchmark::kMillisecond);

// Alternating draws, so that both see the same machine; the medians' ratio.
void CacheOverBareDraw(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    constexpr int kRounds = 31;
    double ratio = 0.0;
    for (auto _ : state) {
        std::vector<double> bare, cached;
        // One unrecorded draw of each, so that first-use costs stay out of the medians.
        SecondsToFinish(scene, DrawBare);
        SecondsToFinish(scene, DrawCache);
        for (int round = 0; round < kRounds; ++round) {
            bare.push_back(SecondsToFinish(scene, DrawBare));
            cached.push_back(SecondsToFinish(scene, DrawCache));
        }
        // With 31 rounds, index 15 has 15 values on either side, so a partial sort is enough for
        // the exact median.
        std::nth_element(bare.begin(), bare.begin() + kRounds / 2, bare.end());
        std::nth_element(cached.begin(), cached.begin() + kRounds / 2, cached.end());
        // Above 1 the cache is slower: 6 ms against 5 ms gives 1.2.
        ratio = cached[kRounds / 2] / bare[kRounds / 2];
    }
    state.counters["ratio"] = ratio;
}
// One iteration is enough, as it already holds 31 timed draws of each kind.
BENCHMARK(CacheOverBareDraw)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
