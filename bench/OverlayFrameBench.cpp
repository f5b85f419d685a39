// The overlay layer as the reference host asks for it, through PluginMain alone, measured in
// one run on this machine's software GL. The scene is the host's demo with its spot light;
// the controls are those of `--overlay`: the first opaque object selected with its cage, the
// spot light selected, the axis widget, the ground grid, and here the dimension labels too.
//   1. an overlay frame, and a picking pass, against a plain Solid frame of the same scene
//      and size, in turn (wanted: at most 2 times), and plain frames in a row beside them;
//   2. the live GL objects of the engine's context over 100 overlay frames, then over 100
//      picking (face-ID) passes, with a release (selector 116) in between (wanted: flat);
//   3. what an overlay frame does afresh: the label images it asks the host for, whether the
//      host buffer's mip-maps are made again (a marker written into its level 1 before the
//      frame is gone after it), what a mip-map chain of the buffer costs, what the axis
//      widget adds to a frame, and whether its geometry is cached again for every render
//      (handles that the host edits in place, unannounced, show in the next frame);
//   4. whether a turn of the light's intensity ring (shown while the lighting-effects tool
//      works on the ground) below a tenth of a degree keeps the drawn sector, and whether
//      what it keeps differs from a fresh build at the new value.
// Each time is the median of alternating rounds; nothing here is a test.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/BenchMachineLoad.h"
#include "bench/WallClockRounds.h"
#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostImage.h"
#include "host/HostLayer.h"
#include "host/HostOverlay.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivRenderStyle.h"

namespace {

using namespace marvane_host;

constexpr int kSide = 256;
constexpr int kRounds = 15;
constexpr int kCountedFrames = 100;
constexpr int16_t kRelease = 116;
// The intensity that turns the ring by one degree at the lighting-effects tool's full scale
// of 4.
constexpr float kIntensityPerDegree = 4.0f / 180.0f;

// GL's own values for the few calls made here.
constexpr unsigned kTexture2D = 0x0DE1;
constexpr unsigned kRGBA = 0x1908;
constexpr unsigned kRGBA8 = 0x8058;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kTextureBinding2D = 0x8069;

// The GL calls of this benchmark, from the process's OpenGL library, which the plug-in has
// loaded; they act on the context current at the call: the engine's, inside a host bracket.
struct ProcessGL {
    using GenNames = void (*)(int, unsigned*);
    using DeleteNames = void (*)(int, const unsigned*);
    using IsName = unsigned char (*)(unsigned);
    using CreateName = unsigned (*)();
    using DeleteName = void (*)(unsigned);
    using BindName = void (*)(unsigned, unsigned);
    using TexImage = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    using GetTexImage = void (*)(unsigned, int, unsigned, unsigned, void*);
    using OnTarget = void (*)(unsigned);
    using GetInteger = void (*)(unsigned, int*);
    using Finish = void (*)();

    GenNames genTextures, genBuffers, genFramebuffers, genRenderbuffers, genQueries;
    GenNames genVertexArrays;
    DeleteNames deleteTextures, deleteBuffers, deleteFramebuffers, deleteRenderbuffers;
    DeleteNames deleteQueries, deleteVertexArrays;
    IsName isTexture, isBuffer, isFramebuffer, isRenderbuffer, isProgram, isShader, isQuery;
    IsName isVertexArray;
    CreateName createProgram;
    DeleteName deleteProgram;
    BindName bindTexture;
    TexImage texImage2D;
    GetTexImage getTexImage;
    OnTarget generateMipmap;
    GetInteger getIntegerv;
    Finish finish;
    bool usable = false;

    ProcessGL() {
        void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        bool all = true;
        const auto load = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            all = all && slot != nullptr;
        };
        load(genTextures, "glGenTextures");
        load(genBuffers, "glGenBuffers");
        load(genFramebuffers, "glGenFramebuffers");
        load(genRenderbuffers, "glGenRenderbuffers");
        load(genQueries, "glGenQueries");
        load(genVertexArrays, "glGenVertexArrays");
        load(deleteTextures, "glDeleteTextures");
        load(deleteBuffers, "glDeleteBuffers");
        load(deleteFramebuffers, "glDeleteFramebuffers");
        load(deleteRenderbuffers, "glDeleteRenderbuffers");
        load(deleteQueries, "glDeleteQueries");
        load(deleteVertexArrays, "glDeleteVertexArrays");
        load(isTexture, "glIsTexture");
        load(isBuffer, "glIsBuffer");
        load(isFramebuffer, "glIsFramebuffer");
        load(isRenderbuffer, "glIsRenderbuffer");
        load(isProgram, "glIsProgram");
        load(isShader, "glIsShader");
        load(isQuery, "glIsQuery");
        load(isVertexArray, "glIsVertexArray");
        load(createProgram, "glCreateProgram");
        load(deleteProgram, "glDeleteProgram");
        load(bindTexture, "glBindTexture");
        load(texImage2D, "glTexImage2D");
        load(getTexImage, "glGetTexImage");
        load(generateMipmap, "glGenerateMipmap");
        load(getIntegerv, "glGetIntegerv");
        load(finish, "glFinish");
        usable = all;
    }
};

const ProcessGL& GL() {
    static const ProcessGL gl;
    return gl;
}

// The live objects of one kind: this driver gives names in rising order, so every name
// below a fresh one is scanned.
int LiveOfKind(ProcessGL::GenNames make, ProcessGL::DeleteNames drop, ProcessGL::IsName is) {
    unsigned top = 0;
    make(1, &top);
    int live = 0;
    for (unsigned n = 1; n < top; ++n)
        live += is(n) != 0;
    drop(1, &top);
    return live;
}

struct LiveObjects {
    int textures = 0, buffers = 0, framebuffers = 0, renderbuffers = 0, programs = 0;
    int queries = 0, vertexArrays = 0;
    int Total() const {
        return textures + buffers + framebuffers + renderbuffers + programs + queries +
               vertexArrays;
    }
};

LiveObjects CountLiveObjects() {
    const ProcessGL& gl = GL();
    LiveObjects live;
    live.textures = LiveOfKind(gl.genTextures, gl.deleteTextures, gl.isTexture);
    live.buffers = LiveOfKind(gl.genBuffers, gl.deleteBuffers, gl.isBuffer);
    live.framebuffers = LiveOfKind(gl.genFramebuffers, gl.deleteFramebuffers, gl.isFramebuffer);
    live.renderbuffers = LiveOfKind(gl.genRenderbuffers, gl.deleteRenderbuffers, gl.isRenderbuffer);
    live.queries = LiveOfKind(gl.genQueries, gl.deleteQueries, gl.isQuery);
    live.vertexArrays = LiveOfKind(gl.genVertexArrays, gl.deleteVertexArrays, gl.isVertexArray);
    const unsigned top = gl.createProgram();
    for (unsigned n = 1; n < top; ++n)
        live.programs += gl.isProgram(n) != 0 || gl.isShader(n) != 0;
    gl.deleteProgram(top);
    return live;
}

// The host's resource callback, counting the label images asked for.
KivResourceProviderCallback gHostProvider = nullptr;
int gLabelRequests = 0;

int16_t CountingProvider(const char* name, char* buffer, int32_t size) {
    if (name != nullptr && std::strncmp(name, "@@@", 3) == 0) ++gLabelRequests;
    return gHostProvider(name, buffer, size);
}

void CountLabelRequests(RenderRecord& record) {
    gHostProvider = record.state.resourceProvider;
    record.state.resourceProvider = &CountingProvider;
}

struct Bench {
    std::unique_ptr<MarvanePlugin> plugin;
    HostScene scene;
    HostTextureStore textures;
    OverlayControls controls;
    std::unique_ptr<HostLayer> layer;
    KivLight* spot = nullptr;
    RenderOptions plain;
    bool ready = false;

    Bench() {
        std::string error;
        plugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        if (!plugin || !AddDemoScene(scene, textures, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        scene.AddLight(DemoSpotLight());
        if (!scene.Finish(error) || !controls.Prepare(scene, OverlaySelection{}, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        for (KivLight* light = scene.Scene()->lights; light != nullptr; light = KivListNext(light))
            if (light->kind == KivLightKind::Spot) spot = light;
        layer = std::make_unique<HostLayer>(*plugin, false);
        plain.width = plain.height = plain.hostTile = kSide;
        plain.faceStyle = KivFaceStyle::Smooth;
        plain.camera = DemoCamera();
        plain.adjustRecord = [](RenderRecord& record) {
            record.overlaySettings = KivOverlayRenderSettings{};
        };
        ready = spot != nullptr && GL().usable && Plain().succeeded;
    }

    RenderOutcome Plain() { return RenderFrame(*layer, scene, textures, plain); }

    // An overlay frame; `adjust` changes the controls' settings, `inside` runs in the
    // engine's context after the render call and before the frame ends.
    RenderOutcome Overlay(bool faceIDs, const std::function<void(RenderRecord&)>& adjust = {},
                          const std::function<void()>& inside = {},
                          const std::function<void()>& before = {}) {
        RenderOptions overlay = plain;
        overlay.adjustRecord = [&](RenderRecord& record) {
            controls.Apply(record, kSide, kSide, faceIDs);
            record.overlaySettings.showDimensions = 1;
            CountLabelRequests(record);
            if (adjust) adjust(record);
        };
        overlay.aroundRender = [&](HostLayer& l, bool opening) {
            if (opening) {
                const bool begun = controls.AroundRender(l, true);
                if (begun && before) before();
                return begun;
            }
            if (inside) inside();
            return controls.AroundRender(l, false);
        };
        return RenderFrame(*layer, scene, textures, overlay);
    }

    const KivPelagoOffscreenBuffer* HostBuffer() {
        return layer->Record().overlaySettings.offscreenBuffer;
    }
};

using bench_timing::Median;
using bench_timing::Milliseconds;

std::pair<double, double> TimeBoth(const std::function<void()>& a, const std::function<void()>& b) {
    return bench_timing::TimeBoth(a, b, kRounds, true);
}

void CompareOverlayWithPlain(Bench& bench) {
    const auto [overlay, plain] = TimeBoth([&] { bench.Overlay(false); }, [&] { bench.Plain(); });
    std::printf("overlay frame %dx%d %.2f ms, plain Solid frame %.2f ms, ratio %.2f\n", kSide,
                kSide, overlay, plain, overlay / plain);
    const auto [plainFirst, plainSecond] = TimeBoth([&] { bench.Plain(); }, [&] { bench.Plain(); });
    std::printf("plain Solid frames in a row: %.2f ms and %.2f ms\n", plainFirst, plainSecond);
    const auto [picking, plainAgain] =
        TimeBoth([&] { bench.Overlay(true); }, [&] { bench.Plain(); });
    std::printf("picking pass %.2f ms, plain Solid frame %.2f ms, ratio %.2f\n", picking,
                plainAgain, picking / plainAgain);
}

void CountObjects(Bench& bench, bool faceIDs) {
    std::vector<LiveObjects> counts;
    for (int frame = 0; frame < kCountedFrames; ++frame)
        bench.Overlay(faceIDs, {}, [&] { counts.push_back(CountLiveObjects()); });
    if (counts.size() != kCountedFrames) {
        std::printf("live GL objects: only %zu of %d frames rendered\n", counts.size(),
                    kCountedFrames);
        return;
    }
    const auto largest = std::max_element(counts.begin(), counts.end(),
                                          [](auto& a, auto& b) { return a.Total() < b.Total(); });
    std::printf(
        "live GL objects over %d %s: frames 1, 2, 10, 50, 100: %d %d %d %d %d; largest %d "
        "(frame 100: %d textures, %d buffers, %d framebuffers, %d renderbuffers, %d programs "
        "and shaders, %d queries, %d vertex arrays)\n",
        kCountedFrames, faceIDs ? "picking passes" : "overlay frames", counts[0].Total(),
        counts[1].Total(), counts[9].Total(), counts[49].Total(), counts[99].Total(),
        largest->Total(), counts[99].textures, counts[99].buffers, counts[99].framebuffers,
        counts[99].renderbuffers, counts[99].programs, counts[99].queries, counts[99].vertexArrays);
}

// Level 1 of the host buffer's texture is filled with a marker before the frame; a frame
// that makes the mip-maps again leaves none of it.
void ReportMipMaps(Bench& bench) {
    const ProcessGL& gl = GL();
    const int level1 = 256;
    const std::vector<uint8_t> marker(size_t(level1) * level1 * 4, 0x5A);
    std::vector<uint8_t> written(marker.size()), after(marker.size());
    int bound = 0;
    const auto withTexture = [&](const std::function<void(unsigned)>& work) {
        const KivPelagoOffscreenBuffer* buffer = bench.HostBuffer();
        if (buffer == nullptr) return;
        gl.getIntegerv(kTextureBinding2D, &bound);
        gl.bindTexture(kTexture2D, buffer->texture);
        work(buffer->texture);
        gl.bindTexture(kTexture2D, static_cast<unsigned>(bound));
    };
    bench.Overlay(
        false, {},
        [&] {
            withTexture([&](unsigned) {
                gl.getTexImage(kTexture2D, 1, kRGBA, kUnsignedByte, after.data());
            });
        },
        [&] {
            withTexture([&](unsigned) {
                gl.texImage2D(kTexture2D, 1, int(kRGBA8), level1, level1, 0, kRGBA, kUnsignedByte,
                              marker.data());
                // Read at once, the marker shows that the level is there to be read.
                gl.getTexImage(kTexture2D, 1, kRGBA, kUnsignedByte, written.data());
            });
        });
    const auto markerShare = [&](const std::vector<uint8_t>& level) {
        return 100.0 * double(std::count(level.begin(), level.end(), uint8_t{0x5A})) /
               double(level.size());
    };
    const double kept = markerShare(after);
    std::printf(
        "host buffer level 1: %.1f%% of its bytes the marker before an overlay frame, %.1f%% "
        "after it (mip-maps %s)\n",
        markerShare(written), kept, kept < 50.0 ? "made again in the frame" : "kept");

    // What one mip-map chain of the 512 x 512 buffer costs, in the engine's context.
    std::vector<double> chain;
    bench.Overlay(false, {}, [&] {
        withTexture([&](unsigned) {
            for (int i = 0; i < kRounds; ++i) {
                gl.finish();
                chain.push_back(Milliseconds([&] {
                    gl.generateMipmap(kTexture2D);
                    gl.finish();
                }));
            }
        });
    });
    if (!chain.empty())
        std::printf("one mip-map chain of the host buffer: %.3f ms\n", Median(chain));
}

// Pixels in which two overlay pictures differ by more than 2 in any channel.
int Differing(const RgbaImage& a, const RgbaImage& b) {
    if (a.pixels.size() != b.pixels.size()) return -1;
    int differing = 0;
    for (size_t i = 0; i < a.pixels.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c)
            differs = differs || std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 2;
        differing += differs;
    }
    return differing;
}

void ReportLabelsAndAxisWidget(Bench& bench) {
    gLabelRequests = 0;
    bench.Overlay(false);
    const int oneFrame = gLabelRequests;
    gLabelRequests = 0;
    for (int i = 0; i < 10; ++i)
        bench.Overlay(false);
    std::printf("label images asked of the host: %d in one overlay frame, %d in the next ten\n",
                oneFrame, gLabelRequests);

    const auto hideAxisWidget = [](RenderRecord& record) {
        record.overlaySettings.axisWidget.flags = 0;
    };
    const auto [with, without] =
        TimeBoth([&] { bench.Overlay(false); }, [&] { bench.Overlay(false, hideAxisWidget); });
    std::printf("overlay frame with the axis widget %.2f ms, without it %.2f ms, ratio %.2f\n",
                with, without, with / without);

    // The host shrinks the widget's handles in place and tells the engine nothing: geometry
    // cached afresh for every render shows it in the next frame.
    KivScene* widget = bench.layer->Record().overlaySettings.axisWidget.axisWidgetScene;
    if (widget == nullptr) return;
    const RgbaImage before = bench.Overlay(false).picture;
    const auto scaleHandles = [&](float factor) {
        for (KivMesh* mesh : widget->meshes)
            for (int32_t v = 0; v < mesh->vertexCount; ++v)
                for (float& c : mesh->vertices[v])
                    c *= factor;
    };
    scaleHandles(0.7f);
    const RgbaImage shrunk = bench.Overlay(false).picture;
    scaleHandles(1.0f / 0.7f);
    std::printf(
        "axis widget handles shrunk in place, unannounced: the next overlay frame "
        "differs in %d pixels\n",
        Differing(before, shrunk));
}

void ReportRingThreshold(Bench& bench) {
    KivLight& spot = *bench.spot;
    const float base = spot.intensity;
    // The ring shows while the lighting-effects tool works on the ground plane.
    const auto tool = [](RenderRecord& record) {
        RenderState& state = record.state;
        state.lightingEffectsToolActive = 1;
        const float ground[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        std::memcpy(state.lightingEffectsPlane, ground, sizeof ground);
    };
    const auto at = [&](float degrees) {
        spot.intensity = base + degrees * kIntensityPerDegree;
        return bench.Overlay(false, tool).picture;
    };
    const RgbaImage first = at(0.0f);
    const RgbaImage nudged = at(0.08f);  // below the threshold: the sector stays
    bench.layer->Call(kRelease);         // the next frame builds every element afresh
    const RgbaImage fresh = at(0.08f);
    const RgbaImage turned = at(1.0f);  // past it: built again
    spot.intensity = base;
    if (const char* folder = std::getenv("OVERLAY_BENCH_PICTURES")) {
        std::string error;
        WritePNGFile(std::string(folder) + "/overlay.png", first, error);
        WritePNGFile(std::string(folder) + "/turned.png", turned, error);
        WritePNGFile(std::string(folder) + "/plain.png", bench.Plain().picture, error);
    }
    std::printf(
        "intensity ring: 0.08 degree on differs from the frame before in %d pixels; a fresh "
        "build at that value differs from what was kept in %d; a 1 degree turn in %d\n",
        Differing(first, nudged), Differing(nudged, fresh), Differing(fresh, turned));
}

}  // namespace

int main() {
    Bench bench;
    if (!bench.ready) {
        std::fprintf(stderr, "the engine could not draw the demo scene\n");
        return 1;
    }
    // The first overlay frame makes the host buffer and caches the controls' resources.
    if (!bench.Overlay(false).succeeded || !bench.Overlay(true).succeeded) {
        std::fprintf(stderr, "the engine could not draw the overlay layer\n");
        return 1;
    }
    CompareOverlayWithPlain(bench);
    ReportLabelsAndAxisWidget(bench);
    ReportMipMaps(bench);
    ReportRingThreshold(bench);
    CountObjects(bench, false);
    bench.layer->Call(kRelease);
    CountObjects(bench, true);
    bench_load::PrintMachineLoad();
    bench.layer->Finish();
    return 0;
}
