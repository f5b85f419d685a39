// One ray-traced frame of a host scene through PluginMain alone, as a host drives it:
// handshake, prepare, render, the pixels read with the row bytes and channel positions the
// engine wrote back, and finish. Also which of the host's settings such a frame needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/math/GmlVector.h"
#include "base/source/KivPaths.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "scene/source/KivCamera.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/platform/ScopedTestEnvironment.h"
#include "tests/plugin/PluginHost.h"
#include "tests/plugin/RayTracedQuadHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;
constexpr int kWidth = 48;
constexpr int kHeight = 32;

using RedQuadHost = RayTracedQuadHost;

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

namespace {

// Threads that keep every processor they get busy while they live, so that the ray tracer's
// workers are descheduled and resumed at awkward moments, as on a loaded build machine.
class BusyThreads {
  public:
    explicit BusyThreads(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            mThreads.emplace_back([this] {
                uint64_t x = 0x9e3779b97f4a7c15ull;
                while (!mStop.load(std::memory_order_relaxed)) {
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                    if ((x & 0xfff) == 0) std::this_thread::yield();
                }
                mSink.store(x, std::memory_order_relaxed);
            });
    }
    ~BusyThreads() {
        mStop.store(true);
        for (std::thread& t : mThreads)
            t.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

  private:
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mSink{0};
    std::vector<std::thread> mThreads;
};

}  // namespace

// A host tile far wider than high (2100 x 4, each ray-tracer tile of it 16 x 4 pixels),
// rendered by a fresh engine again and again while other threads load the processors: every
// pixel is written every time, and the quad, seen from close by so that it covers the strip's
// middle 70 pixels across and every row, is drawn opaque and red there.
//
// From the default view the quad is only some 4 pixels across in a strip 4 rows high, and the
// strip's centre pixel lies on its edge: one jittered sample a pixel then misses it now and
// then. That, not the tile loop, is what a check of that one pixel once caught.
TEST(PluginRayTracedStripThreaded, AWideStripFourRowsHighIsDrawnWholeEveryTime) {
    constexpr int kStripWidth = 2100;
    constexpr int kStripHeight = 4;
    constexpr int kRuns = 24;
    // Well inside the quad's 70-odd pixels.
    constexpr int kCheckedHalfWidth = 20;
    const BusyThreads load(std::max(2u, std::thread::hardware_concurrency() / 2));
    for (int run = 0; run < kRuns; ++run) {
        RedQuadHost quad(true, kStripWidth, kStripHeight);
        TestHost& host = quad.host;
        KivCamera close;
        const float eye[3] = {0.0f, 0.0f, -1.8f};
        const float target[3] = {0.0f, 0.0f, -2.0f};
        std::memcpy(close.eye, eye, sizeof eye);
        std::memcpy(close.target, target, sizeof target);
        close.fieldOfView = 30.0f;
        KivCameraToRenderState(host.record->state, &close, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
        ASSERT_EQ(host.Handshake(), 0);
        ASSERT_EQ(host.Call(kPrepare), 0);
        ASSERT_EQ(host.Call(kRender), 0) << "run " << run;
        EXPECT_EQ(quad.UntouchedPixels(), 0) << "run " << run;
        int offQuad = 0;
        for (int y = 0; y < kStripHeight; ++y)
            for (int x = kStripWidth / 2 - kCheckedHalfWidth;
                 x < kStripWidth / 2 + kCheckedHalfWidth; ++x)
                offQuad += quad.Channel(x, y, 3) != 255 ||
                           quad.Channel(x, y, 0) <= 2 * quad.Channel(x, y, 1);
        EXPECT_EQ(offQuad, 0) << "run " << run;
        EXPECT_EQ(host.Call(kFinish), 0);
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
