// Every mode's pixels, pinned through PluginMain as the reference host drives it: each row of
// the engine's render-mode table, the ray-traced styles that every host offers besides the
// table, the overlay layer with its face-ID image, and a texture-space frame, each reduced to
// one digest, on both builds of the ray tracer's walks. A change that is meant to keep the
// pictures (a speed change, a new shape of the code) must keep every digest.
//
// The digests are exact because everything that makes a pixel is fixed here: the scenes and
// cameras, the sizes and host tiles, the ray tracer's pass count, its one worker and the seed
// of the C library's rand() stream from which it draws its sample tables, and the one OpenGL
// driver of this machine, a software rasterizer that computes the same bits for the same
// calls. They hold on this machine and driver only; another driver or processor family may
// round differently, and then the pins are taken again. The two builds of the walks give the
// same answers to the bit, so both paths share one table.
//
// Re-pinning: a change that alters pixels on purpose fails here and prints every row's
// actual digest as a table to paste over kPins below, after the pictures have been looked at
// (MARVANE_LOOK_DIR writes each frame as NAME.png).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostImage.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostOverlay.h"
#include "host/HostProgress.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "host/RenderModes.h"
#include "host/VolumeScene.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/KivRenderStyle.h"
#include "tests/platform/ThisCaseAlone.h"

namespace {

using namespace marvane_host;

constexpr int kWidth = 72;
constexpr int kHeight = 52;
// Host tiles with odd edges on both sides: 40 + 32 across, 40 + 12 down.
constexpr int kHostTile = 40;
constexpr int kRayTracedPasses = 2;
constexpr int kVolumeEdge = 24;
constexpr uint64_t kPaintMaskStyle = 0x400000;
constexpr unsigned kRandSeed = 1;  // the C library's own start

struct Pin {
    const char* name;
    uint64_t digest;
};

// clang-format off
constexpr Pin kPins[] = {
    {"Volume Normal", 0x569045ac7485e73bull},
    {"Volume Maximum Intensity Projection", 0xd6d89d739fd2347aull},
    {"Volume Alpha Blended", 0x4ba81e84900073caull},
    {"Volume Transfer Function", 0x5a311f234cb71d80ull},
    {"Volume Solid Shaded Volume", 0xb4f2d3e38c718d08ull},
    {"Solid", 0x82d62a35a42c5782ull},
    {"Unlit Texture", 0x47f351bdf63172b3ull},
    {"Flat", 0x646c20fd15dddb23ull},
    {"Constant", 0xc12baf1e94a31881ull},
    {"Bounding Box", 0x700167849523b745ull},
    {"Normals", 0xaf1fa928446c8d02ull},
    {"Depth Map", 0x5467eb3f4dbd8249ull},
    {"Paint Mask", 0xd60438d741198759ull},
    {"Cartoon", 0xfed0a1b5daea5828ull},
    {"Lighting Only", 0x14c7d5643fe3d9f2ull},
    {"Edges Constant", 0xfe8c13e378053439ull},
    {"Edges Flat", 0xfda75b85148bebe9ull},
    {"Edges Solid", 0xc6b17ace4d21ca15ull},
    {"Edges Bounding Box", 0x6a24f9bac70f3229ull},
    {"Vertices Constant", 0x01d35e95711262f8ull},
    {"Vertices Flat", 0x408d35d7129616eeull},
    {"Vertices Solid", 0x408d35d7129616eeull},
    {"Vertices Bounding Box", 0x6f59dc726648b479ull},
    {"Stereo Red/Blue", 0xc5dfaac38d93b921ull},
    {"Stereo Vertical Interlaced", 0xb55b21df0184fc7cull},
    {"Stereo Horizontal Interlaced", 0x953e7153fdf7892cull},
    {"Stereo Side-by-Side Parallel", 0x4895404022eeb210ull},
    {"Stereo Side-by-Side Cross-Eyed", 0x63bacd941d04c093ull},
    {"Stereo Side-by-Side Mirror Split", 0x10fd8d60595f8954ull},
    {"Stereo Alioscopy", 0x1f459d8bb02a8fb2ull},
    {"Sketch", 0x0453fc07c1f1f3c0ull},
    {"Ray Traced", 0x69b1479e59946650ull},
    {"Material Preview", 0x8077a92ecf4f3f82ull},
    {"Ray Traced Edges", 0x0141c721dbbf7369ull},
    {"Ray Traced Vertices", 0x9f994dae24a1bab5ull},
    {"Ray Traced Bounding Box", 0x75bdf94a4dc175f8ull},
    {"Overlay", 0xd08a378016babc15ull},
    {"Overlay Face IDs", 0xed2752e2f773d384ull},
    {"Texture Space", 0xaaf4c271fd323c01ull},
};
// clang-format on

// 64-bit FNV-1a over bytes.
class Digest {
  public:
    void Add(const uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            mValue ^= bytes[i];
            mValue *= 0x100000001B3ull;
        }
    }
    void Add(uint32_t word) {
        const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                  uint8_t(word >> 24)};
        Add(bytes, 4);
    }
    uint64_t Value() const { return mValue; }

  private:
    uint64_t mValue = 0xCBF29CE484222325ull;
};

uint64_t PictureDigest(const RgbaImage& picture) {
    Digest digest;
    digest.Add(uint32_t(picture.width));
    digest.Add(uint32_t(picture.height));
    digest.Add(picture.pixels.data(), picture.pixels.size());
    return digest.Value();
}

// Two things of the library that the pins must hold fixed, which the host does not reach (it
// calls nothing but PluginMain), found by their symbols in the library the host has loaded:
// the switch between the builds of the ray tracer's walks, and the ray tracer's worker pool.
class PluginInternals {
  public:
    PluginInternals() {
        mLibrary = dlopen(MarvanePlugin::DefaultPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (mLibrary == nullptr) return;
        mSetWalks = reinterpret_cast<decltype(&Quor::setWalkKernels)>(
            dlsym(mLibrary, "_ZN4Quor14setWalkKernelsENS_11WalkKernelsE"));
        mPool =
            reinterpret_cast<PoolFunction>(dlsym(mLibrary, "_ZN4Quor15ThreadLoopGroup6createEv"));
    }
    ~PluginInternals() {
        // Back to the fastest build, as the library chose at start.
        if (mSetWalks != nullptr && !mSetWalks(Quor::WalkKernels::Avx2))
            mSetWalks(Quor::WalkKernels::Baseline);
        if (mLibrary != nullptr) dlclose(mLibrary);
    }
    PluginInternals(const PluginInternals&) = delete;
    PluginInternals& operator=(const PluginInternals&) = delete;

    bool Found() const { return mSetWalks != nullptr && mPool != nullptr; }
    // False where this processor cannot run the build.
    bool UseWalks(Quor::WalkKernels build) const { return mSetWalks(build); }
    // Each of the ray tracer's workers draws its own jitter sequence and takes the next tile
    // as it comes free, so its pixels repeat from run to run only with one worker. The pool
    // is made once per process, with a worker for each processor that the thread making it
    // may run on: made here from a thread held to one processor, it keeps one worker. The
    // number of workers, which is more than one when the pool was made earlier.
    int MakeOneWorkerPool() const {
        cpu_set_t allowed, one;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed))
            ++first;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) return 0;
        const int workers = mPool()->getNumThreads();
        sched_setaffinity(0, sizeof allowed, &allowed);
        return workers;
    }

  private:
    using PoolFunction = Quor::ThreadLoopGroup* (*)();
    void* mLibrary = nullptr;
    decltype(&Quor::setWalkKernels) mSetWalks = nullptr;
    PoolFunction mPool = nullptr;
};

enum class SceneKind { Demo, DemoWithSpotLight, PreviewSphere, Volume };

bool BuildScene(SceneKind kind, HostScene& scene, HostTextureStore& textures,
                RenderOptions& options, std::string& error) {
    bool built = false;
    switch (kind) {
        case SceneKind::Demo:
        case SceneKind::DemoWithSpotLight:
            built = AddDemoScene(scene, textures, error);
            if (kind == SceneKind::DemoWithSpotLight) scene.AddLight(DemoSpotLight());
            options.camera = DemoCamera();
            break;
        case SceneKind::PreviewSphere:
            built = AddPreviewSphereScene(scene, textures, error);
            options.camera = PreviewSphereCamera();
            break;
        case SceneKind::Volume:
            built = AddVolumeScene(scene, textures, error, kVolumeEdge);
            options.camera = VolumeCamera();
            break;
    }
    return built && scene.Finish(error);
}

RenderOptions FrameOptions() {
    RenderOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.hostTile = kHostTile;
    options.passes = kRayTracedPasses;
    return options;
}

struct Frame {
    explicit Frame(std::string name) : name(std::move(name)) {}
    std::string name;
    uint64_t digest = 0;
    std::string error;  // empty when the frame rendered
};

void KeepPicture(const std::string& name, const RgbaImage& picture) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    std::string error;
    WritePNGFile(std::string(folder) + "/pinned-" + ModeFileName(name) + ".png", picture, error);
}

// One picture of a fresh layer: the scene, the options the mode sets, one frame, the finish.
Frame RenderMode(const MarvanePlugin& plugin, const std::string& name, SceneKind kind,
                 const std::function<void(RenderOptions&)>& mode) {
    Frame frame(name);
    HostScene scene;
    HostTextureStore textures;
    RenderOptions options = FrameOptions();
    if (!BuildScene(kind, scene, textures, options, frame.error)) return frame;
    mode(options);
    HostLayer layer(plugin, true);
    const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
    layer.Finish();
    if (!outcome.succeeded) {
        frame.error = outcome.error;
        return frame;
    }
    frame.digest = PictureDigest(outcome.picture);
    KeepPicture(name, outcome.picture);
    return frame;
}

// The overlay layer of the demo with its controls, and the face-ID image of its picking pass
// as the host reads it: each pixel's code and the type of the control state that holds it.
// As a host asks for them, after a plain frame has made the engine's context.
std::vector<Frame> RenderOverlayFrames(const MarvanePlugin& plugin) {
    std::vector<Frame> frames{Frame("Overlay"), Frame("Overlay Face IDs")};
    HostScene scene;
    HostTextureStore textures;
    RenderOptions options = FrameOptions();
    std::string error;
    OverlayControls controls;
    if (!BuildScene(SceneKind::DemoWithSpotLight, scene, textures, options, error) ||
        !controls.Prepare(scene, OverlaySelection{}, error)) {
        frames[0].error = frames[1].error = error;
        return frames;
    }
    options.faceStyle = KivFaceStyle::Smooth;
    options.hostTile = std::max(kWidth, kHeight);
    HostLayer layer(plugin, true);
    const RenderOutcome plain = RenderFrame(layer, scene, textures, options);
    for (int i = 0; i < 2 && plain.succeeded; ++i) {
        const bool faceIDs = i == 1;
        RenderOptions overlay = options;
        overlay.adjustRecord = [&](RenderRecord& record) {
            controls.Apply(record, kWidth, kHeight, faceIDs);
        };
        overlay.aroundRender = [&](HostLayer& l, bool before) {
            return controls.AroundRender(l, before);
        };
        const RenderOutcome outcome = RenderFrame(layer, scene, textures, overlay);
        if (!outcome.succeeded) {
            frames[i].error = outcome.error;
            continue;
        }
        if (!faceIDs) {
            frames[i].digest = PictureDigest(outcome.picture);
            KeepPicture(frames[i].name, outcome.picture);
            continue;
        }
        Digest digest;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const PickedControl picked = controls.Pick(layer.Record(), x, y);
                digest.Add(picked.code);
                digest.Add(uint32_t(picked.found ? picked.type : -1));
            }
        frames[i].digest = digest.Value();
    }
    if (!plain.succeeded) frames[0].error = frames[1].error = plain.error;
    layer.Finish();
    return frames;
}

// The table's rows as the engine reports them at preparation.
std::vector<RenderModeRow> ReportedModes(const MarvanePlugin& plugin) {
    HostLayer layer(plugin, true);
    RenderState& state = layer.Record().state;
    InitializeRenderState(state);
    InitializeRenderSettings(state.settings);
    SetOpenGLHostFields(state);
    layer.Handshake();
    layer.Prepare();
    const std::vector<RenderModeRow> rows = layer.RenderModes();
    layer.Finish();
    return rows;
}

// Every pinned frame, in the order of kPins: the table's rows on the scenes that the host's
// all-modes run gives them (the volume document for the volume rows, the preview sphere for
// the paint mask), the ray-traced styles, the overlay layer, and the texture-space pass.
std::vector<Frame> RenderEveryFrame(const MarvanePlugin& plugin) {
    std::vector<Frame> frames;
    for (const RenderModeRow& row : ReportedModes(plugin)) {
        const TableMode mode{TableModeName(row), row.group, row.style};
        const bool paintMask = mode.group == "faces" && mode.style == kPaintMaskStyle;
        const SceneKind kind = mode.group == "volume" ? SceneKind::Volume
                               : paintMask            ? SceneKind::PreviewSphere
                                                      : SceneKind::Demo;
        frames.push_back(RenderMode(plugin, mode.name, kind, [&](RenderOptions& options) {
            ApplyTableMode(mode, options);
            if (paintMask) {
                options.paintUpperFacing = 0.8f;
                options.paintLowerFacing = 0.2f;
            }
        }));
    }
    frames.push_back(RenderMode(plugin, kRayTracedModeName, SceneKind::Demo,
                                [](RenderOptions& o) { o.faceStyle = kRayTracedStyle; }));
    frames.push_back(RenderMode(plugin, kMaterialPreviewModeName, SceneKind::PreviewSphere,
                                [](RenderOptions& o) { o.faceStyle = kMaterialPreviewStyle; }));
    for (const std::string& name : RayTracedPrimitiveModeNames()) {
        const RayTracedPrimitives primitives = *RayTracedPrimitivesOfMode(name);
        frames.push_back(RenderMode(plugin, name, SceneKind::Demo, [&](RenderOptions& o) {
            o.faceStyle = kRayTracedStyle;
            o.edges = primitives.edges;
            o.vertices = primitives.vertices;
        }));
    }
    for (Frame& frame : RenderOverlayFrames(plugin))
        frames.push_back(std::move(frame));
    // The texture layouts of the demo's meshes, each texel the normal of its surface point.
    frames.push_back(RenderMode(plugin, "Texture Space", SceneKind::Demo, [](RenderOptions& o) {
        o.faceStyle = KivFaceStyle::Normals;
        o.adjustRecord = [](RenderRecord& record) {
            record.state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        };
    }));
    return frames;
}

std::string PasteReadyTable(const std::vector<Frame>& frames) {
    std::string table = "constexpr Pin kPins[] = {\n";
    for (const Frame& frame : frames) {
        char line[160];
        std::snprintf(line, sizeof line, "    {\"%s\", 0x%016" PRIx64 "ull},\n", frame.name.c_str(),
                      frame.digest);
        table += line;
    }
    return table + "};\n";
}

class PinnedModePixels : public ::testing::TestWithParam<Quor::WalkKernels> {};

TEST_P(PinnedModePixels, EveryModeKeepsItsPinnedPixels) {
    // The ray tracer's pool must be made here, with one worker: among other cases, this one
    // runs alone.
    if (!kivtest::RunningAlone()) {
        kivtest::TakeTheResultOfARunAlone();
        return;
    }
    ResetCancel();
    const ScopedHostMemoryHooks hooks;
    std::string error;
    const std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    const PluginInternals internals;
    ASSERT_TRUE(internals.Found()) << "the plug-in's walk switch and worker pool";
    ASSERT_EQ(internals.MakeOneWorkerPool(), 1)
        << "the ray tracer's pool was made before this test; run it in a process of its own";
    if (!internals.UseWalks(GetParam())) GTEST_SKIP() << "this processor has no AVX2 with FMA";
    // The ray tracer's sample tables come from the C library's one rand() stream, which the
    // plug-in shares with this process: seeded, each path starts from the same point.
    std::srand(kRandSeed);

    const std::vector<Frame> frames = RenderEveryFrame(*plugin);
    ASSERT_GT(frames.size(), 36u);
    for (const Frame& frame : frames)
        EXPECT_TRUE(frame.error.empty()) << frame.name << ": " << frame.error;

    bool same = frames.size() == std::size(kPins);
    for (std::size_t i = 0; same && i < frames.size(); ++i)
        same = frames[i].name == kPins[i].name && frames[i].digest == kPins[i].digest;
    if (same) return;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Pin* pin = i < std::size(kPins) ? &kPins[i] : nullptr;
        if (pin == nullptr || frames[i].name != pin->name || frames[i].digest != pin->digest)
            ADD_FAILURE() << frames[i].name << " differs from its pin";
    }
    ADD_FAILURE() << "Every frame's digest, to paste over kPins once the pictures are right:\n"
                  << PasteReadyTable(frames);
}

INSTANTIATE_TEST_SUITE_P(WalkBuilds, PinnedModePixels,
                         ::testing::Values(Quor::WalkKernels::Baseline, Quor::WalkKernels::Avx2),
                         [](const ::testing::TestParamInfo<Quor::WalkKernels>& info) {
                             return info.param == Quor::WalkKernels::Avx2 ? "Avx2" : "Baseline";
                         });

}  // namespace
