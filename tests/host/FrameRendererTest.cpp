// The host's tile and pass loop against a stand-in engine entry point that writes a known
// picture: every pixel carries its own image coordinates, in the engine's blue-green-red
// order, and the tile statistics converge after a set number of passes. The loop must put
// every tile in its place, honour the channel positions the engine reports, stop on the
// statistics, the pass limit, a cancel or an engine error, and give back the active-tile
// map that the engine allocated.

#include "host/FrameRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostProgress.h"
#include "host/MarvanePlugin.h"
#include "state/source/KivPluginParameterBlock.h"
#include "state/source/RenderRecord.h"
#include "tests/host/HostTestScenes.h"

namespace {

using namespace marvane_host;

constexpr int kRayTracerTile = 16;

struct StandInEngine {
    int convergesAfterPasses = 3;
    int failingCall = -1;  // this render call answers out of memory
    int calls = 0;
    std::vector<int> firstTileCounters;  // counters of each call, as row * 100 + column
    std::vector<int> passes;
};
StandInEngine gEngine;

// Writes (x / W, y / H, pass / 16, 1) at image pixel (x, y) in B, G, R, A order.
void WriteTile(RenderRecord& record) {
    RenderDrawBuffer& buffer = record.destination;
    const KivVRect& tile = buffer.tileRect;
    const int pass = record.state.progressivePass;
    for (int y = tile.top; y < tile.bottom; ++y) {
        auto* row = reinterpret_cast<float*>(buffer.pixels +
                                             std::ptrdiff_t(y - tile.top) * buffer.rowBytes);
        for (int x = tile.left; x < tile.right; ++x) {
            float* pixel = row + 4 * (x - tile.left);
            pixel[2] = float(x) / buffer.imageWidth;
            pixel[1] = float(y) / buffer.imageHeight;
            pixel[0] = float(pass) / 16.0f;
            pixel[3] = 1.0f;
        }
    }
    const int16_t bgra[4] = {2, 1, 0, 3};
    std::memcpy(buffer.channelPositions, bgra, sizeof bgra);
}

// The map the engine keeps in the render state: allocated through the record's hook, tile i
// active while the pass is below i mod the convergence count.
void ReportTiles(RenderRecord& record) {
    KivQuorInternalTileStats& stats = record.state.tileStats;
    const RenderDrawBuffer& buffer = record.destination;
    stats.tileSize = kRayTracerTile;
    stats.tilesAcross = (buffer.imageWidth + kRayTracerTile - 1) / kRayTracerTile;
    stats.tilesDown = (buffer.imageHeight + kRayTracerTile - 1) / kRayTracerTile;
    const int count = stats.tilesAcross * stats.tilesDown;
    if (stats.activeTiles == nullptr)
        stats.activeTiles =
            static_cast<uint8_t*>(record.allocationHook(count, __FILE__, __LINE__, false));
    for (int i = 0; i < count; ++i)
        stats.activeTiles[i] = record.state.progressivePass + 1 < gEngine.convergesAfterPasses &&
                               i % gEngine.convergesAfterPasses > record.state.progressivePass;
}

void StandInMain(int16_t selector, KivPluginParameterBlock* parameters, intptr_t*,
                 int16_t* result) {
    RenderRecord& record = *parameters->record;
    *result = 0;
    switch (selector) {
        case HostSelector::Handshake:
            record.version = kKivHandshakeVersion;
            break;
        case HostSelector::Prepare:
            record.engine = &gEngine;
            break;
        case HostSelector::Finish:
            record.engine = nullptr;
            break;
        case HostSelector::Render: {
            if (++gEngine.calls == gEngine.failingCall) {
                *result = -108;
                return;
            }
            gEngine.firstTileCounters.push_back(record.state.hostTileCounters[0] * 100 +
                                                record.state.hostTileCounters[1]);
            gEngine.passes.push_back(record.state.progressivePass);
            if (record.progress != nullptr && record.progress(1, 2) == 0) {
                record.progress = nullptr;  // a cancel is no failure
                return;
            }
            WriteTile(record);
            ReportTiles(record);
            break;
        }
        default:
            break;
    }
}

class FrameRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gEngine = StandInEngine{};
        ResetCancel();
        SetProgressListener({});
        std::string error;
        ASSERT_TRUE(host_tests::BuildSmallScene(scene, textures, error)) << error;
    }
    void TearDown() override {
        SetProgressListener({});
        ResetCancel();
    }
    RenderOutcome Render(const RenderOptions& options) {
        HostLayer layer(*plugin, true);
        return RenderFrame(layer, scene, textures, options);
    }

    ScopedHostMemoryHooks hooks;
    HostScene scene;
    HostTextureStore textures;
    std::unique_ptr<MarvanePlugin> plugin = MarvanePlugin::FromEntry(&StandInMain);
};

RenderOptions SmallPicture(int passes) {
    RenderOptions options;
    options.width = 100;
    options.height = 70;
    options.hostTile = 32;
    options.passes = passes;
    return options;
}

TEST_F(FrameRendererTest, TilesAssembleIntoOnePictureInTheEnginesChannelOrder) {
    const RenderOutcome outcome = Render(SmallPicture(1));
    ASSERT_TRUE(outcome.succeeded) << outcome.error;
    ASSERT_EQ(outcome.picture.width, 100);
    ASSERT_EQ(outcome.picture.height, 70);
    int wrong = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t* p = outcome.picture.At(x, y);
            wrong += std::abs(p[0] - std::lround(255.0 * x / 100)) > 1 ||
                     std::abs(p[1] - std::lround(255.0 * y / 70)) > 1 || p[2] != 0 || p[3] != 255;
        }
    EXPECT_EQ(wrong, 0);
    // 4 × 3 host tiles, the first of the pass with both counters 0, row by row.
    const std::vector<int> counters = {0, 1, 2, 3, 100, 101, 102, 103, 200, 201, 202, 203};
    EXPECT_EQ(gEngine.firstTileCounters, counters);
}

// The material preview is ray traced and refines pass after pass like the main style.
TEST_F(FrameRendererTest, PassesEndWhenNoRayTracerTileIsActiveOrAtTheLimit) {
    struct Case {
        int limit;
        int converge;
        int passes;
        bool converged;
    };
    for (const Case& c : {Case{10, 3, 3, true}, Case{2, 3, 2, false}, Case{10, 1, 1, true}})
        for (const uint64_t style : {kRayTracedStyle, kMaterialPreviewStyle}) {
            gEngine = StandInEngine{};
            gEngine.convergesAfterPasses = c.converge;
            RenderOptions options = SmallPicture(c.limit);
            options.faceStyle = style;
            const RenderOutcome outcome = Render(options);
            ASSERT_TRUE(outcome.succeeded) << outcome.error;
            EXPECT_EQ(outcome.passes, c.passes) << "limit " << c.limit << ", style " << style;
            EXPECT_EQ(outcome.activeTiles == 0, c.converged) << "limit " << c.limit;
            EXPECT_EQ(gEngine.passes.back(), c.passes - 1);
            const uint8_t* p = outcome.picture.At(0, 0);
            EXPECT_NEAR(p[2], 255.0 * (c.passes - 1) / 16, 1.0) << "the last pass is shown";
        }
}

TEST_F(FrameRendererTest, StylesOtherThanRayTracingRenderOnePass) {
    RenderOptions options = SmallPicture(10);
    options.faceStyle = 4;
    const RenderOutcome outcome = Render(options);
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.passes, 1);
    EXPECT_EQ(gEngine.calls, 12);
}

TEST_F(FrameRendererTest, CancelKeepsWhatWasRendered) {
    int polls = 0;
    SetProgressListener([&](int32_t, int32_t) {
        if (++polls == 3) CancelRender();
    });
    const RenderOutcome outcome = Render(SmallPicture(5));
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.passes, 0);
    EXPECT_EQ(gEngine.calls, 3) << "no tile is asked for after the cancel";
    // The first two tiles were rendered, the third not.
    EXPECT_EQ(outcome.picture.At(40, 10)[3], 255);
    EXPECT_EQ(outcome.picture.At(70, 10)[3], 0);
}

TEST_F(FrameRendererTest, AnEngineErrorFailsTheRender) {
    gEngine.failingCall = 2;
    const RenderOutcome outcome = Render(SmallPicture(5));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_NE(outcome.error.find("-108"), std::string::npos) << outcome.error;
    EXPECT_EQ(gEngine.calls, 2);
}

TEST_F(FrameRendererTest, TheActiveTileMapIsGivenBack) {
    const HostMemoryCounts before = HostMemoryCountsNow();
    const RenderOutcome outcome = Render(SmallPicture(2));
    ASSERT_TRUE(outcome.succeeded);
    const HostMemoryCounts after = HostMemoryCountsNow();
    EXPECT_GT(after.allocations, before.allocations);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

TEST(FramingCamera, TheBoxFitsTheNarrowerViewAngle) {
    const KivBoundingBox box = {-1, 3, 1, 0, 2, 1, -2, 2, 0};
    for (const float aspect : {0.5f, 1.0f, 2.0f}) {
        const HostCamera camera = FramingCamera(box, 40.0f, aspect);
        EXPECT_EQ(camera.target, (std::array<float, 3>{1, 1, 0}));
        double d2 = 0;
        for (int a = 0; a < 3; ++a)
            d2 += std::pow(camera.eye[a] - camera.target[a], 2);
        const double radius = 0.5 * std::sqrt(16.0 + 4.0 + 16.0);
        double half = 20.0 * M_PI / 180.0;
        if (aspect < 1.0f) half = std::atan(std::tan(half) * aspect);
        EXPECT_NEAR(std::sqrt(d2), radius / std::sin(half), 1e-3) << "aspect " << aspect;
        EXPECT_GT(camera.eye[1], camera.target[1]) << "seen from above";
    }
}

}  // namespace
