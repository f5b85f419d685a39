// Side-by-side stereo overlay frames through PluginMain alone: the controls of a selected mesh
// drawn in each view, over the mesh as that view of the scene's own side-by-side frame shows
// it, and their face-ID pass read back with the controls' codes in both views.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/source/KivCamera.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/plugin/OverlayHostKit.h"
#include "tests/plugin/PluginHost.h"
#include "ui/source/widgets/KivCanvasControlState.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int kWidth = 128;
constexpr int kHeight = 64;
constexpr int kHalf = kWidth / 2;

// A selected box a little right of the middle, deep enough that its cage keeps its size and
// nearer than the eyes converge, so that the views see it apart; its cage shown. A document
// of two 64-pixel views in one frame buffer and a face-ID image of the same size.
struct SideBySideHost : kivtest::OverlayHostBase {
    explicit SideBySideHost(KivStereoType kind) {
        box = scene.AddMesh(kivtest::OverlayBox({-1.0f, -1.5f, -4.0f}, {2.0f, 1.5f, 2.0f}),
                            scene.AddMaterial("grey"));
        // Far behind the box and hidden by it in both views: the eyes converge beyond the box.
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, -14.0f), scene.AddMaterial("far"));
        BindForOverlays(kWidth, kHeight, {0.0f, 0.0f, 12.0f}, 40.0f);
        RenderState& state = State();
        state.settings.stereoOn = 1;
        state.settings.stereoType = kind;
        state.settings.stereoSeparation = 100.0f;
        state.settings.stereoConvergence = 100.0f;

        selected[0] = NodeOf(box);
        KivOverlayRenderSettings& overlay = host.record->overlaySettings;
        overlay.selectionWidgets = 1;
        overlay.showMeshCage = 1;
        overlay.selectedNodes = selected.data();
        overlay.selectedNodeCount = 1;
        // A small device scale keeps the cage at the box: a cage smaller on screen than its
        // minimum size grows.
        overlay.deviceScale = 0.4f;
    }

    // One frame: the scene, its overlay layer, or the overlay's face IDs; the frame's RGBA
    // pixels, rows from the top.
    std::vector<uint8_t> Render(bool overlayLayer, uint64_t style) {
        host.record->overlaySettings.overlayLayer = overlayLayer ? 1 : 0;
        State().settings.faceStyle = style;
        host.record->destination.rowBytes = kWidth * 4;
        std::fill(frame.begin(), frame.end(), uint8_t{0});
        EXPECT_EQ(host.Call(kRender), 0);
        const RenderDrawBuffer& b = host.record->destination;
        std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + c] =
                        b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
        return rgba;
    }
    // The face-ID code of pixel (x, y), read as the host reads its BGRA image.
    uint32_t Code(int x, int y) const {
        uint32_t value = 0;
        std::memcpy(&value, &faceIDs[(static_cast<size_t>(y) * kWidth + x) * 4], 4);
        return value & 0xFFFFFFu;
    }

    KivMesh* box = nullptr;
    std::array<KivDisplayListNode*, 1> selected{};
};

// The extent of the pixels that pass a test in one view (columns [from, from + kHalf)), in
// view columns and rows; empty when none does.
struct Extent {
    int left = kHalf, right = -1, top = kHeight, bottom = -1;
    bool Empty() const { return right < left; }
    double CentreX() const { return 0.5 * (left + right); }
    double CentreY() const { return 0.5 * (top + bottom); }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

template <typename Test>
Extent ExtentIn(int view, Test passes) {
    Extent e;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kHalf; ++x)
            if (passes(view * kHalf + x, y)) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

// The opaque pixels of a view: the box in a scene frame.
Extent DrawnExtent(const std::vector<uint8_t>& rgba, int view) {
    return ExtentIn(view, [&](int x, int y) {
        return rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] > 100;
    });
}

// The cage's edges in a view of an overlay layer: opaque, red or yellow.
Extent CageExtent(const std::vector<uint8_t>& rgba, int view) {
    return ExtentIn(view, [&](int x, int y) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
        return p[3] > 100 && p[0] > 150 && p[2] < 100;
    });
}

// The frame as a binary PPM named name in the folder MARVANE_LOOK_DIR, when it is set, for a
// developer to look at.
void Keep(const char* name, const std::vector<uint8_t>& rgba) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (size_t p = 0; p < rgba.size(); p += 4)
        std::fwrite(&rgba[p], 1, 3, file);
    std::fclose(file);
}

bool IsCageCode(uint32_t code) {
    return code >= 80 && code <= 122;
}

}  // namespace

// In each view the cage frames the box where that view of the scene's own side-by-side frame
// shows it, in each of the three layouts and with a gap between the views: centred on it
// within a pixel and a line's width wider. The views see the box apart and off their middles,
// so a view drawn through the other eye's camera, squeezed into its half or left unmirrored is
// off.
TEST(PluginSideBySideOverlayFrame, CageFramesTheBoxInEachView) {
    struct Layout {
        KivStereoType kind;
        float gap;  // pixels between the views
    };
    for (const auto [kind, gap] : {Layout{KivStereoType::SideBySideParallel, 0.0f},
                                   Layout{KivStereoType::SideBySideCrossEyed, 0.0f},
                                   Layout{KivStereoType::SideBySideMirrorSplit, 0.0f},
                                   Layout{KivStereoType::SideBySideParallel, 8.0f}}) {
        SCOPED_TRACE(testing::Message() << static_cast<unsigned>(kind) << " gap " << gap);
        SideBySideHost h(kind);
        h.State().settings.sideBySideGap = gap;
        ASSERT_EQ(h.host.Handshake(), 0);
        ASSERT_EQ(h.host.Call(kPrepare), 0);
        const std::vector<uint8_t> scene = h.Render(false, KivFaceStyle::Smooth);
        const std::vector<uint8_t> overlay = h.Render(true, KivFaceStyle::Smooth);
        if (kind == KivStereoType::SideBySideMirrorSplit) {
            Keep("sbs_scene", scene);
            Keep("sbs_overlay", overlay);
        }
        std::array<Extent, 2> boxes;
        for (int view = 0; view < 2; ++view) {
            SCOPED_TRACE(view);
            boxes[view] = DrawnExtent(scene, view);
            const Extent cage = CageExtent(overlay, view);
            ASSERT_FALSE(boxes[view].Empty());
            ASSERT_FALSE(cage.Empty()) << "the view shows its controls";
            // The scene's mirrored view takes each column from the one a pixel over.
            EXPECT_NEAR(cage.CentreX(), boxes[view].CentreX(),
                        kind == KivStereoType::SideBySideMirrorSplit && view == 0 ? 1.5 : 1.0);
            EXPECT_NEAR(cage.CentreY(), boxes[view].CentreY(), 1.0);
            EXPECT_GE(cage.Width(), boxes[view].Width());
            EXPECT_LE(cage.Width(), boxes[view].Width() + 12);
            EXPECT_GE(cage.Height(), boxes[view].Height());
            EXPECT_LE(cage.Height(), boxes[view].Height() + 12);
        }
        EXPECT_GT(std::fabs(boxes[0].CentreX() - boxes[1].CentreX()), 3.0)
            << "the eyes see the box apart";
    }
}

// The face-ID pass of a side-by-side frame: the host's image holds the cage's codes in both
// views, nothing but controls' codes, the same face's code at the box's centre in each view
// (found in the scene's frame), and the record hands back the cage's 36 states.
TEST(PluginSideBySideOverlayFrame, FaceIDPassHoldsTheCageCodesInBothViews) {
    SideBySideHost h(KivStereoType::SideBySideParallel);
    ASSERT_EQ(h.host.Handshake(), 0);
    ASSERT_EQ(h.host.Call(kPrepare), 0);
    const std::vector<uint8_t> scene = h.Render(false, KivFaceStyle::Smooth);
    h.Render(true, KivFaceStyle::FaceIDs);

    std::array<int, 2> cagePixels{};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t code = h.Code(x, y);
            if (code == 0) continue;
            const bool icon = (code & 0xFFFF00u) == 0 && code >= 60 && code <= 76;
            EXPECT_TRUE(IsCageCode(code) || icon) << x << "," << y << " holds " << code;
            cagePixels[x / kHalf] += IsCageCode(code);
        }
    EXPECT_GT(cagePixels[0], 100);
    EXPECT_GT(cagePixels[1], 100);

    std::array<uint32_t, 2> centreCodes{};
    for (int view = 0; view < 2; ++view) {
        const Extent box = DrawnExtent(scene, view);
        ASSERT_FALSE(box.Empty());
        centreCodes[view] = h.Code(view * kHalf + static_cast<int>(std::lround(box.CentreX())),
                                   static_cast<int>(std::lround(box.CentreY())));
    }
    EXPECT_TRUE(IsCageCode(centreCodes[0])) << centreCodes[0];
    EXPECT_EQ(centreCodes[1], centreCodes[0]) << "both views see the same face there";

    int cageStates = 0;
    const KivCanvasControlStateArray* states = h.State().canvasControlStates;
    ASSERT_NE(states, nullptr);
    for (uint64_t i = 0; i < states->count; ++i) {
        const auto type = static_cast<KivCanvasControlType>(states->entries[i].type);
        cageStates += type == KivCanvasControlType::MeshCageFace ||
                      type == KivCanvasControlType::MeshCageEdge ||
                      type == KivCanvasControlType::MeshCageRotator;
    }
    EXPECT_EQ(cageStates, 36);
}
