// Cached meshes drawn by the render core in the engine's offscreen context: a warm frame
// (synchronisation, scene walk, draw) of one mesh of 100,000 triangles beside a bare
// glDrawElements of the same arrays from buffers of its own with the same program
// (WarmFrameOverBareDraw, target at most 1.15); ten meshes beside one (TenMeshesOverOne,
// target at most 12); and the time and uploaded bytes of a frame of a still, a moved and a
// posed scene. Each draw is timed to glFinish; ratios are of medians measured in one run.

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/GLBenchKit.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"

namespace {

// The grid spans 1.8 of the 2 units of clip space, about 922 pixels here, so with 250 columns a
// cell is under 4 pixels wide.
constexpr int kViewportPixels = 1024;
constexpr int kRounds = 31;

// Constant white through the default program, all triangles in one call.
class WhiteSwitcher : public TulIMaterialSwitcher {
  public:
    // BareDraw::Draw calls this too, so both sides of the ratio draw with the same program, colour
    // and texture state.
    void InitializeShadingState() override {
        KivActivateDefaultShader();
        KivDisableTextureForDefaultShader();
        KivDisableVertexColorsInDefaultShader();
        KivSetConstantColor4f(1, 1, 1, 1);
    }
    bool SwitchMaterial(int) override { return true; }
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>&) override {}
    bool IsMaterialSwitchNeeded() const override { return false; }
    bool IsFlatShadingMode() const override { return false; }
};

// A cols × rows grid (2·cols·rows triangles) over part of clip space, with normals.
boost::shared_ptr<fake::Geometry> Grid(const std::string& id, int cols, int rows, float x0,
                                       float x1) {
    // Both loops run to and including the last line, giving (cols + 1)·(rows + 1) shared vertices:
    // 251 × 201 = 50,451 for the 250 × 200 grid.
    auto g = boost::make_shared<fake::Geometry>();
    g->SetUniqueIDText(id);
    // The hash text is set once and neither Move nor Pose touches it, so the geometry itself
    // counts as unchanged from frame to frame.
    g->SetHashText(id);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            g->positions.insert(g->positions.end(),
                                {x0 + (x1 - x0) * i / cols, -0.9f + 1.8f * j / rows, 0.0f});
            g->normals.insert(g->normals.end(), {0.0f, 0.0f, 1.0f});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // Corners of one cell: a and b on row j, c and d above them. With cols = 100, i = 0
            // and j = 1 they are 101, 102, 202 and 203, giving the counter-clockwise triangles
            // (101, 102, 203) and (101, 203, 202).
            const int a = j * (cols + 1) + i, b = a + 1, c = a + cols + 1, d = c + 1;
            g->indices.insert(g->indices.end(), {a, b, d, a, d, c});
        }
    return g;
}

bool MakeContext() {
    // The static local runs the set-up on the first call only. Later benchmarks share that context
    // and its state, and a failure is remembered, not retried.
    static const bool ready = [] {
        if (!glbench::MakeOffscreenContext()) return false;
        glViewport(0, 0, kViewportPixels, kViewportPixels);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // With both matrices at identity the grid's positions are clip-space coordinates as they
        // stand.
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        return true;
    }();
    return ready;
}

// Meshes in the cacher, with what a frame does to them.
struct Scene {
    // Lives as long as the scene, so what one Frame caches is there for the next; a fresh cacher
    // would make every frame a cold one.
    boost::shared_ptr<TulGeometryCacher> cacher = boost::make_shared<TulGeometryCacher>();
    boost::shared_ptr<WhiteSwitcher> switcher = boost::make_shared<WhiteSwitcher>();
    // The three vectors run in parallel, one entry a mesh; an entry in bones is null when the
    // scene is not posable.
    std::vector<boost::shared_ptr<TulITransformedMeshDataSource>> meshes;
    std::vector<boost::shared_ptr<fake::Transform>> transforms;
    std::vector<boost::shared_ptr<fake::Bones>> bones;
    long frame = 0;

    Scene(int count, int cols, int rows, bool posable) {
        for (int m = 0; m < count; ++m) {
            // Meshes stand side by side with a small gap. For count = 10, m = 1 spans −0.76 to
            // −0.58 and m = 2 starts at −0.57; a single mesh spans −0.95 to 0.85.
            const float x0 = -0.95f + 1.9f * m / count, x1 = x0 + 1.8f / count;
            auto g = Grid("mesh" + std::to_string(m), cols, rows, x0, x1);
            auto transform = boost::make_shared<fake::Transform>();
            transform->FromString("placed-0");
            boost::shared_ptr<fake::Bones> skeleton;
            if (posable) {
                skeleton = boost::make_shared<fake::Bones>();
                skeleton->AddBone(gml::Matrix4f::Identity());
                // Every vertex follows the one bone with full weight, so changing a single matrix
                // poses the whole mesh.
                for (int v = 0; v < g->GetVertexCount(); ++v)
                    skeleton->AddInfluence(0, v, 1.0f);
                skeleton->SetHashText("pose-0");
            }
            meshes.push_back(fake::MakeMesh(g, skeleton, nullptr, transform));
            transforms.push_back(transform);
            bones.push_back(skeleton);
        }
    }
    // The offset alternates between 0.001 and 0, about half a pixel, so the scene never drifts out
    // of view. The text carries the frame number and so is new each time, even when the matrix
    // returns to an earlier value.
    void Move() {
        ++frame;
        for (auto& t : transforms) {
            t->matrix = fake::Translation(0.001f * (frame % 2), 0.0f, 0.0f);
            t->FromString(("placed-" + std::to_string(frame)).c_str());
        }
    }
    // Needs a scene built with posable = true, since it writes through every entry of bones.
    void Pose() {
        ++frame;
        for (auto& b : bones) {
            b->matrices[0] = fake::Translation(0.0f, 0.001f * (frame % 2), 0.0f);
            b->SetHashText("pose-" + std::to_string(frame));
        }
    }
    void Frame() {
        // CacheGeometryNode's arguments, shared by all meshes of the frame; nothing here reads
        // them afterwards.
        bool t = false, c = false, b = false, m = false;
        int n = 0;
        for (const auto& mesh : meshes)
            cacher->CacheGeometryNode(mesh, t, c, b, m, n);
        cacher->EnumerateCachedGeometryNodes();
        // The renderer is a temporary, so building it is part of every measured frame.
        TulSceneRenderer(cacher, switcher).WalkDisplayListTreeStreamGeometry(false, 1, nullptr);
    }
};

// The same arrays as the first mesh of a scene, in buffers of their own.
struct BareDraw {
    unsigned positions = kInvalidGLName, indices = kInvalidGLName;
    int indexCount = 0;

    // Uploads once, outside the timed draws, and needs a current context. The geometry is read
    // only here, so the reference need not outlive the constructor.
    explicit BareDraw(const fake::Geometry& g) {
        positions = KivGenGLName(KivGLNameKind::Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, positions);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.positions.size() * sizeof(float)),
                     g.positions.data(), GL_STATIC_DRAW);
        indices = KivGenGLName(KivGLNameKind::Buffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(g.indices.size() * sizeof(int)), g.indices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        indexCount = static_cast<int>(g.indices.size());
    }
    ~BareDraw() {
        KivGLDeleteBuffer(positions);
        KivGLDeleteBuffer(indices);
    }
    void Draw(WhiteSwitcher& shading) const {
        shading.InitializeShadingState();
        glBindBuffer(GL_ARRAY_BUFFER, positions);
        glEnableVertexAttribArray(0);
        // Tightly packed positions are the only attribute fed; the normals are left out.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        // With an element buffer bound, the null pointer means offset 0 into it.
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
};

void WarmFrameOverBareDraw(benchmark::State& state) {
    if (!MakeContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    Scene scene(1, 250, 200, false);  // 100,000 triangles
    // Fills the cacher before timing starts, so the first measured frame is already warm.
    scene.Frame();
    const BareDraw bare(static_cast<const fake::Geometry&>(*scene.meshes[0]->mGeometry));
    double ratio = 0.0;
    for (auto _ : state)
        ratio = glbench::MedianRatio([&] { scene.Frame(); }, [&] { bare.Draw(*scene.switcher); },
                                     kRounds, GL_COLOR_BUFFER_BIT);
    state.counters["ratio"] = ratio;
}
// One iteration is enough, as MedianRatio repeats the draws kRounds times itself.
BENCHMARK(WarmFrameOverBareDraw)->Iterations(1)->Unit(benchmark::kMillisecond);

void TenMeshesOverOne(benchmark::State& state) {
    if (!MakeContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    // Ten narrow grids cover about the same width as the single one, so the pixels filled stay
    // nearly equal while triangles and meshes grow tenfold.
    Scene one(1, 100, 50, false), ten(10, 100, 50, false);  // 10,000 triangles a mesh
    one.Frame();
    ten.Frame();
    double ratio = 0.0;
    for (auto _ : state)
        ratio = glbench::MedianRatio([&] { ten.Frame(); }, [&] { one.Frame(); }, kRounds,
                                     GL_COLOR_BUFFER_BIT);
    state.counters["ratio"] = ratio;
}
BENCHMARK(TenMeshesOverOne)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames of ten meshes of 10,000 triangles; the scene changes as the argument says
// (0 still, 1 moved, 2 posed) before each frame.
void SceneFrame(benchmark::State& state) {
    if (!MakeContext()) {
        state.SkipWithError("no offscreen OpenGL context or no default program");
        return;
    }
    const int change = static_cast<int>(state.range(0));
    // Only the posed case gets bones, so the still and moved scenes carry no skinning.
    Scene scene(10, 100, 50, change == 2);
    scene.Frame();
    uint64_t bytes = 0;
    for (auto _ : state) {
        // The change is made before the byte count and the timer start, so only the frame's
        // response to it is measured.
        if (change == 1) scene.Move();
        if (change == 2) scene.Pose();
        const uint64_t before = KivTotalBytesPushedToGeometryGPUMemory();
        state.SetIterationTime(
            glbench::SecondsToFinish([&] { scene.Frame(); }, GL_COLOR_BUFFER_BIT));
        bytes += KivTotalBytesPushedToGeometryGPUMemory() - before;
    }
    state.counters["uploaded bytes/frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.SetLabel(change == 0 ? "still" : change == 1 ? "moved" : "posed");
}
// Manual time makes the table show the seconds given to SetIterationTime, leaving out Move and
// Pose.
BENCHMARK(SceneFrame)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
