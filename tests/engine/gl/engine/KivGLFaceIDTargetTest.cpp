// The face-ID target on the real context: what the pass draws comes back as BGRA codes in
// the host's rectangle, the previous target and the extra buffer are given back (also when
// the target cannot be completed), out-of-range records read nothing, and the background code
// follows the selected lights while the lighting-effects tool is on.

#include "engine/gl/engine/KivGLFaceIDTarget.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivOverlayRenderSettings.h"
#include "state/source/RenderDrawBuffer.h"
#include "tests/engine/gl/engine/ExtraBufferLender.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

constexpr int kSide = 32;

// The engine's extra buffer: an RGBA texture of kSide square, or one without storage; it
// reports the size side, which may be more than a depth buffer can be given.
struct Lender : ExtraBufferLender {
    explicit Lender(bool complete, int side = kSide) : ExtraBufferLender(kSide, side, complete) {}
};

// The code of the BGRA pixel at index.
uint32_t Code(const std::vector<uint8_t>& bgra, int index) {
    uint32_t value;
    std::memcpy(&value, &bgra[static_cast<size_t>(index) * 4], 4);
    return value & 0xFFFFFF;
}

}  // namespace

class FaceIDTarget : public GLTestContext {
  protected:
    void TearDown() override {
        mTarget.ReleaseGPUResources();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    KivGLFaceIDTarget mTarget;
};

TEST_F(FaceIDTarget, DrawnCodesComeBackInTheHostsRectangle) {
    Lender lender(true);
    RCONTEXT()->SetRenderTarget(0);
    std::optional<KivFaceIDBinding> binding;
    binding.emplace(mTarget.ActivateFaceIDFBO(&lender, gml::Vector4f(0, 0, 0, 0)));
    ASSERT_TRUE(binding->Bound());
    EXPECT_TRUE(lender.lent);
    EXPECT_NE(RCONTEXT()->GetCurrentRenderTargetID(), 0);
    // Code 0x01029A in the lower half: rows 0 to 15.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kSide, kSide / 2);
    glClearColor(1.0f / 255, 2.0f / 255, 154.0f / 255, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    std::vector<uint8_t> image(static_cast<size_t>(8) * 20 * 4, 0xEE);
    RenderDrawBuffer host;
    host.pixels = image.data();
    host.documentRect = {10, 4, 30, 12};  // top, left, bottom, right: 8 × 20
    mTarget.ReadbackFaceIDFBO(&host, kSide, kSide);
    EXPECT_TRUE(lender.lent);
    binding.reset();
    EXPECT_FALSE(lender.lent);
    EXPECT_EQ(RCONTEXT()->GetCurrentRenderTargetID(), 0);
    EXPECT_EQ(Code(image, 0), 0x01029Au);          // row 10
    EXPECT_EQ(Code(image, 5 * 8 + 3), 0x01029Au);  // row 15
    EXPECT_EQ(Code(image, 6 * 8 + 3), 0u);         // row 16: the cleared background
    EXPECT_EQ(image[6 * 8 * 4 + 3], 0);            // alpha of the background
    ExpectNoGLError();
}

TEST_F(FaceIDTarget, IncompleteTargetGivesEverythingBackBeforeItThrows) {
    Lender lender(false);
    RCONTEXT()->SetRenderTarget(0);
    bool threw = false;
    try {
        const KivFaceIDBinding binding =
            mTarget.ActivateFaceIDFBO(&lender, gml::Vector4f(0, 0, 0, 0));
    } catch (int value) {
        threw = value == kKivFaceIDTargetIncomplete;
    }
    EXPECT_TRUE(threw);
    EXPECT_FALSE(lender.lent);
    EXPECT_EQ(RCONTEXT()->GetCurrentRenderTargetID(), 0);
    KivDrainGLErrors();
}

// A depth buffer that cannot be had throws out of the binding; the lent buffer goes back, so
// the next pass can borrow it.
TEST_F(FaceIDTarget, RefusedDepthBufferGivesTheExtraBufferBack) {
    Lender lender(true, 1 << 20);
    RCONTEXT()->SetRenderTarget(0);
    bool threw = false;
    try {
        const KivFaceIDBinding binding =
            mTarget.ActivateFaceIDFBO(&lender, gml::Vector4f(0, 0, 0, 0));
    } catch (...) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_FALSE(lender.lent);
    EXPECT_EQ(RCONTEXT()->GetCurrentRenderTargetID(), 0);
    KivDrainGLErrors();
}

TEST_F(FaceIDTarget, WithoutAnExtraBufferOrARecordNothingIsBoundOrRead) {
    Lender lender(true);
    lender.lent = true;  // busy elsewhere
    RCONTEXT()->SetRenderTarget(0);
    {
        const KivFaceIDBinding binding =
            mTarget.ActivateFaceIDFBO(&lender, gml::Vector4f(0, 0, 0, 0));
        EXPECT_FALSE(binding.Bound());
        EXPECT_EQ(RCONTEXT()->GetCurrentRenderTargetID(), 0);
    }
    EXPECT_TRUE(lender.lent);  // not given back: it was never lent

    std::vector<uint8_t> image(64, 0xEE);
    RenderDrawBuffer host;
    host.pixels = image.data();
    const KivVRect outOfRange[] = {{0, 0, 4, kSide + 1}, {-1, 0, 3, 4}, {2, 2, 2, 6}};
    for (const KivVRect& rect : outOfRange) {
        host.documentRect = rect;
        mTarget.ReadbackFaceIDFBO(&host, kSide, kSide);
        EXPECT_EQ(image[0], 0xEE);
    }
}

TEST(FaceIDBackground, SelectedLightsSetTheEmptyCanvasCodeWhileTheToolIsOn) {
    DisplayListBuilder builder;
    KivLight* spot = builder.NewLight(KivLightKind::Spot);
    KivLight* point = builder.NewLight(KivLightKind::Point);
    KivLight* other = builder.NewLight(KivLightKind::Spot);
    std::strcpy(spot->uniqueID, "11111111-1111-1111-1111-111111111111");
    std::strcpy(point->uniqueID, "22222222-2222-2222-2222-222222222222");
    std::strcpy(other->uniqueID, "33333333-3333-3333-3333-333333333333");
    KivDisplayListNode* group = builder.AddGroup(builder.Root());
    builder.AddLight(group, spot);
    builder.AddLight(builder.Root(), point);
    builder.AddLight(builder.Root(), other);
    KivLight selectedSpot = *spot, selectedPoint = *point;
    KivLight* selected[2] = {&selectedPoint, &selectedSpot};
    KivOverlayRenderSettings settings;
    settings.selectedLights = selected;
    settings.selectedLightCount = 2;
    int points = 0, spots = 0, infinites = 0;
    EXPECT_TRUE(GetSelectionLightTally(&builder.List(), settings, points, spots, infinites));
    EXPECT_EQ(points, 1);
    EXPECT_EQ(spots, 1);
    EXPECT_EQ(infinites, 0);
    uint32_t code = 0;
    const gml::Vector4f spotFirst = KivFaceIDBackgroundColor(true, spots, points);
    code = static_cast<uint32_t>(spotFirst.z() * 255.0f);
    EXPECT_EQ(code, 32u);
    EXPECT_EQ(static_cast<uint32_t>(KivFaceIDBackgroundColor(true, 0, 1).z() * 255.0f), 52u);
    EXPECT_EQ(KivFaceIDBackgroundColor(false, 1, 1), gml::Vector4f(0, 0, 0, 0));
    settings.selectedLightCount = 0;
    EXPECT_FALSE(GetSelectionLightTally(&builder.List(), settings, points, spots, infinites));
}
