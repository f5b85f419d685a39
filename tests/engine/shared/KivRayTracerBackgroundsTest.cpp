/*
 * Checks how the ray tracer bridge turns the host's background image into textures and puts them
 * on the eye's background shader. The fixture wires a probe bridge to a render state and a display
 * list holding the ground material; a test changes these, calls the bridge, then reads back the
 * shader's parameters or the bridge's list of textures made. That list keeps its entries between
 * calls, so tests that look at record 0 again clear it first. The last test renders a whole pass
 * and compares background pixels with the image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivImageType.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/engine/shared/RampTextureHost.h"
#include "tests/engine/shared/ShaderParameterReads.h"
#include "tests/state/FakeTextureHost.h"

namespace {

using Background = Quor::Ref<Quor::IBackgroundShader>;
using Floats = std::vector<float>;

// Four u, v pairs with a value outside the 0 to 1 range of real corners. Reading -5 back means
// that the bridge wrote no corners.
const float kMarkedCorners[8] = {-5, -5, -5, -5, -5, -5, -5, -5};

// The bridge is given raw pointers to the state and the display list, and the list to the ground
// material. These are declared before the bridge so that they are destroyed after it.
class KivRayTracerBackgroundsTest : public ::testing::Test {
  protected:
    KivRayTracerBackgroundsTest() {
        mState->textureSizeCallback = &BridgeSceneKit::HostHasSizes;
        // At 100 percent two rendered views get the offsets 0 and 1. The stereo test depends on
        // this when it expects to find the textures that it requested with those offsets.
        mState->settings.interpolationPercent = 100.0f;
        mBridge.fRenderStatePtr = mState.get();
        BridgeSceneKit::MakeBackdropGround(*mGround);
        mList.materials.push_back(mGround.get());
        mBridge.fDisplayListPtr = &mList;
        mEye = mBridge.mpContext->createBackgroundShader("SphereMapBackground");
        mEye->setParam(mEye->getParamIndex("Corner UVs"), kMarkedCorners, 8);
    }

    // The two counts are independent: count is the number of source views packed into the image,
    // views the number of views being rendered.
    void Images(int count, int views) {
        mState->backgroundImageCount = count;
        mBridge.fViewLayout.fHorizontalViews = views;
    }
    // The UV frame of view i of the interpolated record r.
    Floats ViewFrame(size_t r, size_t i) {
        // An index past the end throws here instead of reading a record that does not exist. The
        // frame comes back as u start, u end, v start, v end.
        const auto& record = mBridge.fTextures.Made().at(r);
        EXPECT_TRUE(record.fIsInterpolated);
        const gml::Vector4f uv = record.fInterpolatedKey.fViews.at(i)->GetSubRectUVFrame();
        return {uv[0], uv[1], uv[2], uv[3]};
    }
    void ExpectNear(const Floats& actual, const Floats& expected) {
        // Stops before the loop could index past the shorter list.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "element " << i;
    }
    // Rectangles are written top, left, bottom, right. The corners are marked again before each
    // update, so values left by an earlier call cannot be taken for new ones.
    Floats Corners(const KivVRect& all, const KivVRect& canvas) {
        mState->sceneRect = all;
        mBuffer.documentRect = canvas;
        mEye->setParam(mEye->getParamIndex("Corner UVs"), kMarkedCorners, 8);
        mBridge.UpdateEyeBackgroundImages(mEye, mBuffer);
        return FloatsOf(*mEye, "Corner UVs", 8);
    }

    std::unique_ptr<RenderState> mState = std::make_unique<RenderState>();
    std::unique_ptr<KivMaterial> mGround = std::make_unique<KivMaterial>();
    KivDisplayList mList;
    RenderDrawBuffer mBuffer{};
    BridgeProbe mBridge;
    Background mEye;
    // The image is 400 wide, so one of two source views is 200 wide.
    FakeTextureHost mHost{{400, 200, 8, 4}};
};

TEST_F(KivRayTracerBackgroundsTest, OneImageIsTheWholeImageInEveryView) {
    Images(1, 1);
    // Requested first through its plain key. The later calls must return this same object, and the
    // count of one made texture confirms that they reuse it.
    const Quor::Ref<Quor::ITexture2D> whole = mBridge.GetQuorTexture(BridgeSceneKit::BackdropKey());
    EXPECT_EQ(mBridge.GetQuorBackgroundTexture(), whole);
    mBridge.UpdateEyeBackgroundImages(mEye, mBuffer);
    EXPECT_EQ(TextureOf(*mEye, "Environment Map"), whole);
    EXPECT_EQ(TextureOf(*mEye, "Environment Map 0"), whole);
    int count = 0;
    mEye->getParam(mEye->getParamIndex("Multi Map Count"), &count);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(BoolOf(*mEye, "Use Constant Color"));
    EXPECT_FALSE(BoolOf(*mEye, "Derive Spherical Harmonics From Image"));
    EXPECT_EQ(mBridge.fTextures.Made().size(), 1u);
}

TEST_F(KivRayTracerBackgroundsTest, TwoSourceViewsSplitTheImageAndEachViewGetsItsOffset) {
    Images(2, 2);
    Quor::Ref<Quor::ITexture2D> textures[4];
    float offsets[2] = {0.0f, 1.0f};
    // Room for four textures is offered and two offsets are given, so two slots are filled and the
    // return value says how many.
    ASSERT_EQ(mBridge.GetQuorBackgroundTextureSequence(textures, 4, offsets, 2), 2);
    ASSERT_EQ(mBridge.fTextures.Made().size(), 2u);
    // Both textures hold the same pair of source views. The offset in the key is what sets them
    // apart.
    EXPECT_NE(textures[0], textures[1]);
    ExpectNear(ViewFrame(0, 0), {0.0f, 0.5f, 0.0f, 1.0f});
    ExpectNear(ViewFrame(0, 1), {0.5f, 1.0f, 0.0f, 1.0f});
    EXPECT_EQ(mBridge.fTextures.Made()[0].fInterpolatedKey.fOffset, 0.0f);
    EXPECT_EQ(mBridge.fTextures.Made()[1].fInterpolatedKey.fOffset, 1.0f);
    EXPECT_EQ(textures[0]->getWidth(), 200);  // the first source view

    // A view offset of 10 % trims 0.1 · 0.2 · 0.5 = 0.01 off the facing sides; a negative one
    // trims the outer sides.
    mBridge.fTextures.Made().clear();
    mState->settings.viewOffsetPercent = 10.0f;
    ASSERT_EQ(mBridge.GetQuorBackgroundTextureSequence(textures, 4, offsets, 2), 2);
    ExpectNear(ViewFrame(0, 0), {0.0f, 0.49f, 0.0f, 1.0f});
    ExpectNear(ViewFrame(0, 1), {0.51f, 1.0f, 0.0f, 1.0f});
    // Without this, record 0 would still be the one for the positive offset.
    mBridge.fTextures.Made().clear();
    mState->settings.viewOffsetPercent = -10.0f;
    ASSERT_EQ(mBridge.GetQuorBackgroundTextureSequence(textures, 4, offsets, 2), 2);
    ExpectNear(ViewFrame(0, 0), {0.01f, 0.5f, 0.0f, 1.0f});
    ExpectNear(ViewFrame(0, 1), {0.5f, 0.99f, 0.0f, 1.0f});
}

// Two source views feed three rendered ones. Evenly spread, the three would sit at 0, 0.5 and 1;
// 50 percent pulls them halfway towards the middle, so 0 becomes 0.5 - 0.5 * 0.5 = 0.25 and 1
// becomes 0.75.
TEST_F(KivRayTracerBackgroundsTest, RenderedViewsTakeTheInterpolationOffsets) {
    Images(2, 3);
    mState->settings.interpolationPercent = 50.0f;
    // The returned texture is not needed. One call makes the textures for all three rendered
    // views.
    mBridge.GetQuorBackgroundTexture();
    ASSERT_EQ(mBridge.fTextures.Made().size(), 3u);
    EXPECT_FLOAT_EQ(mBridge.fTextures.Made()[0].fInterpolatedKey.fOffset, 0.25f);
    EXPECT_FLOAT_EQ(mBridge.fTextures.Made()[1].fInterpolatedKey.fOffset, 0.5f);
    EXPECT_FLOAT_EQ(mBridge.fTextures.Made()[2].fInterpolatedKey.fOffset, 0.75f);
}

TEST_F(KivRayTracerBackgroundsTest, AStereoViewTakesItsOwnTexture) {
    Images(2, 2);
    Quor::Ref<Quor::ITexture2D> textures[4];
    float offsets[2] = {0.0f, 1.0f};
    // Fills the table of expected textures with the offsets that the fixture's settings give, so
    // the calls below can be compared by identity.
    ASSERT_EQ(mBridge.GetQuorBackgroundTextureSequence(textures, 4, offsets, 2), 2);
    // Only stereo on with view 2 selects the second texture. View 2 with stereo off, and the views
    // 0, 1 and 3 with stereo on, fall back to the first.
    struct Case {
        uint8_t stereo;
        int32_t view;
        int expected;
    };
    for (const Case c :
         {Case{0, 2, 0}, Case{1, 2, 1}, Case{1, 1, 0}, Case{1, 0, 0}, Case{1, 3, 0}}) {
        mState->settings.stereoOn = c.stereo;
        mState->settings.singleStereoView = c.view;
        // The cast makes the message print a number, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(mBridge.GetQuorBackgroundTexture(), textures[c.expected])
            << int{c.stereo} << " " << c.view;
    }
}

TEST_F(KivRayTracerBackgroundsTest, SequenceFailsWithoutAKeyOrRoom) {
    Images(3, 1);
    Quor::Ref<Quor::ITexture2D> textures[4];
    float offsets[1] = {0.0f};
    // Room is measured by source views, not by offsets: two slots are too few for three source
    // views although only one offset is given.
    EXPECT_EQ(mBridge.GetQuorBackgroundTextureSequence(textures, 2, offsets, 1), 0);
    // Without a display list there is no ground material to take a key from. The list is put back
    // afterwards so that the next case fails for its own reason.
    mBridge.fDisplayListPtr = nullptr;
    EXPECT_EQ(mBridge.GetQuorBackgroundTextureSequence(textures, 4, offsets, 1), 0);
    mBridge.fDisplayListPtr = &mList;
    Images(0, 1);
    EXPECT_EQ(mBridge.GetQuorBackgroundTextureSequence(textures, 4, nullptr, 0), 0);
    // None of the refused calls may leave a texture behind.
    EXPECT_TRUE(mBridge.fTextures.Made().empty());
    // More source views than a key holds end the pass.
    Images(1024, 1);
    // One slot more than there are source views, so the call gets past the check for room and
    // reaches the limit of the key.
    std::vector<Quor::Ref<Quor::ITexture2D>> many(1025);
    EXPECT_THROW(mBridge.GetQuorBackgroundTextureSequence(many.data(), 1025, offsets, 1), int);
}

// Corners run top left, bottom left, bottom right, top right, with v = 1 at the top. For the
// offset case, the canvas spans columns 20 to 120 of 20 to 220, so u goes from 0 to 100 / 200 =
// 0.5. Its rows 10 to 60 of 10 to 110 take v from 1 down to 1 - 50 / 100 = 0.5.
TEST_F(KivRayTracerBackgroundsTest, AFlatImageIsPinnedToTheCanvas) {
    Images(1, 1);
    // Canvas equal to the all-tiles rectangle: the corners are the image's corners.
    EXPECT_EQ(Corners({0, 0, 100, 200}, {0, 0, 100, 200}), Floats({0, 1, 0, 0, 1, 0, 1, 1}));
    EXPECT_TRUE(BoolOf(*mEye, "Is a Regular Image"));
    // The canvas in the middle half: u and v from a quarter to three quarters, v up.
    ExpectNear(Corners({0, 0, 100, 200}, {25, 50, 75, 150}),
               {0.25f, 0.75f, 0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f});
    // Offset all-tiles rectangle.
    ExpectNear(Corners({10, 20, 110, 220}, {10, 20, 60, 120}),
               {0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f});

    // Side by side, the image spans one view's share of the width: the whole canvas maps
    // onto the whole image, its right half onto the image's right half.
    mBridge.fViewLayout.fSideBySideActive = true;
    mBridge.fViewLayout.fSideBySideViews = 2;
    // The gap is set although the expected corners stay at exactly 0, 0.5 and 1: it must not shift
    // the image.
    mState->settings.sideBySideGap = 10.0f;
    ExpectNear(Corners({0, 0, 100, 400}, {0, 0, 100, 400}), {0, 1, 0, 0, 1, 0, 1, 1});
    ExpectNear(Corners({0, 0, 100, 400}, {0, 200, 100, 400}), {0.5f, 1, 0.5f, 0, 1, 0, 1, 1});
    // Switched off so that the next case depends on the rectangle alone.
    mBridge.fViewLayout.fSideBySideActive = false;

    // A degenerate frame is not a regular image and gets no corners.
    EXPECT_EQ(Corners({0, 0, 1, 200}, {0, 0, 1, 200}), Floats(kMarkedCorners, kMarkedCorners + 8));
    // The calls above turned this flag on, so the bridge has to clear it, not merely leave it
    // alone.
    EXPECT_FALSE(BoolOf(*mEye, "Is a Regular Image"));
}

// Uses the same rectangles as the first flat case, so the image type alone accounts for the
// missing corners. The texture must still be set.
TEST_F(KivRayTracerBackgroundsTest, ASphericalImageGetsNoCorners) {
    Images(1, 1);
    mState->backgroundImageType = static_cast<int32_t>(KivImageType::Sphere);
    EXPECT_EQ(Corners({0, 0, 100, 200}, {0, 0, 100, 200}),
              Floats(kMarkedCorners, kMarkedCorners + 8));
    EXPECT_FALSE(BoolOf(*mEye, "Is a Regular Image"));
    EXPECT_NE(TextureOf(*mEye, "Environment Map"), nullptr);
}

TEST_F(KivRayTracerBackgroundsTest, AHiddenImageOrAPrintPreviewLeavesTheEyeTransparent) {
    const float grey[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    struct Case {
        int images;
        bool visible;
        bool printPreview;
    };
    // Zero images reset the eye even when the light's image was asked for as the backdrop.
    mState->environmentAsBackground = 1;
    // Each case has one reason to clear the eye: the environment is hidden, a print preview is
    // active, or there are no images.
    for (const Case c : {Case{1, false, false}, Case{1, true, true}, Case{0, true, false}}) {
        Images(c.images, 1);
        mBridge.fEnvironment.fGroundPlaneEnvironmentVisible = c.visible;
        mBridge.fPrintPreview.f3DPrintPreview = c.printPreview;
        // The eye is first given a colour and a texture, so the checks below can only pass if the
        // bridge really resets both.
        mEye->setParam(mEye->getParamIndex("Background Color"), grey, 4);
        mEye->setParam(mEye->getParamIndex("Environment Map"),
                       mBridge.GetQuorTexture(BridgeSceneKit::BackdropKey()));
        mBridge.UpdateEyeBackgroundImages(mEye, mBuffer);
        EXPECT_EQ(FloatsOf(*mEye, "Background Color", 4), Floats({0, 0, 0, 0}));
        EXPECT_EQ(TextureOf(*mEye, "Environment Map"), nullptr);
        EXPECT_TRUE(BoolOf(*mEye, "Use Constant Color"));
    }
    // A negative count touches nothing.
    Images(-1, 1);
    // Visibility and print preview return to their normal values, which leaves the negative count
    // as the only thing that differs from a plain image. Unlike zero, it must keep the grey.
    mBridge.fEnvironment.fGroundPlaneEnvironmentVisible = true;
    mBridge.fPrintPreview.f3DPrintPreview = false;
    mEye->setParam(mEye->getParamIndex("Background Color"), grey, 4);
    mBridge.UpdateEyeBackgroundImages(mEye, mBuffer);
    EXPECT_EQ(FloatsOf(*mEye, "Background Color", 4), Floats(grey, grey + 4));
}

// A whole pass with the host's flat background image behind a small quad: every background
// pixel shows the image texel under it, the image's top-left corner at the canvas's.
TEST(KivRayTracerBackgroundsPassTest, AFlatBackgroundLinesUpWithTheCanvas) {
    // The expected values below are its ramp: red grows with x and green with y, so a pixel's
    // colour tells which texel it shows.
    RampTextureHost host(64, 48);
    BridgeSceneKit::HostScene scene;
    const int32_t ground = scene.AddMaterial("ground");
    BridgeSceneKit::MakeBackdropGround(*scene.Material(ground));
    scene.AddMesh(BridgeSceneKit::Quad(0.2f, 0.2f, -5.0f), scene.AddMaterial("grey"));
    scene.Finish();
    BridgeSceneKit::HostFrame frame(64, 48);
    frame.state->textureSizeCallback = &BridgeSceneKit::HostHasSizes;
    frame.state->texturePixelsCallback = &BridgeSceneKit::HostHasSizes;
    frame.state->backgroundImageCount = 1;
    frame.state->backgroundImageType = static_cast<int32_t>(KivImageType::Regular);
    // Top, left, bottom, right: 48 rows by 64 columns, the same size as the frame and the image,
    // so one pixel covers one texel.
    frame.state->sceneRect = {0, 0, 48, 64};
    KivRayTracer bridge{KivRayTracerViewServices()};
    ASSERT_TRUE(frame.Pass(bridge, scene));
    frame.Keep("flat-background.png");

    int checked = 0;
    // Steps of 7 give 9 columns and 7 rows, 63 samples. The columns 30 and 37 and the rows 23 and
    // 30 fall in the skipped square, which removes 4 and leaves 59.
    for (int y = 2; y < 48; y += 7) {
        for (int x = 2; x < 64; x += 7) {
            if (std::abs(x - 32) < 8 && std::abs(y - 24) < 8) continue;  // the quad
            const float* pixel = frame.Pixel(x, y);
            // The tolerance of 0.05 is about 3 pixels across and 2.4 down. At x = 2 the expected
            // red is 2.5 / 64 = 0.04, while a mirrored image would show about 0.96.
            EXPECT_NEAR(pixel[0], (x + 0.5f) / 64.0f, 0.05f) << x << ", " << y;
            EXPECT_NEAR(pixel[1], (y + 0.5f) / 48.0f, 0.05f) << x << ", " << y;
            ++checked;
        }
    }
    // Makes sure that the skip has not swallowed the samples.
    EXPECT_GT(checked, 50);
}

}  // namespace
