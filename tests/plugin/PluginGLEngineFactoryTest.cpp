// The GL engine's own factory behind the plug-in's selector handlers: prepare builds a
// KivGLEngine that answers as a machine without OpenGL, finish takes its render-mode arrays
// away, and a render call finds an engine instead of drawing the red cross.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;

}  // namespace

TEST(PluginGLEngineFactory, PrepareBuildsAnEngineInTheNoOpenGLTierAndFinishFreesItsTable) {
    ASSERT_NE(KivInstalledGLEngineFactory(), nullptr)
        << "the GL engine installs its factory on load";
    TestHost host;
    host.Handshake();
    EXPECT_EQ(host.Call(kPrepare), 0);
    ASSERT_NE(host.record->engine, nullptr);
    EXPECT_EQ(host.record->engineReady[0], 1);
    EXPECT_EQ(host.record->engineReady[1], 1);
    EXPECT_EQ(host.record->renderModeCount, 7) << "OpenGL is answered as absent";
    EXPECT_NE(host.record->renderModeNames, nullptr);
    EXPECT_EQ(host.record->gpuUsable, 0);

    EXPECT_EQ(host.Call(kFinish), 0);
    EXPECT_EQ(host.record->engine, nullptr);
    EXPECT_EQ(host.record->renderModeNames, nullptr);
    EXPECT_EQ(host.record->renderModeStyles, nullptr);
    EXPECT_EQ(host.record->renderModeCount, 7) << "the count field keeps the last figure";
}

TEST(PluginGLEngineFactory, RayTraceOnlyPrepareReportsNoTableAndSetsTheGLOffFlag) {
    TestHost host;
    host.Handshake();
    host.record->state.rayTraceOnly = 1;
    EXPECT_EQ(host.Call(kPrepare), 0);
    ASSERT_NE(host.record->engine, nullptr);
    EXPECT_EQ(host.record->renderModeNames, nullptr);
    EXPECT_EQ(host.record->renderModeCount, 0);
    EXPECT_EQ(host.record->state.glOff, 1);
}

TEST(PluginGLEngineFactory, RenderFindsAnEngineInsteadOfDrawingTheCross) {
    TestHost host;
    host.Handshake();
    constexpr int32_t kSide = 40;
    std::vector<uint8_t> pixels(4 * kSide * kSide, 0x5a);
    host.record->destination.pixels = pixels.data();
    host.record->destination.rowBytes = 4 * kSide;
    host.record->destination.bitsPerChannel = 8;
    host.record->destination.imageWidth = kSide;
    host.record->destination.imageHeight = kSide;
    host.record->destination.tileRect = KivVRect{0, 0, kSide, kSide};
    host.Call(kRender);
    EXPECT_NE(host.record->engine, nullptr) << "the render call made and kept an engine";
    // The cross's bands run through the first pixel: full second channel, the rest zero.
    const bool crossPixel = pixels[0] == 0 && pixels[1] == 0xff && pixels[2] == 0 && pixels[3] == 0;
    EXPECT_FALSE(crossPixel);
}
