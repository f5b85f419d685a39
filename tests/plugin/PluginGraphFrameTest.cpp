// Sketch and cartoon frames through PluginMain alone, as a host drives them: the looks their
// graphs draw, checked against the Solid frame of the same scene (which pixels the scene
// covers, where its silhouette runs), and a large frame cut into the graph's tiles checked
// against a frame whose tiles fall elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/LookPNG.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;

// A red wall with a green square in front of it, lit from the camera's side,
// in an 8-bit buffer of width x height, with the settings of a GL frame of the given style.
struct GraphHost : GLFrameHostBase {
    GraphHost(int width, int height, uint64_t style, KivRenderQuality quality)
        : width(width), height(height) {
        scene.AddMesh(BridgeSceneKit::Quad(4.0f, 2.0f, -2.0f),
                      scene.AddMaterial("red", {0.9f, 0.1f, 0.05f}));
        scene.AddMesh(BridgeSceneKit::Quad(0.8f, 0.8f, -1.0f, 0.1f, 0.1f),
                      scene.AddMaterial("green", {0.1f, 0.9f, 0.1f}));
        scene.AddLight(KivLightKind::Infinite, {3.0f, 4.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        RenderState& state = BindFinishedScene(static_cast<size_t>(width) * height * 4, 0);
        RenderRecord& record = *host.record;
        state.flushHint = 1;
        state.settings.faceStyle = style;
        state.renderQuality = quality;
        RenderDrawBuffer& b = record.destination;
        b.imageHeight = height;
        b.imageWidth = width;
        b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = 8;
        SetTile({0, 0, height, width});
    }

    void SetTile(const KivVRect& tile) {
        RenderDrawBuffer& b = host.record->destination;
        b.tileRect = tile;
        b.rowBytes = 4 * (tile.right - tile.left);
    }
    void Open() {
        ASSERT_EQ(host.Handshake(), 0);
        ASSERT_EQ(host.Call(kPrepare), 0);
        ASSERT_NE(host.record->engine, nullptr);
    }
    // The tile's pixels, rows from the top, RGBA by the channel positions the engine wrote.
    std::vector<uint8_t> Frame() const {
        const RenderDrawBuffer& b = host.record->destination;
        const int w = b.tileRect.right - b.tileRect.left, h = b.tileRect.bottom - b.tileRect.top;
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba[(static_cast<size_t>(y) * w + x) * 4 + c] =
                        b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
        return rgba;
    }

    int width;
    int height;
    std::vector<uint8_t> pixels;
};

// Written into MARVANE_LOOK_DIR when it is set, to look at.
void KeepPNG(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height) {
    kivtest::KeepLookPNG(name, rgba.data(), width, height);
}

std::vector<uint8_t> RenderFrame(int width, int height, uint64_t style, KivRenderQuality quality) {
    GraphHost h(width, height, style, quality);
    h.Open();
    EXPECT_EQ(h.host.Call(kRender), 0) << style;
    std::vector<uint8_t> frame = h.Frame();
    EXPECT_EQ(h.host.Call(kFinish), 0);
    return frame;
}

const uint8_t* Pixel(const std::vector<uint8_t>& f, int width, int x, int y) {
    return &f[(static_cast<size_t>(y) * width + x) * 4];
}

bool Opaque(const std::vector<uint8_t>& f, int width, int x, int y) {
    return Pixel(f, width, x, y)[3] > 127;
}

float Luminance(const uint8_t* p) {
    return 0.299f * static_cast<float>(p[0]) + 0.587f * static_cast<float>(p[1]) +
           0.114f * static_cast<float>(p[2]);
}

// What the look drew, sorted by the Solid frame's coverage: the covered pixels at least three
// pixels inside it, and those on its silhouette (covered, with an empty neighbour).
struct LookStatistics {
    int inside = 0, insideOpaque = 0, emptyOpaque = 0, empty = 0;
    int silhouette = 0, darkSilhouette = 0;
    double insideRedExcess = 0.0;  // mean of red minus the larger of green and blue
    int tones = 0;                 // distinct luminances (in steps of 8) inside
};

LookStatistics Measure(const std::vector<uint8_t>& solid, const std::vector<uint8_t>& look,
                       int width, int height) {
    LookStatistics s;
    std::vector<bool> tone(33, false);
    auto covered = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && Opaque(solid, width, x, y);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = Pixel(look, width, x, y);
            if (!covered(x, y)) {
                bool nearCover = false;
                for (int d = -3; d <= 3 && !nearCover; ++d)
                    nearCover = covered(x + d, y) || covered(x, y + d);
                if (!nearCover) {
                    ++s.empty;
                    s.emptyOpaque += p[3] > 127 ? 1 : 0;
                }
                continue;
            }
            bool edge = false, deep = true;
            for (int d = -3; d <= 3; ++d) {
                const bool across = covered(x + d, y) && covered(x, y + d);
                if (std::abs(d) == 1 && !across) edge = true;
                if (!across) deep = false;
            }
            if (edge) {
                // Ink within a pixel of the silhouette: dark in every channel, as no
                // material's lit colour is.
                bool ink = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = std::clamp(x + dx, 0, width - 1);
                        const int v = std::clamp(y + dy, 0, height - 1);
                        const uint8_t* q = Pixel(look, width, u, v);
                        ink = ink || (q[3] > 127 && std::max({q[0], q[1], q[2]}) < 90);
                    }
                ++s.silhouette;
                s.darkSilhouette += ink ? 1 : 0;
            }
            if (!deep) continue;
            ++s.inside;
            s.insideOpaque += p[3] > 127 ? 1 : 0;
            s.insideRedExcess += static_cast<double>(p[0]) - std::max(p[1], p[2]);
            tone[static_cast<size_t>(Luminance(p) / 8.0f)] = true;
        }
    if (s.inside > 0) s.insideRedExcess /= s.inside;
    s.tones = static_cast<int>(std::count(tone.begin(), tone.end(), true));
    return s;
}

// Sketch draws graphite outlines along the scene's silhouette over grey hatching on paper;
// Cartoon keeps the materials' hues in a few flat tones inside dark outlines. Both cover what
// the Solid frame covers and leave its empty background transparent, at both qualities.
TEST(PluginGraphFrame, SketchAndCartoonFramesShowTheirLooks) {
    constexpr int kWidth = 160, kHeight = 120;
    struct Case {
        const char* name;
        uint64_t style;
        KivRenderQuality quality;
    };
    const Case cases[] = {
        {"sketch", KivFaceStyle::Sketch, KivRenderQuality::InteractiveLow},
        {"sketch_final", KivFaceStyle::Sketch, KivRenderQuality::Final},
        {"cartoon", KivFaceStyle::Cartoon, KivRenderQuality::InteractiveLow},
        {"cartoon_final", KivFaceStyle::Cartoon, KivRenderQuality::Final},
    };
    const std::vector<uint8_t> solid =
        RenderFrame(kWidth, kHeight, KivFaceStyle::Smooth, KivRenderQuality::InteractiveLow);
    KeepPNG("plugin_solid.png", solid, kWidth, kHeight);
    const LookStatistics plain = Measure(solid, solid, kWidth, kHeight);
    ASSERT_GT(plain.inside, 2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> look = RenderFrame(kWidth, kHeight, c.style, c.quality);
        KeepPNG(std::string("plugin_") + c.name + ".png", look, kWidth, kHeight);
        const LookStatistics s = Measure(solid, look, kWidth, kHeight);
        EXPECT_GT(s.insideOpaque, s.inside * 99 / 100);
        EXPECT_LT(s.emptyOpaque, s.empty / 100 + 1);
        EXPECT_GT(s.darkSilhouette, s.silhouette * 6 / 10)
            << s.darkSilhouette << " of " << s.silhouette;
        EXPECT_LT(plain.darkSilhouette, plain.silhouette / 4) << "the Solid frame draws none";
        if (c.style == KivFaceStyle::Sketch) {
            EXPECT_LT(std::fabs(s.insideRedExcess), 8.0) << "graphite, whatever the material";
        } else {
            EXPECT_GT(s.insideRedExcess, plain.insideRedExcess / 4) << "the materials' hues";
            EXPECT_LE(s.tones, 12);
        }
    }
}

// The graph's scene images are drawn in the view's shadows: where the green square's shadow
// darkens the red wall in the Solid frame, the Cartoon frame's wall is darker too.
TEST(PluginGraphFrame, CartoonFrameKeepsTheShadows) {
    constexpr int kWidth = 160, kHeight = 120;
    auto shadowed = [](uint64_t style) {
        GraphHost h(kWidth, kHeight, style, KivRenderQuality::Final);
        h.host.record->state.settings.shadowsOn = 1;
        h.Open();
        EXPECT_EQ(h.host.Call(kRender), 0);
        std::vector<uint8_t> frame = h.Frame();
        EXPECT_EQ(h.host.Call(kFinish), 0);
        return frame;
    };
    const std::vector<uint8_t> solid = shadowed(KivFaceStyle::Smooth);
    const std::vector<uint8_t> cartoon = shadowed(KivFaceStyle::Cartoon);
    KeepPNG("plugin_cartoon_shadows.png", cartoon, kWidth, kHeight);
    // The wall's lit and shadowed pixels in the Solid frame, two pixels clear of any other.
    auto kind = [&](int x, int y) {
        const uint8_t* p = Pixel(solid, kWidth, x, y);
        if (p[3] < 128 || p[1] > 60) return 0;  // empty, or the green square
        return p[0] > 150 ? 1 : (p[0] < 90 ? 2 : 0);
    };
    double lit = 0.0, dark = 0.0;
    int litCount = 0, darkCount = 0;
    for (int y = 2; y < kHeight - 2; ++y)
        for (int x = 2; x < kWidth - 2; ++x) {
            const int k = kind(x, y);
            bool clear = k != 0;
            for (int d = -2; d <= 2 && clear; ++d)
                clear = kind(x + d, y) == k && kind(x, y + d) == k;
            if (!clear) continue;
            const double red = Pixel(cartoon, kWidth, x, y)[0];
            (k == 1 ? lit : dark) += red;
            ++(k == 1 ? litCount : darkCount);
        }
    ASSERT_GT(litCount, 500);
    ASSERT_GT(darkCount, 20);
    EXPECT_LT(dark / darkCount, 0.7 * lit / litCount) << dark / darkCount << " " << lit / litCount;
}

// The graph draws a large frame in tiles of 488 pixels from the buffer's corner, each through
// a window with a margin for its filters. A frame of 1000 x 500 has tile edges at column 488
// and row 488; a host tile that starts at column 200 puts the graph's edges at 688 instead.
// Around column 488 the two frames agree: the look has no seam there.
TEST(PluginGraphFrame, LargeFrameHasNoSeamWhereTheGraphsTilesMeet) {
    constexpr int kWidth = 1000, kHeight = 500, kShift = 200;
    for (const uint64_t style : {KivFaceStyle::Cartoon, KivFaceStyle::Sketch}) {
        SCOPED_TRACE(style);
        const std::vector<uint8_t> whole =
            RenderFrame(kWidth, kHeight, style, KivRenderQuality::Final);
        GraphHost shifted(kWidth, kHeight, style, KivRenderQuality::Final);
        shifted.Open();
        shifted.SetTile({0, kShift, kHeight, kWidth});
        ASSERT_EQ(shifted.host.Call(kRender), 0);
        const std::vector<uint8_t> part = shifted.Frame();
        EXPECT_EQ(shifted.host.Call(kFinish), 0);
        KeepPNG("plugin_large_" + std::to_string(style) + ".png", whole, kWidth, kHeight);

        int opaque = 0, differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 488 - 16; x < 488 + 16; ++x) {
                const uint8_t* a = Pixel(whole, kWidth, x, y);
                const uint8_t* b = Pixel(part, kWidth - kShift, x - kShift, y);
                opaque += a[3] > 127 ? 1 : 0;
                bool same = true;
                for (int ch = 0; ch < 4; ++ch)
                    same = same && std::abs(static_cast<int>(a[ch]) - b[ch]) <= 3;
                differing += same ? 0 : 1;
            }
        EXPECT_GT(opaque, 32 * kHeight / 4) << "the scene crosses the tiles' edge";
        EXPECT_LT(differing, 32 * kHeight / 1000) << differing;
    }
}

}  // namespace
