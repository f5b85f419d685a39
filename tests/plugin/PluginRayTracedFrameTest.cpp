// One ray-traced frame of a host scene through PluginMain alone, as a host drives it:
// handshake, prepare, render, the pixels read with the row bytes and channel positions the
// engine wrote back, and finish. Also which of the host's settings such a frame needs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/source/KivPaths.h"
#include "platform/KivCocoaOpenGLOffscreenContext.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/platform/ScopedTestEnvironment.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;
constexpr int kWidth = 48;
constexpr int kHeight = 32;
constexpr uint8_t kUntouched = 0x5a;

// A red quad filling the view's middle, and a host record set up for a ray-traced frame of it
// into an 8-bit buffer of width x height pixels.
struct RedQuadHost {
    RedQuadHost(bool rayTraceOnly, int width, int height) : width(width), height(height) {
        scene.AddMesh(BridgeSceneKit::Quad(2.0f, 2.0f, -2.0f),
                      scene.AddMaterial("red", {0.9f, 0.1f, 0.05f}));
        scene.Finish();
        scenePointer = scene.Scene();
        RenderRecord& record = *host.record;
        RenderState& state = record.state;
        record.sceneSlot = &scenePointer;
        record.displayList = scene.List();
        state.groundPlaneBox = scene.Box();
        KivCalculateDefaultCamera(scene.Box(), state, false);
        state.rayTraceOnly = rayTraceOnly ? 1 : 0;
        state.pixelAspectRatio = 1.0f;
        state.shadowQuality = 3;
        state.ownTarget = 1;
        state.textureContext = &textureContext;
        state.settings.faceStyle = KivFaceStyle::RayTraced;
        state.renderQuality = KivRenderQuality::Final;
        state.progressivePass = 0;
        pixels.assign(static_cast<size_t>(width) * height * 4 + 16, kUntouched);
        RenderDrawBuffer& b = record.destination;
        b.pixels = pixels.data() + (16 - reinterpret_cast<uintptr_t>(pixels.data()) % 16) % 16;
        b.rowBytes = width * 4;
        b.imageHeight = height;
        b.imageWidth = width;
        b.tileRect = {0, 0, height, width};
        b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = 8;
    }
    ~RedQuadHost() {
        RenderState& state = host.record->state;
        if (state.tileStats.activeTiles != nullptr) KivMemoryFree(state.tileStats.activeTiles);
        state.tileStats.activeTiles = nullptr;
    }
    RedQuadHost(const RedQuadHost&) = delete;
    RedQuadHost& operator=(const RedQuadHost&) = delete;

    uint8_t Channel(int x, int y, int c) const {
        const RenderDrawBuffer& b = host.record->destination;
        return b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
    }
    // Pixels of the buffer that still hold the host's filler in every byte.
    int UntouchedPixels() const {
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bool untouched = true;
                for (int c = 0; c < 4; ++c)
                    untouched = untouched && Channel(x, y, c) == kUntouched;
                count += untouched ? 1 : 0;
            }
        }
        return count;
    }

    BridgeSceneKit::HostScene scene;
    KivScene* scenePointer = nullptr;
    TestHost host;
    int textureContext = 0;
    int width;
    int height;
    std::vector<uint8_t> pixels;
};

}  // namespace

// The centre pixel, read by the channel positions, is red and opaque; the corner, past the
// quad, is not the quad's colour.
TEST(PluginRayTracedFrame, HostReadsARayTracedQuadByTheReportedChannels) {
    for (const bool rayTraceOnly : {true, false}) {
        RedQuadHost quad(rayTraceOnly, kWidth, kHeight);
        TestHost& host = quad.host;
        ASSERT_EQ(host.Handshake(), 0);
        ASSERT_EQ(host.Call(kPrepare), 0) << rayTraceOnly;
        ASSERT_NE(host.record->engine, nullptr);
        ASSERT_EQ(host.Call(kRender), 0) << rayTraceOnly;
        const int cx = kWidth / 2, cy = kHeight / 2;
        EXPECT_EQ(quad.Channel(cx, cy, 3), 255) << rayTraceOnly;
        EXPECT_GT(quad.Channel(cx, cy, 0), 2 * quad.Channel(cx, cy, 1)) << rayTraceOnly;
        EXPECT_GT(quad.Channel(cx, cy, 0), 2 * quad.Channel(cx, cy, 2)) << rayTraceOnly;
        EXPECT_NE(quad.Channel(0, 0, 0), quad.Channel(cx, cy, 0)) << rayTraceOnly;
        EXPECT_EQ(host.record->state.rayTraceOnly, rayTraceOnly ? 1 : 0);
        EXPECT_EQ(host.Call(kFinish), 0);
        EXPECT_EQ(host.record->engine, nullptr);
    }
}

// What a ray-traced frame needs of the host: a pixel aspect (0 is success with the buffer
// untouched) and a non-empty tile rectangle (an empty one is the engine's code 4, which the
// host sees as -50). The own-target byte and the texture context are GL matters: without them
// the frame is ray traced whole.
TEST(PluginRayTracedFrame, OnlyPixelAspectAndTileAreNeededOfTheHost) {
    enum class Change { None, NoOwnTarget, NoTextureContext, NoPixelAspect, EmptyTile };
    struct Case {
        Change change;
        int width;
        int16_t result;
        bool drawn;
    };
    const Case cases[] = {
        {Change::None, kWidth, 0, true},
        {Change::NoOwnTarget, kWidth, 0, true},
        {Change::NoTextureContext, kWidth, 0, true},
        {Change::NoPixelAspect, kWidth, 0, false},
        {Change::EmptyTile, kWidth, -50, false},
    };
    for (const bool rayTraceOnly : {true, false}) {
        for (const Case& c : cases) {
            const int height = kHeight;
            RedQuadHost quad(rayTraceOnly, c.width, height);
            TestHost& host = quad.host;
            RenderState& state = host.record->state;
            if (c.change == Change::NoOwnTarget) state.ownTarget = 0;
            if (c.change == Change::NoTextureContext) state.textureContext = nullptr;
            ASSERT_EQ(host.Handshake(), 0);
            ASSERT_EQ(host.Call(kPrepare), 0);
            if (c.change == Change::NoPixelAspect) state.pixelAspectRatio = 0.0f;
            if (c.change == Change::EmptyTile) host.record->destination.tileRect = {};
            const int label = static_cast<int>(c.change) + 10 * rayTraceOnly;
            EXPECT_EQ(host.Call(kRender), c.result) << label;
            EXPECT_EQ(quad.UntouchedPixels(), c.drawn ? 0 : c.width * height) << label;
            if (c.drawn) {
                EXPECT_EQ(quad.Channel(c.width / 2, height / 2, 3), 255) << label;
            }
        }
    }
}

// The hardware tier through PluginMain alone: a host that allows the engine its own context
// is offered the 31 modes on this machine, with GPU-usable 1; "no_gl.txt" beside the
// application or a failed host OpenGL leaves the 7 modes of no OpenGL. In every tier a frame
// in a GL mode (Solid) comes back ray traced: the quad is there, not an empty picture.
TEST(PluginRayTracedFrame, TierDecidesTheModesAndGLModeFramesStillShowTheQuad) {
    struct Case {
        const char* what;
        bool marker;
        int8_t hostGLStatus;
        int32_t rows;
        uint8_t gpuUsable;
    };
    const Case cases[] = {
        {"full tier", false, 0, 31, 1},
        {"no_gl.txt", true, 0, 7, 0},
        {"host OpenGL failed", false, -1, 7, 0},
    };
    for (const Case& c : cases) {
        std::optional<ScopedMarkerFile> marker;
        if (c.marker) marker.emplace("no_gl.txt");
        RedQuadHost quad(false, kWidth, kHeight);
        TestHost& host = quad.host;
        RenderState& state = host.record->state;
        state.hostGLStatus = c.hostGLStatus;
        ASSERT_EQ(host.Handshake(), 0);
        EXPECT_EQ(host.Call(kPrepare), 0) << c.what;
        EXPECT_EQ(host.record->renderModeCount, c.rows) << c.what;
        EXPECT_EQ(host.record->gpuUsable, c.gpuUsable) << c.what;
        ASSERT_NE(host.record->renderModeStyles, nullptr) << c.what;

        state.settings.faceStyle = KivFaceStyle::Smooth;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        EXPECT_EQ(host.Call(kRender), 0) << c.what;
        const int cx = kWidth / 2, cy = kHeight / 2;
        EXPECT_EQ(quad.Channel(cx, cy, 3), 255) << c.what;
        EXPECT_GT(quad.Channel(cx, cy, 0), 2 * quad.Channel(cx, cy, 1)) << c.what;
        EXPECT_EQ(quad.UntouchedPixels(), 0) << c.what;
        EXPECT_EQ(host.Call(kFinish), 0) << c.what;
    }
}

// Two layers' engines in one process: each prepares its own context, and finishing the
// first leaves the second rendering.
TEST(PluginRayTracedFrame, FinishingOneLayerLeavesTheOtherWorking) {
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    RedQuadHost first(false, kWidth, kHeight);
    RedQuadHost second(false, kWidth, kHeight);
    for (RedQuadHost* layer : {&first, &second}) {
        ASSERT_EQ(layer->host.Handshake(), 0);
        ASSERT_EQ(layer->host.Call(kPrepare), 0);
        EXPECT_EQ(layer->host.record->renderModeCount, 31);
    }
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 2);
    ASSERT_EQ(first.host.Call(kFinish), 0);
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 1);

    RenderState& state = second.host.record->state;
    state.settings.faceStyle = KivFaceStyle::Smooth;
    state.renderQuality = KivRenderQuality::InteractiveLow;
    ASSERT_EQ(second.host.Call(kRender), 0);
    EXPECT_EQ(second.Channel(kWidth / 2, kHeight / 2, 3), 255);
    EXPECT_EQ(second.UntouchedPixels(), 0);
    ASSERT_EQ(second.host.Call(kFinish), 0);
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live);
}
