// A two-view background in stereo frames, for OpenGL and for the ray tracer: the host image
// holds the two source views side by side, its red a ramp across the whole image, so that
// the red of a frame's pixel tells which strip of the image the view drawn there shows. In
// every layout both renderers must show each view its own strip, trimmed by the view
// offset, across the whole view, and both must show a host edit of the image after the
// engine's texture update.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "state/source/KivImageType.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

constexpr int32_t kImageWidth = 128;  // two source views of 64 columns
constexpr int32_t kImageHeight = 32;
constexpr int32_t kFrameWidth = 128;  // two views side by side
constexpr int32_t kFrameHeight = 32;

// The host's background image: red (x + ½) / width, green ½, blue the editable value.
struct RampBackground {
    RampBackground() {
        mSaved = gTexProvider;
        mSavedPointer = gHostTextureProvider;
        gTexProvider.sizeCallback = &AnswerSize;
        gTexProvider.pixelsCallback = &AnswerPixels;
        gHostTextureProvider = &gTexProvider;
        Blue() = 0.2f;
    }
    ~RampBackground() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    RampBackground(const RampBackground&) = delete;
    RampBackground& operator=(const RampBackground&) = delete;

    static float& Blue() {
        static float blue;
        return blue;
    }
    static int16_t AnswerSize(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        buffer->imageWidth = kImageWidth;
        buffer->imageHeight = kImageHeight;
        buffer->bitsPerChannel = 32;
        buffer->rowBytes = kImageWidth * 16;
        return 0;
    }
    // Pixels in 8 or 32 bits per channel, into the caller's memory or ours; an empty tile
    // asks for the whole image, negative row bytes for the rows from the bottom.
    static int16_t AnswerPixels(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        const KivVRect& r = buffer->tileRect;
        const bool whole = r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
        const int32_t left = whole ? 0 : r.left;
        const int32_t w = whole ? kImageWidth : r.right - r.left;
        const int32_t h = whole ? kImageHeight : r.bottom - r.top;
        const int bits = buffer->bitsPerChannel;
        const int32_t texelBytes = bits == 32 ? 16 : 4;
        const int32_t stride = std::abs(buffer->rowBytes);
        if ((bits != 8 && bits != 32) || w < 1 || h < 1 || stride < w * texelBytes) return -1;
        if (buffer->pixels == nullptr)
            buffer->pixels = Memory().emplace_back(static_cast<size_t>(stride) * h, 0).data();
        for (int32_t row = 0; row < h; ++row) {
            const int32_t memoryRow = buffer->rowBytes < 0 ? h - 1 - row : row;
            uint8_t* line = buffer->pixels + static_cast<ptrdiff_t>(memoryRow) * stride;
            for (int32_t x = 0; x < w; ++x) {
                const std::array<float, 4> c = {(left + x + 0.5f) / kImageWidth, 0.5f, Blue(),
                                                1.0f};
                for (int i = 0; i < 4; ++i) {
                    const int at = buffer->channelPositions[i];
                    if (bits == 32)
                        std::memcpy(line + x * 16 + at * 4, &c[static_cast<size_t>(i)], 4);
                    else
                        line[x * 4 + at] =
                            static_cast<uint8_t>(std::lround(c[static_cast<size_t>(i)] * 255.0f));
                }
            }
        }
        return 0;
    }

  private:
    static std::deque<std::vector<uint8_t>>& Memory() {
        static std::deque<std::vector<uint8_t>> memory;
        return memory;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer = nullptr;
};

// Two small quads in opposite corners, which the default camera frames, and the ground
// plane that carries the backdrop.
struct BackdropScene {
    BackdropScene() {
        BridgeSceneKit::MakeBackdropGround(*scene.Material(scene.AddMaterial("ground")));
        const int32_t grey = scene.AddMaterial("grey");
        scene.AddMesh(BridgeSceneKit::Quad(0.05f, 0.05f, -5.0f, 2.0f, 1.0f), grey);
        scene.AddMesh(BridgeSceneKit::Quad(0.05f, 0.05f, -5.0f, -2.0f, -1.0f), grey);
        scene.Finish();
    }
    BridgeSceneKit::HostScene scene;
};

// One layout of the test: the stereo kind and the one view asked for (0 for all).
struct Layout {
    KivStereoType kind;
    int32_t singleView;
    const char* name;  // also the frame's file name
};

constexpr Layout kLayouts[] = {
    {KivStereoType::SideBySideParallel, 0, "side-by-side"},
    {KivStereoType::VerticalInterlaced, 0, "vertically-interlaced"},
    {KivStereoType::HorizontalInterlaced, 0, "horizontally-interlaced"},
    {KivStereoType::VerticalInterlaced, 2, "second-view-alone"},
};

void ShowTwoViewsInStereo(RenderState& state, uint64_t style, const Layout& layout) {
    state.backgroundImageCount = 2;
    state.backgroundImageType = static_cast<int32_t>(KivImageType::Regular);
    state.sceneRect = {0, 0, kFrameHeight, kFrameWidth};
    state.textureSizeCallback = &RampBackground::AnswerSize;
    state.texturePixelsCallback = &RampBackground::AnswerPixels;
    state.settings.facesOn = 1;
    state.settings.faceStyle = style;
    state.settings.stereoOn = 1;
    state.settings.stereoType = layout.kind;
    state.settings.singleStereoView = layout.singleView;
    state.printResolution = 80.0f;  // over a lens pitch of 40: two interlaced views
    state.settings.lensPitch = 40.0f;
    state.settings.stereoSeparation = 60.0f;
    state.settings.stereoConvergence = 50.0f;
    state.settings.interpolationPercent = 100.0f;
    // Trims 0.5 × 0.2 × ½ = 0.05 of the image off each view's side facing the other.
    state.settings.viewOffsetPercent = 50.0f;
}

// Source view 1 shows u in [0, 0.45] and source view 2 u in [0.55, 1] of the host image.
constexpr std::array<std::array<float, 2>, 2> kStrips = {{{0.0f, 0.45f}, {0.55f, 1.0f}}};

// The source view (0 or 1) that pixel (x, y) of the frame shows, and where across that
// view the pixel lies (0 to 1). Side by side, the left eye fills the left half. Interlaced
// columns alternate from the rightmost eye on; interlaced rows from the left eye on. The
// left eye shows the left source view.
struct Shown {
    int view;
    float across;
};
Shown ShownAt(const Layout& layout, int x, int y) {
    const float acrossFrame = (x + 0.5f) / kFrameWidth;
    if (layout.singleView >= 1) return {layout.singleView - 1, acrossFrame};
    switch (layout.kind) {
        case KivStereoType::SideBySideParallel: {
            const int half = kFrameWidth / 2;
            return {x / half, (x % half + 0.5f) / half};
        }
        case KivStereoType::VerticalInterlaced:
            return {1 - x % 2, acrossFrame};
        default:
            return {y % 2, acrossFrame};
    }
}

// Every view of the drawn frame shows its own strip across its whole width, in blue the
// image's current value; a tile from column tileLeft on shows those columns of the frame.
// Two rows of each parity; pixels of the scene's two small quads (green other than the
// image's ½) are left out, and they are few.
void ExpectViewsShowTheirStrips(const EngineFrameKit::Frame& frame, const Layout& layout,
                                float blue, int tileLeft = 0, int tileWidth = kFrameWidth) {
    int sampled = 0, background = 0;
    for (const int y : {8, 9, 22, 23})
        for (int x = 1; x < tileWidth - 1; x += 3) {
            ++sampled;
            if (std::abs(frame.Channel8(x, y, 1) - 128) > 3) continue;
            ++background;
            const Shown shown = ShownAt(layout, tileLeft + x, y);
            const std::array<float, 2>& strip = kStrips[static_cast<size_t>(shown.view)];
            const float u = strip[0] + shown.across * (strip[1] - strip[0]);
            EXPECT_NEAR(frame.Channel8(x, y, 0) / 255.0f, u, 0.02f)
                << "view " << shown.view + 1 << ", x " << x << ", y " << y;
            EXPECT_NEAR(frame.Channel8(x, y, 2) / 255.0f, blue, 0.02f) << "x " << x << ", y " << y;
        }
    EXPECT_GT(background, sampled * 9 / 10);
}

TEST(KivGLEngineBackgroundParallax, BothRenderersShowEachViewItsStripAndFollowAnEdit) {
    RampBackground host;
    BackdropScene backdrop;
    for (const Layout& layout : kLayouts)
        for (const bool rayTraced : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (rayTraced ? ", ray traced" : ", OpenGL"));
            RampBackground::Blue() = 0.2f;
            EngineFrameKit::Frame frame(backdrop.scene, kFrameWidth, kFrameHeight, 8);
            ShowTwoViewsInStereo(frame.record->state,
                                 rayTraced ? KivFaceStyle::RayTraced : KivFaceStyle::Smooth,
                                 layout);
            ASSERT_TRUE(frame.Prepare());
            ASSERT_EQ(frame.Render(), 0);
            frame.Keep(std::string("two-view-background-") + layout.name +
                       (rayTraced ? "-ray-traced.png" : "-gl.png"));
            ExpectViewsShowTheirStrips(frame, layout, 0.2f);

            int error = -1;
            RampBackground::Blue() = 0.8f;
            frame.engine->BindRenderRecord(frame.record.get());
            frame.engine->UpdateTexture(error, BridgeSceneKit::BackdropKey());
            EXPECT_EQ(error, 0);
            ASSERT_EQ(frame.Render(), 0);
            ExpectViewsShowTheirStrips(frame, layout, 0.8f);
        }
}

// A host tile across the middle of the frame, its edges on odd columns, shows those columns
// of the whole frame in every layout.
TEST(KivGLEngineBackgroundParallax, TileAcrossTheSplitShowsTheFramesColumns) {
    constexpr int kLeft = 41, kRight = 89;
    RampBackground host;
    BackdropScene backdrop;
    for (const Layout& layout : kLayouts)
        for (const bool rayTraced : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (rayTraced ? ", ray traced" : ", OpenGL"));
            RampBackground::Blue() = 0.2f;
            EngineFrameKit::Frame frame(backdrop.scene, kRight - kLeft, kFrameHeight, 8);
            RenderDrawBuffer& b = frame.record->destination;
            b.imageWidth = kFrameWidth;
            b.tileRect = {0, kLeft, kFrameHeight, kRight};
            b.documentRect = {0, 0, kFrameHeight, kFrameWidth};
            ShowTwoViewsInStereo(frame.record->state,
                                 rayTraced ? KivFaceStyle::RayTraced : KivFaceStyle::Smooth,
                                 layout);
            ASSERT_TRUE(frame.Prepare());
            ASSERT_EQ(frame.Render(), 0);
            ExpectViewsShowTheirStrips(frame, layout, 0.2f, kLeft, kRight - kLeft);
        }
}

// A flat background image shows from the first GL frame on: caching the materials for the
// first time must not leave the frame without the background cached just before.
TEST(KivGLEngineBackgroundParallax, FirstGLFrameShowsTheFlatBackground) {
    RampBackground host;
    BackdropScene backdrop;
    RampBackground::Blue() = 0.2f;
    EngineFrameKit::Frame frame(backdrop.scene, kFrameWidth, kFrameHeight, 8);
    RenderState& state = frame.record->state;
    state.backgroundImageCount = 1;
    state.backgroundImageType = static_cast<int32_t>(KivImageType::Regular);
    state.sceneRect = {0, 0, kFrameHeight, kFrameWidth};
    state.textureSizeCallback = &RampBackground::AnswerSize;
    state.texturePixelsCallback = &RampBackground::AnswerPixels;
    state.settings.facesOn = 1;
    state.settings.faceStyle = KivFaceStyle::Smooth;
    ASSERT_TRUE(frame.Prepare());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first frame" : "second frame");
        ASSERT_EQ(frame.Render(), 0);
        // The middle row away from the two quads: green is the image's one half, red its ramp.
        const int y = kFrameHeight / 2;
        for (const int x : {16, 64, 112}) {
            EXPECT_NEAR(frame.Channel8(x, y, 1), 128, 3) << x;
            EXPECT_NEAR(frame.Channel8(x, y, 0), 255.0f * (x + 0.5f) / kFrameWidth, 4) << x;
        }
    }
}

}  // namespace
