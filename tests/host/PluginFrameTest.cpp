// The built plug-in driven as the editor drives it: loaded by path with dlopen, reached
// through PluginMain alone, from the handshake through preparation and ray-traced frames to
// the finish; every block that the engine took through the host's memory hooks comes back.

#include <gtest/gtest.h>

#include <string>

#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostProgress.h"
#include "host/MarvanePlugin.h"
#include "tests/host/HostTestScenes.h"

namespace {

using namespace marvane_host;

std::unique_ptr<MarvanePlugin> LoadBuiltPlugin() {
    std::string error;
    std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// The red ball seen head-on fills the middle; above the horizon nothing is drawn.
void ExpectBallInTheMiddle(const RgbaImage& picture, int frame) {
    const uint8_t* middle = picture.At(picture.width / 2, picture.height / 2);
    EXPECT_EQ(middle[3], 255) << "frame " << frame;
    EXPECT_GT(middle[0], 2 * middle[1]) << "frame " << frame << ": the ball is red";
    EXPECT_GT(middle[0], 2 * middle[2]) << "frame " << frame;
    EXPECT_EQ(picture.At(0, 0)[3], 0) << "frame " << frame << ": the sky is left clear";
}

TEST(PluginFrame, HandshakeToFinishThroughPluginMainLeavesTheHooksBalanced) {
    ResetCancel();
    const ScopedHostMemoryHooks hooks;
    const HostMemoryCounts before = HostMemoryCountsNow();
    {
        const std::unique_ptr<MarvanePlugin> plugin = LoadBuiltPlugin();
        ASSERT_NE(plugin, nullptr);
        HostScene scene;
        HostTextureStore textures;
        std::string error;
        ASSERT_TRUE(host_tests::BuildSmallScene(scene, textures, error)) << error;

        HostLayer layer(*plugin, true);
        // Nothing but the handshake is served before it.
        EXPECT_EQ(layer.Render(), MarvanePlugin::kNotWritten);
        EXPECT_EQ(layer.Handshake(), 0);
        EXPECT_EQ(layer.Record().version, kKivHandshakeVersion);

        RenderOptions options;
        options.width = 96;
        options.height = 64;
        options.hostTile = 48;  // two host tiles across, two down
        options.passes = 3;
        options.camera = HostCamera{{0.0f, 1.0f, 6.0f}, {0.0f, 1.0f, 0.0f}, 30.0f};
        for (int frame = 0; frame < 2; ++frame) {
            const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
            ASSERT_TRUE(outcome.succeeded) << outcome.error;
            EXPECT_FALSE(outcome.cancelled);
            EXPECT_GE(outcome.passes, 1);
            EXPECT_TRUE(outcome.engineCreated);
            ExpectBallInTheMiddle(outcome.picture, frame);
            EXPECT_EQ(layer.Record().state.tileStats.activeTiles, nullptr)
                << "the host gives the active-tile map back";
        }
        EXPECT_EQ(layer.Finish(), 0);
        EXPECT_FALSE(layer.HasEngine());
    }
    const HostMemoryCounts after = HostMemoryCountsNow();
    EXPECT_GT(after.allocations, before.allocations);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "blocks taken and not given back";
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

TEST(PluginFrame, AZeroProgressAnswerCancelsAndTheNextFrameRendersAgain) {
    ResetCancel();
    const ScopedHostMemoryHooks hooks;
    const std::unique_ptr<MarvanePlugin> plugin = LoadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    HostScene scene;
    HostTextureStore textures;
    std::string error;
    ASSERT_TRUE(host_tests::BuildSmallScene(scene, textures, error)) << error;
    HostLayer layer(*plugin, true);
    RenderOptions options;
    options.width = 96;
    options.height = 64;
    options.passes = 50;
    options.camera = HostCamera{{0.0f, 1.0f, 6.0f}, {0.0f, 1.0f, 0.0f}, 30.0f};

    // The engine asks on every poll while a pass renders; the answer after the cancel is 0.
    int polls = 0;
    SetProgressListener([&](int32_t, int32_t) {
        if (++polls == 2) CancelRender();
    });
    const RenderOutcome cancelled = RenderFrame(layer, scene, textures, options);
    SetProgressListener({});
    EXPECT_TRUE(cancelled.succeeded) << cancelled.error;
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_LT(cancelled.passes, options.passes);
    EXPECT_GE(polls, 2);

    ResetCancel();
    options.passes = 2;
    const RenderOutcome again = RenderFrame(layer, scene, textures, options);
    ASSERT_TRUE(again.succeeded) << again.error;
    EXPECT_FALSE(again.cancelled);
    EXPECT_EQ(again.passes, 2);
    ExpectBallInTheMiddle(again.picture, 1);
}

}  // namespace
