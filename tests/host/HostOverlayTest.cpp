// The reference host's on-canvas controls through the plug-in: the picking pass of the demo
// scene with a selected object and spot light, read through the host's own face-ID image and
// the canvas-control states the engine hands back. The axis widget renders through the host's
// offscreen buffer, which the host makes in the engine's context, again after a release.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostOverlay.h"
#include "host/HostProgress.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "state/source/KivRenderStyle.h"

using namespace marvane_host;

namespace {

constexpr int16_t kReleaseGPUResources = 116;
constexpr uint32_t kAxisWidgetFaceIDs = 20000;

struct PickCounts {
    int cage = 0;        // pixels whose code a cage state holds
    int axisWidget = 0;  // pixels of the axis widget's handles
    int unknown = 0;     // pixels of neither a state nor the axis widget
};

PickCounts CountPicks(const OverlayControls& controls, const RenderRecord& record, int width,
                      int height) {
    PickCounts counts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const PickedControl picked = controls.Pick(record, x, y);
            if (picked.code == 0) continue;
            if (picked.code >= kAxisWidgetFaceIDs)
                ++counts.axisWidget;
            else if (picked.found && picked.type >= 18 && picked.type <= 20)
                ++counts.cage;
            else if (!picked.found)
                ++counts.unknown;
        }
    return counts;
}

// The demo scene with a spot light over its box, and the overlay controls of the default
// selection.
struct DemoOverlayScene {
    HostScene scene;
    HostTextureStore textures;
    OverlayControls controls;

    bool Build(std::string& error) {
        if (!AddDemoScene(scene, textures, error)) return false;
        scene.AddLight(DemoSpotLight());
        return scene.Finish(error) && controls.Prepare(scene, OverlaySelection{}, error);
    }
};

}  // namespace

TEST(HostOverlay, PickingFindsTheCageAndTheAxisWidgetAlsoAfterARelease) {
    ResetCancel();
    const ScopedHostMemoryHooks hooks;
    std::string error;
    const std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    DemoOverlayScene demo;
    ASSERT_TRUE(demo.Build(error)) << error;
    auto& [scene, textures, controls] = demo;

    HostLayer layer(*plugin, true);
    ASSERT_EQ(layer.Handshake(), 0);
    RenderOptions frame;
    frame.width = 240;
    frame.height = 160;
    frame.hostTile = 240;
    frame.faceStyle = KivFaceStyle::Smooth;
    frame.camera = DemoCamera();
    ASSERT_TRUE(RenderFrame(layer, scene, textures, frame).succeeded);

    RenderOptions picking = frame;
    picking.adjustRecord = [&](RenderRecord& record) {
        controls.Apply(record, frame.width, frame.height, true);
    };
    picking.aroundRender = [&](HostLayer& l, bool before) {
        return controls.AroundRender(l, before);
    };
    for (const bool released : {false, true}) {
        if (released) {
            ASSERT_EQ(layer.Call(kReleaseGPUResources), 0);
        }
        const RenderOutcome outcome = RenderFrame(layer, scene, textures, picking);
        ASSERT_TRUE(outcome.succeeded) << outcome.error;
        const PickCounts counts = CountPicks(controls, layer.Record(), frame.width, frame.height);
        EXPECT_GT(counts.cage, 50) << released;
        EXPECT_GT(counts.axisWidget, 20)
            << "drawn through the host's offscreen buffer; " << released;
    }
    EXPECT_EQ(layer.Finish(), 0);
}

// The program's default mode is Ray Traced: a layer whose first frame is ray traced must
// still draw the controls of the overlay frames that follow, as it does after a GL frame.
TEST(HostOverlay, ControlsAreDrawnAfterARayTracedFirstFrame) {
    ResetCancel();
    std::string error;
    const std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    DemoOverlayScene demo;
    ASSERT_TRUE(demo.Build(error)) << error;
    auto& [scene, textures, controls] = demo;

    HostLayer layer(*plugin, false);
    RenderOptions traced;
    traced.width = 96;
    traced.height = 64;
    traced.hostTile = 96;
    traced.passes = 1;
    traced.camera = DemoCamera();
    ASSERT_TRUE(RenderFrame(layer, scene, textures, traced).succeeded);

    RenderOptions overlay = traced;
    overlay.faceStyle = KivFaceStyle::Smooth;
    ASSERT_TRUE(RenderFrame(layer, scene, textures, overlay).succeeded);
    overlay.adjustRecord = [&](RenderRecord& record) {
        controls.Apply(record, traced.width, traced.height, false);
    };
    overlay.aroundRender = [&](HostLayer& l, bool before) {
        return controls.AroundRender(l, before);
    };
    const RenderOutcome outcome = RenderFrame(layer, scene, textures, overlay);
    ASSERT_TRUE(outcome.succeeded) << outcome.error;
    int drawn = 0;
    for (int y = 0; y < outcome.picture.height; ++y)
        for (int x = 0; x < outcome.picture.width; ++x)
            drawn += outcome.picture.At(x, y)[3] != 0 ? 1 : 0;
    EXPECT_GT(drawn, 200) << "the grid, the cage and the light widgets";
    EXPECT_EQ(layer.Finish(), 0);
}
