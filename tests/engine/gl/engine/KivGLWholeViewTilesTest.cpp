// Host tiles of one view cut from one drawing of the whole view: which pictures are drawn
// whole (up to the largest frame the context draws in one piece, and a budget of pixels),
// and a picture above the offscreen context's 2048 a side drawn once for all its tiles, each
// tile bit for bit the picture drawn as one tile.

#include "engine/gl/engine/KivGLWholeViewTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateInit.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"

namespace {

using EngineFrameKit::Frame;
using EngineFrameKit::TwoQuads;

// The frame made a plain interactive frame, which whole-view drawing serves: a Depth Map,
// whose pixels need nothing but the geometry.
void MakePlain(Frame& frame) {
    frame.record->state.settings.faceStyle = KivFaceStyle::DepthMap;
    frame.record->state.renderQuality = KivRenderQuality::InteractiveLow;
}

// A plain interactive frame's record for the host's tile at the top left quarter of a picture
// of width x height; the frame is never drawn, so its pixels are one byte.
struct DeclaredPicture {
    DeclaredPicture(BridgeSceneKit::HostScene& scene, int32_t width, int32_t height)
        : record(std::make_unique<RenderRecord>()), sceneSlot(scene.Scene()) {
        RenderState& state = record->state;
        InitializeRenderState(state);
        InitializeRenderSettings(state.settings);
        InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
        state.ownTarget = 1;
        state.settings.faceStyle = KivFaceStyle::DepthMap;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        record->sceneSlot = &sceneSlot;
        record->displayList = scene.List();
        RenderDrawBuffer& b = record->destination;
        b.pixels = &pixel;
        b.bitsPerChannel = 8;
        b.imageWidth = width;
        b.imageHeight = height;
        b.documentRect = {0, 0, height, width};
        b.tileRect = {0, 0, height / 2, width / 2};
    }
    std::unique_ptr<RenderRecord> record;
    KivScene* sceneSlot;
    uint8_t pixel = 0;
};

}  // namespace

TEST(KivGLWholeViewTiles, PicturesTheContextDrawsInOnePieceAreServedWithinTheBudget) {
    TwoQuads kit;
    struct Case {
        int32_t width, height;
        int32_t largestSide;  // 0: no context prepared yet
        bool served;
    };
    const Case cases[] = {
        {2048, 2048, 0, true},       // every context of the engine draws 2048 a side,
        {2049, 2048, 0, false},      // a larger picture only once the context says so
        {2049, 2048, 16384, true},   // beyond the offscreen context's size
        {4096, 4096, 4096, true},    // up to the context's largest frame
        {4097, 16, 4096, false},     // but not beyond it,
        {16, 4097, 4096, false},     // on either side
        {8192, 8192, 16384, true},   // up to the budget of pixels
        {8193, 8192, 16384, false},  // but not beyond it
        {16384, 16, 16384, true},    // a long strip within the budget
    };
    for (const Case& c : cases) {
        const DeclaredPicture picture(kit.scene, c.width, c.height);
        EXPECT_EQ(KivGLWholeViewTiles::Serves(*picture.record, c.largestSide), c.served)
            << c.width << " x " << c.height << " with frames of " << c.largestSide;
    }
}

// 2049 a side is beyond the offscreen context's 2048 and within what this machine's context
// draws in one piece.
TEST(KivGLWholeViewTiles, APictureAbove2048ASideIsDrawnOnceForAllItsTiles) {
    constexpr int kSide = 2049;
    constexpr int kTile = 1025;  // tiles of 1025 and 1024 across and down
    TwoQuads kit;
    Frame frame(kit.scene, kSide, kSide, 8);
    MakePlain(frame);
    ASSERT_TRUE(frame.Prepare());
    ASSERT_EQ(frame.Render(), kKivNoError);
    RenderRecord& record = *frame.record;
    record.displayList->changed = 0;
    const RenderDrawBuffer one = record.destination;
    frame.Keep("whole-view-tiles-2049.png");

    const uint64_t drawnBefore = frame.engine->fReadback.FramesReadBack();
    std::vector<uint8_t> tilePixels(static_cast<size_t>(kTile) * kTile * 4);
    int wrong = 0;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            RenderDrawBuffer& tile = record.destination;
            tile = one;
            tile.tileRect = {row * kTile, column * kTile, std::min(kSide, (row + 1) * kTile),
                             std::min(kSide, (column + 1) * kTile)};
            tile.pixels = tilePixels.data();
            tile.rowBytes = (tile.tileRect.right - tile.tileRect.left) * 4;
            record.state.hostTileCounters[0] = row;
            record.state.hostTileCounters[1] = column;
            ASSERT_EQ(frame.Render(), kKivNoError) << "tile " << row << ", " << column;
            // As a host does once the engine has seen its changes.
            record.displayList->changed = 0;
            for (int y = tile.tileRect.top; y < tile.tileRect.bottom; ++y) {
                const uint8_t* got = tile.pixels + (y - tile.tileRect.top) * tile.rowBytes;
                const uint8_t* want = one.pixels + static_cast<std::ptrdiff_t>(y) * one.rowBytes +
                                      tile.tileRect.left * 4;
                wrong += std::memcmp(got, want, static_cast<size_t>(tile.rowBytes)) != 0 ? 1 : 0;
            }
        }
    EXPECT_EQ(frame.engine->fReadback.FramesReadBack() - drawnBefore, 1u);
    EXPECT_EQ(wrong, 0) << "rows of tiles that differ from the picture drawn as one tile";
}
