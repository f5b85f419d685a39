// A two-view background in a side-by-side stereo frame, for OpenGL and for the ray tracer: the
// host image holds the two source views side by side, its red a ramp across the whole image,
// so that the red of a view's pixels tells which strip of the image that view shows. The GL
// renderer's in-between view of each view (read back from its texture after a GL frame) and
// each half of a ray-traced frame must show the same strip, trimmed by the view offset, and
// both must show a host edit of the image after the engine's texture update.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/gl/KivGLContextManager.h"
#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/texturekeys/KivHostTextureProvider.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "state/source/KivImageType.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/gl/EngineFrameKit.h"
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

void ShowTwoViewsInStereo(RenderState& state, uint64_t style) {
    state.backgroundImageCount = 2;
    state.backgroundImageType = static_cast<int32_t>(KivImageType::Regular);
    state.sceneRect = {0, 0, kFrameHeight, kFrameWidth};
    state.textureSizeCallback = &RampBackground::AnswerSize;
    state.texturePixelsCallback = &RampBackground::AnswerPixels;
    state.settings.facesOn = 1;
    state.settings.faceStyle = style;
    state.settings.stereoOn = 1;
    state.settings.stereoType = KivStereoType::SideBySideParallel;
    state.settings.stereoSeparation = 60.0f;
    state.settings.stereoConvergence = 50.0f;
    state.settings.interpolationPercent = 100.0f;
    // Trims 0.5 × 0.2 × ½ = 0.05 of the image off each view's side facing the other.
    state.settings.viewOffsetPercent = 50.0f;
}

// The u of the host image that column x of w shows when a view shows the strip [u0, u1].
float StripU(const std::array<float, 2>& strip, int x, int w) {
    return strip[0] + (x + 0.5f) / static_cast<float>(w) * (strip[1] - strip[0]);
}

// View 1 shows u in [0, 0.45] and view 2 u in [0.55, 1] of the host image.
constexpr std::array<std::array<float, 2>, 2> kStrips = {{{0.0f, 0.45f}, {0.55f, 1.0f}}};

// The RGBA bytes of a 2D GL texture's first level, and its width.
std::vector<uint8_t> TexturePixels(uint32_t texture, int& width) {
    glBindTexture(GL_TEXTURE_2D, texture);
    int height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> pixels(static_cast<size_t>(std::max(0, width * height)) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!pixels.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// Views drawn by OpenGL: the in-between view that the GL renderer makes for each view of the
// pair, read back from its texture, shows that view's strip across its width.
void ExpectGLViewsShowTheirStrips(EngineFrameKit::Frame& frame, float blue) {
    GLEngineProbe& probe = *frame.engine;
    // The engine leaves its context between frames; the read-back needs it.
    struct ContextScope {
        explicit ContextScope(KivGLContextManager& m) : manager(m) {
            active = manager.ActivateCurrentGLContext();
        }
        ~ContextScope() { manager.DeactivateCurrentGLContext(); }
        KivGLContextManager& manager;
        bool active = false;
    } context(*probe.fGLContextManager);
    ASSERT_TRUE(context.active);
    ASSERT_NE(probe.fOpenGLRenderer, nullptr);
    ASSERT_NE(probe.fShaderTextureCacher, nullptr);
    KivGLCachedBackground* background = probe.fShaderTextureCacher->CachedBackground();
    ASSERT_NE(background, nullptr);
    background->CacheBackgroundImages();
    const auto sequence = background->GetBackgroundTextureSequence();
    ASSERT_EQ(sequence.size(), 2u);
    for (int view = 1; view <= 2; ++view) {
        const auto texture =
            probe.fOpenGLRenderer->GetInterpolatedBackground(view - 1, 2, sequence);
        ASSERT_TRUE(texture);
        int width = 0;
        const std::vector<uint8_t> pixels = TexturePixels(texture->GetGLID(), width);
        ASSERT_GT(width, 8) << "view " << view;
        for (const int x : {1, width / 4, width / 2, 3 * width / 4, width - 2}) {
            const uint8_t* p = &pixels[4 * static_cast<size_t>(x)];
            EXPECT_NEAR(p[0] / 255.0f, StripU(kStrips[static_cast<size_t>(view - 1)], x, width),
                        0.02f)
                << "view " << view << ", x " << x << " of " << width;
            EXPECT_NEAR(p[2] / 255.0f, blue, 0.02f) << "view " << view;
        }
    }
}

// Views drawn by the ray tracer, side by side: the first on the left half of the frame.
void ExpectRayTracedViewsShowTheirStrips(const EngineFrameKit::Frame& frame, float blue) {
    const int half = kFrameWidth / 2;
    for (int view = 1; view <= 2; ++view)
        for (const int x : {1, 10, 20, 44, 54, half - 2}) {
            const int column = (view - 1) * half + x;
            const float u = StripU(kStrips[static_cast<size_t>(view - 1)], x, half);
            EXPECT_NEAR(frame.Channel8(column, 9, 0) / 255.0f, u, 0.02f)
                << "view " << view << ", x " << x;
            EXPECT_NEAR(frame.Channel8(column, 9, 2) / 255.0f, blue, 0.02f) << "view " << view;
        }
}

TEST(KivGLEngineBackgroundParallax, BothRenderersShowEachViewTheSameStripAndFollowAnEdit) {
    RampBackground host;
    BackdropScene backdrop;
    for (const bool rayTraced : {false, true}) {
        SCOPED_TRACE(rayTraced ? "ray traced" : "OpenGL");
        RampBackground::Blue() = 0.2f;
        EngineFrameKit::Frame frame(backdrop.scene, kFrameWidth, kFrameHeight, 8);
        ShowTwoViewsInStereo(frame.record->state,
                             rayTraced ? KivFaceStyle::RayTraced : KivFaceStyle::Smooth);
        ASSERT_TRUE(frame.Prepare());
        ASSERT_EQ(frame.Render(), 0);
        if (rayTraced) {
            frame.SavePNG("two-view-background-ray-traced.png");
            ExpectRayTracedViewsShowTheirStrips(frame, 0.2f);
        } else {
            ExpectGLViewsShowTheirStrips(frame, 0.2f);
        }

        int error = -1;
        RampBackground::Blue() = 0.8f;
        frame.engine->BindRenderRecord(frame.record.get());
        frame.engine->UpdateTexture(error, BridgeSceneKit::BackdropKey());
        EXPECT_EQ(error, 0);
        ASSERT_EQ(frame.Render(), 0);
        if (rayTraced) {
            frame.SavePNG("two-view-background-ray-traced-edited.png");
            ExpectRayTracedViewsShowTheirStrips(frame, 0.8f);
        } else {
            ExpectGLViewsShowTheirStrips(frame, 0.8f);
        }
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
