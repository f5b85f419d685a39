// What alpha means where a frame goes, through PluginMain alone: an opaque box in the middle
// of an empty canvas, in every face style and every edge style, drawn into the host's pixels
// and into the host's own view. The host's pixels hold opacity: the box opaque, the canvas
// clear. A frame drawn without pixels stores transparency in alpha, as its analysis flags
// tell the host that reads the view: the box's transparency is none, and the canvas is left
// at least as transparent as the host cleared it.
//
// The host's view is a pbuffer context of the frame's size, current for the test, with the
// engine's own context sharing its objects, as an editor's window is when it calls the
// engine; the host clears it to half transparency before every frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/source/KivRenderStyle.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/platform/LookPNG.h"
#include "tests/plugin/HostGLCalls.h"
#include "tests/plugin/HostGLView.h"
#include "tests/plugin/OverlayHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int kPixels = 48;
// The camera at (0, 0, kEyeDistance) looks down -z at the box from -1 to 1 on every axis;
// its vertical field of view is kFieldOfView degrees.
constexpr float kEyeDistance = 9.0f;
constexpr float kFieldOfView = 30.0f;
constexpr float kBoxHalfSize = 1.0f;
// The alpha of the host's clear of its view: half transparent.
constexpr float kHostClearAlpha = 0.5f;
// Edges are drawn this wide, so that a line covers whole pixels.
constexpr float kEdgeWidth = 3.0f;

// Half the side in pixels of the box's front face (z = 1), the nearest and so the largest of
// its outlines, about the view's centre.
double FrontFaceHalfSide() {
    const double t = std::tan(kFieldOfView * M_PI / 360.0) * (kEyeDistance - kBoxHalfSize);
    return 0.5 * kPixels * kBoxHalfSize / t;
}

// Distance in pixels of pixel (x, y)'s centre from the view's centre, the larger of the two
// axes: the box's outline is a square about the centre.
double SquareDistance(int x, int y) {
    return std::max(std::abs(x + 0.5 - 0.5 * kPixels), std::abs(y + 0.5 - 0.5 * kPixels));
}

// The host's view: a pbuffer context of kPixels square, current while it lives.
class HostView : public HostGLView {
  public:
    HostView() : HostGLView(kPixels) {}

    void Clear() const { HostGLView::Clear(0.5f, 0.5f, 0.5f, kHostClearAlpha); }
};

// Where a frame goes: the host's pixels, or the host's own view.
enum class Target { Pixels, HostView };

// What a case draws: faces in a face style, or edges alone in an edge style.
struct Style {
    const char* name;
    bool faces;
    uint64_t style;
    bool unlitVisible = false;
};

// The host's view, made current before the host binds and gone after the host.
struct HostViewHolder {
    std::optional<HostView> view;
};

// The box, lit from the camera's side, drawn in one style into one target; the frame's RGBA
// pixels as the host reads them, rows from the top (empty when the frame failed).
struct BoxHost : HostViewHolder, kivtest::OverlayHostBase {
    std::vector<uint8_t> Draw(const Style& s, Target target) {
        scene.AddMesh(kivtest::OverlayBox({-kBoxHalfSize, -kBoxHalfSize, -kBoxHalfSize},
                                          {kBoxHalfSize, kBoxHalfSize, kBoxHalfSize}),
                      scene.AddMaterial("grey", {0.6f, 0.6f, 0.6f}));
        scene.AddLight(KivLightKind::Infinite, {3.0f, 4.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        if (target == Target::HostView) view.emplace();
        BindForOverlays(kPixels, kPixels, {0.0f, 0.0f, kEyeDistance}, kFieldOfView,
                        target == Target::Pixels);
        RenderState& state = State();
        if (target == Target::HostView) {
            if (!view->Usable()) return {};
            state.hostGLStatus = 1;  // the host's view is a context the engine may share
        }
        KivRenderSettings& settings = state.settings;
        settings.facesOn = s.faces ? 1 : 0;
        if (s.faces) {
            settings.faceStyle = s.style;
            settings.unlitTextureVisible = s.unlitVisible ? 1 : 0;
        } else {
            settings.edgesOn = 1;
            settings.edgeStyle = s.style;
            settings.edgeWidth = kEdgeWidth;
        }
        if (host.Handshake() != 0 || host.Call(kPrepare) != 0) return {};
        if (view) view->Clear();
        if (host.Call(kRender) != 0) return {};
        if (view) return view->Pixels();
        const RenderDrawBuffer& b = host.record->destination;
        std::vector<uint8_t> rgba;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba.push_back(b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]]);
        return rgba;
    }
};

uint8_t AlphaAt(const std::vector<uint8_t>& rgba, int x, int y) {
    return rgba[(static_cast<size_t>(y) * kPixels + x) * 4 + 3];
}

// The least and the greatest alpha of a frame over a set of pixels.
struct AlphaRange {
    int least = 255, greatest = 0;
    void Add(int alpha) {
        least = std::min(least, alpha);
        greatest = std::max(greatest, alpha);
    }
};

}  // namespace

// The box's pixels are, for faces, every pixel well inside the outline of its front face; for
// edges, those that the frame into the host's pixels draws opaque along that outline. The
// canvas is every pixel well outside it.
TEST(PluginViewTransparency, EveryStyleStoresOpacityInPixelsAndTransparencyInTheHostsView) {
    const Style styles[] = {
        {"Solid", true, KivFaceStyle::Smooth},
        {"Flat", true, KivFaceStyle::Flat},
        {"Constant", true, KivFaceStyle::Constant},
        {"Bounding Box", true, KivFaceStyle::BoundingBox},
        {"Unlit Texture", true, KivFaceStyle::UnlitTexture},
        {"Unlit Texture shown", true, KivFaceStyle::UnlitTexture, true},
        {"Cartoon", true, KivFaceStyle::Cartoon},
        {"Sketch", true, KivFaceStyle::Sketch},
        {"Lighting Only", true, KivFaceStyle::LightingOnly},
        {"Edges Constant", false, KivEdgeStyle::Constant},
        {"Edges Flat", false, KivEdgeStyle::Flat},
        {"Edges Solid", false, KivEdgeStyle::Smooth},
        {"Edges Bounding Box", false, KivEdgeStyle::BoundingBox},
    };
    const double side = FrontFaceHalfSide();
    const int hostClear = static_cast<int>(std::lround(kHostClearAlpha * 255.0));
    for (const Style& s : styles) {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> pixels, view;
        {
            BoxHost h;
            pixels = h.Draw(s, Target::Pixels);
        }
        {
            BoxHost h;
            view = h.Draw(s, Target::HostView);
        }
        ASSERT_FALSE(pixels.empty()) << "the frame into the host's pixels";
        ASSERT_FALSE(view.empty()) << "the frame into the host's view";
        const std::string file(std::string("plugin_view_alpha_") + s.name);
        kivtest::KeepLookPNG(file + "_pixels.png", pixels.data(), kPixels, kPixels);
        kivtest::KeepLookPNG(file + "_view.png", view.data(), kPixels, kPixels);

        AlphaRange boxInPixels, boxInView, canvasInPixels, canvasInView;
        int boxPixels = 0;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x) {
                const double d = SquareDistance(x, y);
                // The rows of the view are not what this test checks: an edge's pixel counts
                // where the frame draws it both ways up.
                const bool drawnBothWaysUp =
                    AlphaAt(pixels, x, y) >= 250 && AlphaAt(pixels, x, kPixels - 1 - y) >= 250;
                if (d > side + kEdgeWidth) {
                    canvasInPixels.Add(AlphaAt(pixels, x, y));
                    canvasInView.Add(AlphaAt(view, x, y));
                } else if (s.faces ? d < side - 2.0 : d < side + 2.0 && drawnBothWaysUp) {
                    ++boxPixels;
                    boxInPixels.Add(AlphaAt(pixels, x, y));
                    boxInView.Add(AlphaAt(view, x, y));
                }
            }
        ASSERT_GE(boxPixels, 16) << "the box drawn into the host's pixels";
        EXPECT_GE(boxInPixels.least, 250) << "the box opaque in the host's pixels";
        EXPECT_LE(canvasInPixels.greatest, 2) << "the canvas clear in the host's pixels";
        EXPECT_LE(boxInView.greatest, 5) << "the box without transparency in the host's view";
        EXPECT_GE(canvasInView.least, hostClear - 2)
            << "the canvas as transparent in the host's view as the host cleared it";
    }
}
