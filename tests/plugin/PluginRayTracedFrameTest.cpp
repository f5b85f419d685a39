// One ray-traced frame of a host scene through PluginMain alone, as a host drives it:
// handshake, prepare, render, the pixels read with the row bytes and channel positions the
// engine wrote back, and finish. Also which of the host's settings such a frame needs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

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
