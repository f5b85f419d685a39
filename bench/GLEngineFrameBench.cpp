// What the engine adds to an OpenGL frame, as ratios measured in one run on this machine's
// software GL:
//   1. a warm Solid frame of 512 x 512 through PluginMain (state save and restore, caching
//      check, readback and post-processing included) against KivGLRenderer::RenderScene of
//      the same cached scene called directly into the same frame target (wanted: at most 1.2);
//   2. readback with both alpha rules of 1024 x 1024 against a bare glReadPixels of it;
//   3. the count of live GL objects of the engine's context over 100 frames with a release
//      (selector 116) every 10 frames (wanted: flat);
//   4. a frame of four host tiles against the whole frame (wanted: at most 1.3).
// Each figure is the median of its repetitions; nothing here is a test.

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivLog.h"
#include "bench/PluginFrameKit.h"
#include "bench/WallClockRounds.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

using BridgeSceneKit::Float3;
using BridgeSceneKit::MeshShape;
using BridgeSceneKit::Triangle;
using PluginFrameKit::kHandshake;
using PluginFrameKit::kPrepare;
using PluginFrameKit::kRender;

constexpr int kSide = 512;
constexpr int kReadbackSide = 1024;
constexpr int kRepetitions = 15;
constexpr int16_t kRelease = 116;
// The four host tiles of the picture: top, left, bottom, right.
constexpr int kHalf = kSide / 2;
constexpr std::array<std::array<int, 4>, 4> kQuarters{{{0, 0, kHalf, kHalf},
                                                       {0, kHalf, kHalf, kSide},
                                                       {kHalf, 0, kSide, kHalf},
                                                       {kHalf, kHalf, kSide, kSide}}};

// A sphere of 64 x 128 quads (16,128 triangles) in front of a wall.
MeshShape Sphere(float radius, float z) {
    constexpr int kRings = 64;
    constexpr int kSegments = 128;
    MeshShape shape;
    for (int r = 0; r <= kRings; ++r) {
        const float theta = float(M_PI) * r / kRings;
        for (int s = 0; s <= kSegments; ++s) {
            const float phi = 2.0f * float(M_PI) * s / kSegments;
            shape.positions.push_back(Float3{radius * std::sin(theta) * std::cos(phi),
                                             radius * std::cos(theta),
                                             z + radius * std::sin(theta) * std::sin(phi)});
        }
    }
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const int a = r * (kSegments + 1) + s, b = a + kSegments + 1;
            shape.triangles.push_back(Triangle{a, a + 1, b});
            shape.triangles.push_back(Triangle{a + 1, b + 1, b});
        }
    return shape;
}

struct Scene {
    Scene() {
        host.AddMesh(BridgeSceneKit::Quad(8.0f, 6.0f, -4.0f), host.AddMaterial("wall"));
        host.AddMesh(Sphere(1.2f, -2.0f), host.AddMaterial("ball", {0.8f, 0.3f, 0.2f}));
        host.Finish();
    }
    BridgeSceneKit::HostScene host;
};

// A host layer for interactive Solid frames into 8-bit tiles, whose engine is a probe made
// here, so that the benchmark reaches the engine's renderer too.
struct GLFrame {
    explicit GLFrame(Scene& scene) : frame(scene.host, kSide, kSide), bytes(kSide * kSide * 4) {
        RenderState& state = frame.record->state;
        // The kit's ray-traced preparation set the GL-off flag, which the engine never clears.
        state.rayTraceOnly = 0;
        state.glOff = 0;
        state.settings.faceStyle = KivFaceStyle::Smooth;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        state.resourceProvider = kivtest::ServeResourceFolder;
        state.screenDepthWidth = kSide;
        state.screenDepthHeight = kSide;
        // The plug-in's own engine goes; a probe engine of the same class takes its place.
        frame.Call(PluginFrameKit::kFinish);
        frame.record->engine = nullptr;
        probe = new GLEngineProbe;
        frame.record->engine = static_cast<KivIGLEngine*>(probe);
        probe->BindRenderRecord(frame.record.get());
        int error = 0;
        usable = probe->Initialize(error) && error == 0;
        probe->BindRenderRecord(frame.record.get());
    }
    // One render call for the tile [left, right) x [top, bottom) of the picture.
    int16_t Tile(int top, int left, int bottom, int right) {
        RenderDrawBuffer& b = frame.record->destination;
        b = RenderDrawBuffer{};
        b.pixels = bytes.data();
        b.rowBytes = (right - left) * 4;
        b.imageHeight = kSide;
        b.imageWidth = kSide;
        b.tileRect = {top, left, bottom, right};
        b.documentRect = {0, 0, kSide, kSide};
        b.bitsPerChannel = 8;
        const int16_t result = frame.Call(kRender);
        // The host has told the engine of its changes; the next call finds the list as it was.
        frame.record->displayList->changed = 0;
        return result;
    }
    int16_t Whole() { return Tile(0, 0, kSide, kSide); }
    int16_t FourTiles() {
        int16_t result = 0;
        for (const auto& t : kQuarters)
            result = std::max(result, Tile(t[0], t[1], t[2], t[3]));
        return result;
    }

    PluginFrameKit::PluginFrame frame;
    std::vector<uint8_t> bytes;
    GLEngineProbe* probe = nullptr;
    bool usable = false;
};

using bench_timing::Median;
using bench_timing::Milliseconds;

// Both works timed in turn, kRepetitions times each, medians.
std::pair<double, double> TimeBoth(const std::function<void()>& a, const std::function<void()>& b) {
    return bench_timing::TimeBoth(a, b, kRepetitions, false);
}

// The live objects of the current context: this driver gives names in rising order, so every
// name below a fresh one is scanned.
int LiveGLObjects() {
    int live = 0;
    GLuint top = 0;
    glGenTextures(1, &top);
    for (GLuint n = 1; n < top; ++n)
        live += glIsTexture(n) == GL_TRUE;
    glDeleteTextures(1, &top);
    glGenBuffers(1, &top);
    for (GLuint n = 1; n < top; ++n)
        live += glIsBuffer(n) == GL_TRUE;
    glDeleteBuffers(1, &top);
    glGenFramebuffers(1, &top);
    for (GLuint n = 1; n < top; ++n)
        live += glIsFramebuffer(n) == GL_TRUE;
    glDeleteFramebuffers(1, &top);
    glGenRenderbuffers(1, &top);
    for (GLuint n = 1; n < top; ++n)
        live += glIsRenderbuffer(n) == GL_TRUE;
    glDeleteRenderbuffers(1, &top);
    top = glCreateProgram();
    for (GLuint n = 1; n < top; ++n)
        live += (glIsProgram(n) == GL_TRUE || glIsShader(n) == GL_TRUE);
    glDeleteProgram(top);
    return live;
}

void CompareWithRenderScene(GLFrame& gl) {
    GLEngineProbe& engine = *gl.probe;
    int err = 0;
    auto direct = [&] {
        engine.BindRenderRecord(gl.frame.record.get());
        engine.fGLContextManager->ActivateCurrentGLContext();
        engine.BindFrameTarget(kSide, kSide);
        RCONTEXT()->SetViewport(0, 0, kSide, kSide);
        RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
        engine.fRenderers.GL()->RenderScene(err);
        glFinish();
        engine.fGLContextManager->DeactivateCurrentGLContext();
    };
    const auto [plugin, scene] = TimeBoth([&] { gl.Whole(); }, direct);
    std::printf("warm Solid frame %dx%d: PluginMain %.2f ms, RenderScene %.2f ms, ratio %.2f\n",
                kSide, kSide, plugin, scene, plugin / scene);
}

void CompareReadback(GLFrame& gl) {
    GLEngineProbe& engine = *gl.probe;
    std::vector<uint8_t> pixels(size_t(kReadbackSide) * kReadbackSide * 4);
    RenderDrawBuffer& b = gl.frame.record->destination;
    b = RenderDrawBuffer{};
    b.pixels = pixels.data();
    b.rowBytes = kReadbackSide * 4;
    b.imageHeight = kReadbackSide;
    b.imageWidth = kReadbackSide;
    b.tileRect = {0, 0, kReadbackSide, kReadbackSide};
    b.documentRect = b.tileRect;
    b.bitsPerChannel = 8;
    engine.BindRenderRecord(gl.frame.record.get());
    engine.fGLContextManager->ActivateCurrentGLContext();
    engine.BindFrameTarget(kReadbackSide, kReadbackSide);
    RCONTEXT()->SetColorBufferClearValue(0.2f, 0.4f, 0.6f, 0.5f);
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor);
    engine.fFrame.fAnalysis.fRenderAnalysisFlags =
        KIV_RENDER_NEEDS_OPENGL | KIV_POSTPROCESS_INVERT_ALPHA | KIV_POSTPROCESS_DIVIDE_BY_ALPHA;
    int error = 0;
    const auto [readback, bare] = TimeBoth(
        [&] {
            b.rowBytes = kReadbackSide * 4;
            engine.DoGLReadback(error, &b);
        },
        [&] {
            glReadPixels(0, 0, kReadbackSide, kReadbackSide, GL_BGRA, GL_UNSIGNED_BYTE,
                         pixels.data());
        });
    engine.fGLContextManager->DeactivateCurrentGLContext();
    std::printf(
        "readback and post-processing %dx%d: %.2f ms, bare glReadPixels %.2f ms, "
        "ratio %.2f\n",
        kReadbackSide, kReadbackSide, readback, bare, readback / bare);
}

void CountObjects(GLFrame& gl) {
    std::vector<int> counts;
    for (int frame = 1; frame <= 100; ++frame) {
        gl.Whole();
        gl.probe->fGLContextManager->ActivateCurrentGLContext();
        counts.push_back(LiveGLObjects());
        gl.probe->fGLContextManager->DeactivateCurrentGLContext();
        if (frame % 10 == 0) gl.frame.Call(kRelease);
    }
    std::printf(
        "live GL objects after frames 1, 10, 11, 50, 91, 100: %d %d %d %d %d %d; "
        "largest %d\n",
        counts[0], counts[9], counts[10], counts[49], counts[90], counts[99],
        *std::max_element(counts.begin(), counts.end()));
}

// The scene renderer alone into a cleared width x height, with the camera that the last
// frame call set up: the median of kRepetitions calls.
double SceneAlone(GLFrame& gl, int width, int height) {
    GLEngineProbe& engine = *gl.probe;
    int err = 0;
    std::vector<double> times;
    for (int i = 0; i < kRepetitions; ++i) {
        times.push_back(Milliseconds([&] {
            engine.fGLContextManager->ActivateCurrentGLContext();
            engine.BindFrameTarget(width, height);
            RCONTEXT()->SetViewport(0, 0, width, height);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, width, height);
            RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
            glDisable(GL_SCISSOR_TEST);
            engine.fRenderers.GL()->RenderScene(err);
            glFinish();
            engine.fGLContextManager->DeactivateCurrentGLContext();
        }));
    }
    return Median(times);
}

void CompareTiles(GLFrame& gl) {
    const auto [tiled, whole] = TimeBoth([&] { gl.FourTiles(); }, [&] { gl.Whole(); });
    std::printf("four host tiles %.2f ms, whole frame %.2f ms, ratio %.2f\n", tiled, whole,
                tiled / whole);
    // The same tile again and again: what one call costs when nothing of the view changes.
    const int h = kSide / 2;
    const auto [oneTile, again] =
        TimeBoth([&] { gl.Tile(0, 0, h, h); }, [&] { gl.Tile(0, 0, h, h); });
    std::printf("one host tile of %dx%d, repeated: %.2f ms\n", h, h, 0.5 * (oneTile + again));
    // The scene renderer alone, with the camera and the cleared viewport of each tile that
    // the engine set up, against the same for the whole frame: what the GL driver makes of
    // tiling, which the engine cannot go below. Without the clear, the depth left by the call
    // before would reject every fragment and show the geometry alone.
    double sceneTiles = 0.0;
    for (const auto& t : kQuarters) {
        gl.Tile(t[0], t[1], t[2], t[3]);
        sceneTiles += SceneAlone(gl, t[3] - t[1], t[2] - t[0]);
    }
    gl.Whole();
    const double sceneWhole = SceneAlone(gl, kSide, kSide);
    std::printf(
        "RenderScene alone: four cleared tiles %.2f ms (one %.2f ms), whole %.2f ms, "
        "ratio %.2f\n",
        sceneTiles, 0.25 * sceneTiles, sceneWhole, sceneTiles / sceneWhole);
}

}  // namespace

int main(int argc, char** argv) {
    Scene scene;
    GLFrame gl(scene);
    // --log: the engine's log on the standard error stream (the engine's preparation sets it).
    if (argc > 1 && std::string(argv[1]) == "--log") KivSetLogMode(kKivLogStdErr, nullptr);
    const int16_t first = gl.usable ? gl.Whole() : -1;
    if (first != 0 || gl.Whole() != 0) {
        std::fprintf(stderr, "the engine could not draw a Solid frame (%d)\n", first);
        return 1;
    }
    // The readback's larger frame target comes last but for the object count, so that the
    // frame and tile figures clear a target of their own size.
    CompareWithRenderScene(gl);
    CompareTiles(gl);
    CompareReadback(gl);
    CountObjects(gl);
    return 0;
}
