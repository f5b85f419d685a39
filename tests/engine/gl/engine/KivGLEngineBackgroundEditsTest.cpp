// A host edit of a two-view background through the engine's texture update, on an engine that
// only ray traces (so that no GL cache hears of it): the in-between views made from the old
// pixels go from the image interpolator and from the ray tracer, the interpolator keeps no
// pool memory, and the next pass shows the edited background. An edit of another texture
// keeps them.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "engine/shared/KivRayTracer.h"
#include "state/source/KivImageType.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

constexpr int32_t kViewWidth = 32;
constexpr int32_t kHeight = 24;

// The host's background: two side-by-side views, each of one colour, the first editable.
struct TwoColourBackground {
    TwoColourBackground() {
        mSaved = gTexProvider;
        mSavedPointer = gHostTextureProvider;
        gTexProvider.sizeCallback = &AnswerSize;
        gTexProvider.pixelsCallback = &AnswerPixels;
        gHostTextureProvider = &gTexProvider;
        First() = {0.9f, 0.1f, 0.1f};
    }
    ~TwoColourBackground() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    TwoColourBackground(const TwoColourBackground&) = delete;
    TwoColourBackground& operator=(const TwoColourBackground&) = delete;

    static std::array<float, 3>& First() {
        static std::array<float, 3> colour;
        return colour;
    }
    // Also the render state's callbacks: binding a record installs those as the provider.
    static int16_t AnswerSize(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        buffer->imageWidth = 2 * kViewWidth;
        buffer->imageHeight = kHeight;
        buffer->bitsPerChannel = 32;
        buffer->rowBytes = 2 * kViewWidth * 16;
        return 0;
    }
    static int16_t AnswerPixels(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        const KivVRect& r = buffer->tileRect;
        const int32_t w = r.right - r.left;
        const int32_t h = r.bottom - r.top;
        if (buffer->bitsPerChannel != 32 || w < 1 || h < 1 || buffer->rowBytes < w * 16) return -1;
        std::vector<float>& block =
            Memory().emplace_back(static_cast<size_t>(buffer->rowBytes / 4) * h, 0.0f);
        const std::array<float, 3> second = {0.1f, 0.9f, 0.1f};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                float* texel = &block[static_cast<size_t>(y) * (buffer->rowBytes / 4) + x * 4];
                const std::array<float, 3>& c = r.left + x < kViewWidth ? First() : second;
                for (int i = 0; i < 3; ++i)
                    texel[buffer->channelPositions[i]] = c[static_cast<size_t>(i)];
                texel[buffer->channelPositions[3]] = 1.0f;
            }
        buffer->pixels = reinterpret_cast<uint8_t*>(block.data());
        return 0;
    }

  private:
    static std::deque<std::vector<float>>& Memory() {
        static std::deque<std::vector<float>> memory;
        return memory;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer = nullptr;
};

class BackgroundEditProbe : public GLEngineProbe {};

void ShowTwoViews(RenderState& state) {
    state.backgroundImageCount = 2;
    state.backgroundImageType = static_cast<int32_t>(KivImageType::Regular);
    state.sceneRect = {0, 0, kHeight, kViewWidth};
    state.textureSizeCallback = &TwoColourBackground::AnswerSize;
    state.texturePixelsCallback = &TwoColourBackground::AnswerPixels;
}

TEST(KivGLEngineBackgroundEdits, AnEditOfTheBackgroundReachesTheNextRayTracedPass) {
    TwoColourBackground host;
    BridgeSceneKit::HostScene scene;
    const int32_t ground = scene.AddMaterial("ground");
    BridgeSceneKit::MakeBackdropGround(*scene.Material(ground));
    scene.AddMesh(BridgeSceneKit::Quad(0.2f, 0.2f, -5.0f), scene.AddMaterial("grey"));
    scene.Finish();
    BridgeSceneKit::HostFrame frame(kViewWidth, kHeight);
    ShowTwoViews(*frame.state);

    auto record = std::make_unique<RenderRecord>();
    record->state.rayTraceOnly = 1;
    record->displayList = scene.List();
    ShowTwoViews(record->state);
    BackgroundEditProbe engine;
    engine.BindRenderRecord(record.get());
    KivImageInterpolator* interpolator = engine.GetImageInterpolator();
    ASSERT_NE(interpolator, nullptr);
    KivRayTracer& bridge = engine.fRaytrace.SceneBridgeMadeIfAbsent();

    // Red and green of the background beside the quad.
    auto background = [&] {
        const float* p = frame.Pixel(3, 3);
        return std::array<float, 2>{p[0], p[1]};
    };
    ASSERT_TRUE(frame.Pass(bridge, scene));
    EXPECT_NEAR(background()[0], 0.9f, 0.03f) << "the first view";
    ASSERT_FALSE(interpolator->SourceSequence().empty());

    // Another texture's edit keeps the views.
    int error = -1;
    KivMarvaneTextureKey other;
    other.MakeDefaultMarvaneTextureKey(9, "other");
    engine.UpdateTexture(error, other);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(interpolator->SourceSequence().empty());

    TwoColourBackground::First() = {0.1f, 0.1f, 0.9f};
    engine.UpdateTexture(error, BridgeSceneKit::BackdropKey());
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(interpolator->SourceSequence().empty());
    EXPECT_TRUE(interpolator->ResultsCache().empty());
    EXPECT_EQ(interpolator->Pool().LiveChunkCount(), 0u);

    ASSERT_TRUE(frame.Pass(bridge, scene));
    EXPECT_NEAR(background()[0], 0.1f, 0.03f) << "the edited first view";
    EXPECT_NEAR(background()[1], 0.1f, 0.03f);
    frame.Keep("edited-two-view-background.png");
}

}  // namespace
