// One ray-traced frame of a host scene through PluginMain alone, as a host drives it:
// handshake, prepare, render, the pixels read with the row bytes and channel positions the
// engine wrote back, and finish.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;
constexpr int kWidth = 48;
constexpr int kHeight = 32;

}  // namespace

// A red quad filling the view's middle: the centre pixel, read by the channel positions, is red
// and opaque; the corner, past the quad, is not the quad's colour.
TEST(PluginRayTracedFrame, HostReadsARayTracedQuadByTheReportedChannels) {
    for (const bool rayTraceOnly : {true, false}) {
        BridgeSceneKit::HostScene scene;
        scene.AddMesh(BridgeSceneKit::Quad(2.0f, 2.0f, -2.0f),
                      scene.AddMaterial("red", {0.9f, 0.1f, 0.05f}));
        scene.Finish();
        KivScene* scenePointer = scene.Scene();

        TestHost host;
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
        int textureContext = 0;
        state.textureContext = &textureContext;
        state.settings.faceStyle = KivFaceStyle::RayTraced;
        state.renderQuality = KivRenderQuality::Final;
        state.progressivePass = 0;
        std::vector<uint8_t> pixels(kWidth * kHeight * 4 + 16, 0x5a);
        RenderDrawBuffer& b = record.destination;
        b.pixels = pixels.data() + (16 - reinterpret_cast<uintptr_t>(pixels.data()) % 16) % 16;
        b.rowBytes = kWidth * 4;
        b.imageHeight = kHeight;
        b.imageWidth = kWidth;
        b.tileRect = {0, 0, kHeight, kWidth};
        b.documentRect = {0, 0, kHeight, kWidth};
        b.bitsPerChannel = 8;

        ASSERT_EQ(host.Handshake(), 0);
        ASSERT_EQ(host.Call(kPrepare), 0) << rayTraceOnly;
        ASSERT_NE(record.engine, nullptr);
        ASSERT_EQ(host.Call(kRender), 0) << rayTraceOnly;
        auto channel = [&](int x, int y, int c) {
            return b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
        };
        const int cx = kWidth / 2, cy = kHeight / 2;
        EXPECT_EQ(channel(cx, cy, 3), 255) << rayTraceOnly;
        EXPECT_GT(channel(cx, cy, 0), 2 * channel(cx, cy, 1)) << rayTraceOnly;
        EXPECT_GT(channel(cx, cy, 0), 2 * channel(cx, cy, 2)) << rayTraceOnly;
        EXPECT_NE(channel(0, 0, 0), channel(cx, cy, 0)) << rayTraceOnly;
        EXPECT_EQ(state.rayTraceOnly, rayTraceOnly ? 1 : 0);
        EXPECT_EQ(host.Call(kFinish), 0);
        EXPECT_EQ(record.engine, nullptr);
        if (state.tileStats.activeTiles != nullptr) KivMemoryFree(state.tileStats.activeTiles);
        state.tileStats.activeTiles = nullptr;
    }
}
