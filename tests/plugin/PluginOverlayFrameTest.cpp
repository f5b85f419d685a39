// Overlay frames through PluginMain alone: the on-canvas controls of a selected mesh drawn over
// the scene's depth, their face-ID pass read back into the host's face-ID image with the
// canvas-control states handed back through the record, and both unchanged after a release
// of the GPU resources.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scene/source/KivCamera.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/plugin/OverlayHostKit.h"
#include "tests/plugin/PluginHost.h"
#include "ui/source/widgets/KivCanvasControlState.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kRelease = 116;
constexpr int kPixels = 96;

// A host with a selected box (its cage shown) and, in front of its left half or far behind it,
// an unselected square; a fixed camera looking down -z, so that both layouts share one view.
// The frame buffer and the face-ID image are kPixels square; the screen depth size is given,
// so that the engine has its extra buffer for the face-ID pass.
struct OverlayHost : kivtest::OverlayHostBase {
    explicit OverlayHost(bool squareInFront) {
        const int32_t grey = scene.AddMaterial("grey");
        box = scene.AddMesh(kivtest::OverlayBox({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}), grey);
        scene.AddMesh(BridgeSceneKit::Quad(3.0f, 4.0f, squareInFront ? 2.0f : -6.0f, -1.5f, 0.0f),
                      grey);
        BindForOverlays(kPixels, kPixels, {0.6f, 0.9f, 9.0f}, 30.0f);

        selected[0] = NodeOf(box);
        KivOverlayRenderSettings& overlay = host.record->overlaySettings;
        overlay.overlayLayer = 1;
        overlay.selectionWidgets = 1;
        overlay.showMeshCage = 1;
        overlay.selectedNodes = selected.data();
        overlay.selectedNodeCount = 1;
        overlay.deviceScale = 1.0f;
    }

    // The frame's pixels as RGBA by the reported channel positions, rows from the top.
    std::vector<uint8_t> Frame() const {
        const RenderDrawBuffer& b = host.record->destination;
        std::vector<uint8_t> rgba(static_cast<size_t>(kPixels) * kPixels * 4);
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba[(static_cast<size_t>(y) * kPixels + x) * 4 + c] =
                        b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
        return rgba;
    }
    // The face-ID code of pixel (x, y), read as the host reads its BGRA image.
    uint32_t Code(int x, int y) const {
        uint32_t value = 0;
        std::memcpy(&value, &faceIDs[(static_cast<size_t>(y) * kPixels + x) * 4], 4);
        return value & 0xFFFFFFu;
    }
    int16_t Render() {
        host.record->destination.rowBytes = kPixels * 4;
        return host.Call(kRender);
    }

    KivMesh* box = nullptr;
    std::array<KivDisplayListNode*, 1> selected{};
};

// Pixels that the overlay drew (the layer's background stays transparent) in columns
// [from, to).
int DrawnIn(const std::vector<uint8_t>& rgba, int from, int to) {
    int drawn = 0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = from; x < to; ++x)
            drawn += rgba[(static_cast<size_t>(y) * kPixels + x) * 4 + 3] > 40;
    return drawn;
}

}  // namespace

// The selected box's cage in the overlay layer: with the square in front of its left half the
// scene's depth hides the cage there, while its right half stays as it is without the square.
TEST(PluginOverlayFrame, SceneHidesTheCageBehindIt) {
    std::array<std::vector<uint8_t>, 2> frames;
    for (const bool inFront : {false, true}) {
        OverlayHost h(inFront);
        ASSERT_EQ(h.host.Handshake(), 0);
        ASSERT_EQ(h.host.Call(kPrepare), 0);
        ASSERT_EQ(h.Render(), 0);
        frames[inFront] = h.Frame();
        EXPECT_NE(h.State().canvasControlStates, nullptr) << "the array is handed back";
    }
    const int middle = kPixels / 2;
    // The square covers the view left of the box's centre line (a few pixels of slack for
    // the perspective of the cage's near edges).
    const int openLeft = DrawnIn(frames[0], 0, middle - 4);
    const int hiddenLeft = DrawnIn(frames[1], 0, middle - 4);
    EXPECT_GT(openLeft, 50) << "the cage shows without the square";
    EXPECT_LT(hiddenLeft, openLeft / 10) << "the square hides the cage's left half";
    EXPECT_NEAR(DrawnIn(frames[1], middle + 4, kPixels), DrawnIn(frames[0], middle + 4, kPixels),
                0.05 * DrawnIn(frames[0], middle + 4, kPixels) + 2);
}

// The face-ID pass of the selected box: the 36 states of the cage in their order, handed back
// through the record; every drawn face-ID pixel holds a cage code; and the overlay and
// face-ID images are the same after a release of the GPU resources.
TEST(PluginOverlayFrame, FaceIDPassHandsBackTheCagesStatesAndSurvivesARelease) {
    OverlayHost h(false);
    ASSERT_EQ(h.host.Handshake(), 0);
    ASSERT_EQ(h.host.Call(kPrepare), 0);

    const auto overlayAndFaceIDs = [&]() {
        h.State().settings.faceStyle = KivFaceStyle::Smooth;
        EXPECT_EQ(h.Render(), 0);
        std::vector<uint8_t> overlay = h.Frame();
        std::fill(h.faceIDs.begin(), h.faceIDs.end(), uint8_t{0});
        h.State().settings.faceStyle = KivFaceStyle::FaceIDs;
        EXPECT_EQ(h.Render(), 0);
        return std::make_pair(overlay, h.faceIDs);
    };
    const auto [overlay, faceIDs] = overlayAndFaceIDs();

    // The cage's states, in its order; the scene's default light, off screen, adds its border
    // icon's state after them.
    const auto cageStates = [&]() {
        std::vector<int32_t> types;
        const KivCanvasControlStateArray* states = h.State().canvasControlStates;
        if (states == nullptr) return types;
        for (uint64_t i = 0; i < states->count; ++i) {
            const auto type = static_cast<KivCanvasControlType>(states->entries[i].type);
            if (type == KivCanvasControlType::MeshCageFace ||
                type == KivCanvasControlType::MeshCageEdge ||
                type == KivCanvasControlType::MeshCageRotator)
                types.push_back(states->entries[i].type);
        }
        return types;
    };
    std::vector<int32_t> expected;
    for (const auto& [type, count] : {std::pair{18, 6}, {20, 12}, {19, 12}, {20, 6}})
        expected.insert(expected.end(), count, type);
    EXPECT_EQ(cageStates(), expected);

    int drawn = 0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            const uint32_t code = h.Code(x, y);
            if (code == 0) continue;
            ++drawn;
            const uint32_t type = code & 0xFF;
            const bool cage = code == type && type >= 80 && type <= 122;
            const bool icon = (code & 0xFFFF00u) == 0 && type >= 60 && type <= 76;
            EXPECT_TRUE(cage || icon) << x << "," << y << " holds " << code;
        }
    EXPECT_GT(drawn, 100);

    ASSERT_EQ(h.host.Call(kRelease), 0);
    const auto [overlayAfter, faceIDsAfter] = overlayAndFaceIDs();
    EXPECT_EQ(overlayAfter, overlay);
    EXPECT_EQ(faceIDsAfter, faceIDs);
    EXPECT_EQ(cageStates(), expected);
}

// The axis widget alone: the host's widget model (one red handle along x, one blue handle
// along y) drawn by the engine's axis-widget renderer into the frame, without the scene; the
// handles cover pixels right of and above the widget's centre, in their materials' colours.
TEST(PluginOverlayFrame, AxisWidgetAloneDrawsTheHostsHandles) {
    OverlayHost h(false);
    BridgeSceneKit::HostScene widget;
    const int32_t redMaterial = widget.AddMaterial("x", {1.0f, 0.0f, 0.0f});
    const int32_t blueMaterial = widget.AddMaterial("y", {0.0f, 0.0f, 1.0f});
    KivMesh* x =
        widget.AddMesh(kivtest::OverlayBox({0.2f, -0.1f, -0.1f}, {1.2f, 0.1f, 0.1f}), redMaterial);
    KivMesh* y =
        widget.AddMesh(kivtest::OverlayBox({-0.1f, 0.2f, -0.1f}, {0.1f, 1.2f, 0.1f}), blueMaterial);
    std::snprintf(x->name, sizeof x->name, "%s", "kiv_widget_x_translate");
    std::snprintf(y->name, sizeof y->name, "%s", "kiv_widget_y_translate");
    widget.Finish();
    KivOverlayRenderSettings& overlay = h.host.record->overlaySettings;
    overlay.overlayLayer = 0;
    overlay.axisWidget.axisWidgetAlone = 1;
    overlay.axisWidget.flags = 1;  // visible
    overlay.axisWidget.axisWidgetScene = widget.Scene();
    overlay.axisWidget.axisWidgetList = widget.List();
    KivCamera camera;
    const float eye[3] = {0.0f, 0.0f, 9.0f};
    std::memcpy(camera.eye, eye, sizeof eye);
    camera.fieldOfView = 30.0f;
    KivCameraToRenderState(h.State(), &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));

    ASSERT_EQ(h.host.Handshake(), 0);
    ASSERT_EQ(h.host.Call(kPrepare), 0);
    // A scene frame first, as in the editor: it caches the shaders that the widget draws with.
    overlay.axisWidget.axisWidgetAlone = 0;
    ASSERT_EQ(h.Render(), 0);
    overlay.axisWidget.axisWidgetAlone = 1;
    ASSERT_EQ(h.Render(), 0);
    const std::vector<uint8_t> rgba = h.Frame();
    // Mean column and row of the red and of the blue pixels.
    std::array<double, 3> red{}, blue{};
    for (int row = 0; row < kPixels; ++row)
        for (int column = 0; column < kPixels; ++column) {
            const uint8_t* p = &rgba[(static_cast<size_t>(row) * kPixels + column) * 4];
            if (p[3] < 128) continue;
            std::array<double, 3>* colour = p[0] > 2 * p[2] + 20   ? &red
                                            : p[2] > 2 * p[0] + 20 ? &blue
                                                                   : nullptr;
            if (colour == nullptr) continue;
            (*colour)[0] += column;
            (*colour)[1] += row;
            (*colour)[2] += 1.0;
        }
    ASSERT_GT(red[2], 20.0);
    ASSERT_GT(blue[2], 20.0);
    // Rows run from the top: the x handle lies right of the y handle, the y handle above it.
    EXPECT_GT(red[0] / red[2], blue[0] / blue[2] + 10.0);
    EXPECT_LT(blue[1] / blue[2], red[1] / red[2] - 10.0);
}

// The overlay composite: the scene and its controls in one frame, here the ground grid of an
// unselected box (from above, the controls are drawn first and the scene over them). The grey
// box shows, and the primary style is Solid afterwards whatever it was.
TEST(PluginOverlayFrame, CompositeDrawsTheSceneAndLeavesSolid) {
    OverlayHost h(false);
    KivOverlayRenderSettings& overlay = h.host.record->overlaySettings;
    overlay.overlayLayer = 0;
    overlay.overlayComposite = 1;
    overlay.selectedNodeCount = 0;
    overlay.drawGroundPlane = 1;
    h.State().settings.faceStyle = KivFaceStyle::Flat;
    ASSERT_EQ(h.host.Handshake(), 0);
    ASSERT_EQ(h.host.Call(kPrepare), 0);
    ASSERT_EQ(h.Render(), 0);
    EXPECT_EQ(h.State().settings.faceStyle, KivFaceStyle::Smooth);
    const std::vector<uint8_t> rgba = h.Frame();
    int box = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint8_t* p = &rgba[i];
        const bool neutral = std::abs(p[0] - p[1]) < 16 && std::abs(p[1] - p[2]) < 16;
        box += p[3] > 200 && neutral && p[0] > 8;
    }
    EXPECT_GT(box, 500) << "the box";
}
