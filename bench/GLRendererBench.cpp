// The GL scene renderer in the engine's offscreen context at 512 × 512:
//   - WarmFrameOverBareDraw: a warm short pass of one mesh of 100,000 triangles, one material
//     and one infinite light without shadows, beside one glDrawElements of the same positions
//     and indices from buffers of its own with the default program (target at most 1.15);
//     also the same pass with the GPU resource cacher's per-frame caching in front of it, the
//     pass beside the bare draw with the material's own program, and a constant-colour pass
//     beside the bare draw;
//   - MaterialSwitchesPerSecond: material switches of a scene of 200 materials, each switch
//     passing the lights, material, matrices, environment and textures of the material.
// Each draw is timed to glFinish; ratios are of medians measured in one run.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/GLBenchKit.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"

namespace {

constexpr int kViewportPixels = 512;
constexpr int kRounds = 31;
constexpr int kGridColumns = 250;
constexpr int kGridRows = 200;  // 100,000 triangles
constexpr int kMaterialCount = 200;

// The mesh's positions and triangles in buffers of their own, drawn in one call with the
// default program.
struct BareDraw {
    unsigned positions = kInvalidGLName, indices = kInvalidGLName;
    int indexCount = 0;

    explicit BareDraw(const KivMesh& mesh) {
        positions = KivGenGLName(KivGLNameKind::Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, positions);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertexCount * 3 * sizeof(float)),
                     mesh.vertices, GL_STATIC_DRAW);
        indices = KivGenGLName(KivGLNameKind::Buffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        indexCount = mesh.triangleCount * 3;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(int)),
                     mesh.triangles, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    ~BareDraw() {
        KivGLDeleteBuffer(positions);
        KivGLDeleteBuffer(indices);
    }
    // With program 0 the default program in white; else that program as it was left.
    void Draw(unsigned program = 0) const {
        if (program == 0) {
            KivActivateDefaultShader();
            KivSetConstantColor4f(1, 1, 1, 1);
        } else {
            glUseProgram(program);
        }
        glBindBuffer(GL_ARRAY_BUFFER, positions);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
};

void WarmFrameOverBareDraw(benchmark::State& state) {
    if (!glbench::MakeOffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    rendertest::RendererScene scene;
    scene.host.AddMaterial()->specular = {0.0f, 0.0f, 0.0f};
    const KivMesh* mesh = scene.AddGrid(kGridColumns, kGridRows, 1.9f, 0);
    scene.AddInfiniteLight(0.0f, 0.5f, 1.0f);
    scene.Prepare();
    const rendertest::OffscreenTarget target(kViewportPixels);
    const KivRenderMode mode = rendertest::SolidFacesMode();
    scene.Draw(mode);
    const BareDraw bare(*mesh);
    // The material's own program as the pass left it: the same fragment work, no renderer.
    GLint materialProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &materialProgram);
    const KivRenderMode constant = rendertest::SolidFacesMode(KivRenderStyle::ConstantColor);
    double ratio = 0.0, withCaching = 0.0, sameProgram = 0.0, constantColour = 0.0;
    for (auto _ : state) {
        ratio = glbench::MedianRatio([&] { scene.Draw(mode); }, [&] { bare.Draw(); }, kRounds,
                                     GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sameProgram = glbench::MedianRatio(
            [&] { scene.Draw(mode); }, [&] { bare.Draw(static_cast<unsigned>(materialProgram)); },
            kRounds, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        constantColour = glbench::MedianRatio([&] { scene.Draw(constant); }, [&] { bare.Draw(); },
                                              kRounds, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        withCaching = glbench::MedianRatio(
            [&] {
                scene.host.CacheFrame(scene.cacher);
                scene.Draw(mode);
            },
            [&] { bare.Draw(); }, kRounds, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    state.counters["ratio"] = ratio;
    state.counters["with_caching_ratio"] = withCaching;
    state.counters["over_same_program"] = sameProgram;
    state.counters["constant_colour_ratio"] = constantColour;
}
BENCHMARK(WarmFrameOverBareDraw)->Iterations(1)->Unit(benchmark::kMillisecond);

void MaterialSwitchesPerSecond(benchmark::State& state) {
    if (!glbench::MakeOffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    rendertest::RendererScene scene;
    for (int m = 0; m < kMaterialCount; ++m) {
        KivMaterial* material = scene.host.AddMaterial();
        material->diffuse = {m / float(kMaterialCount), 0.5f, 0.5f};
        material->shininess = 0.1f + 0.8f * m / kMaterialCount;
        scene.AddSquare(0.01f, 0.0f, m);
    }
    scene.AddInfiniteLight(0.0f, 0.5f, 1.0f);
    scene.AddInfiniteLight(1.0f, 0.0f, 1.0f);
    scene.Prepare();
    const rendertest::OffscreenTarget target(kViewportPixels);
    scene.renderer.BindRenderMode(rendertest::SolidFacesMode());
    scene.renderer.SetGLMatrices();
    for (int m = 0; m < kMaterialCount; ++m)
        scene.renderer.SwitchMaterial(m);
    std::vector<double> rounds;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int m = 0; m < kMaterialCount; ++m)
                scene.renderer.SwitchMaterial(m);
            glFinish();
            rounds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["switches_per_second"] = kMaterialCount / glbench::Median(rounds);
}
BENCHMARK(MaterialSwitchesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
