/*
 * Runs the setters of the object that RCONTEXT() returns against real GL, then compares the result
 * with pixels read back or with state queried from GL. That object keeps its own record of GL
 * state, so several tests change GL directly in between and check that a setter still reaches GL
 * or reads it afresh. Drawing is confined to a small corner patch, set up by the fixture with
 * identity matrices so that one quad covers it. TearDown resets blending, depth, culling and masks
 * through the setters, which brings record and GL back to the same values.
 */
#include "opengl_core/KivGLGlobalState.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "opengl_core/KivGLNames.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

using Rgba = std::array<float, 4>;

constexpr int32_t kPatch = 16;

class GLGlobalStateTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        // Has to follow the base SetUp, which sets the viewport to the whole context.
        glViewport(0, 0, kPatch, kPatch);
        glEnable(GL_SCISSOR_TEST);  // clears stay in the patch
        glScissor(0, 0, kPatch, kPatch);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Depth test, culling and texturing could drop or change the quad's colour, and the blend
        // formulas count on that colour arriving unaltered.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    void TearDown() override {
        // The base SetUp does not touch the scissor test; left on, it would clip the clears and
        // drawing of later tests on this context.
        glDisable(GL_SCISSOR_TEST);
        RCONTEXT()->DisableBlending();
        RCONTEXT()->SetDefaultBlendEquation();
        RCONTEXT()->SetRenderTarget(0);
        RCONTEXT()->DisableFaceCull();
        RCONTEXT()->DisableDepthTest();
        RCONTEXT()->EnableDepthWriteMask();
        RCONTEXT()->SetDepthRange(0.0, 1.0);
        RCONTEXT()->EnableColorWriteMask();
    }

    // Fills the viewport with one colour through the fixed pipeline, which applies because the
    // base SetUp binds program 0. With identity matrices the corners at -1 and 1 land on the
    // viewport's edges.
    static void DrawPatch(const Rgba& colour) {
        glColor4f(colour[0], colour[1], colour[2], colour[3]);
        glBegin(GL_QUADS);
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(1.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
    }

    static void ExpectPixel(const Rgba& want, int32_t x = kPatch / 2, int32_t y = kPatch / 2) {
        const std::array<uint8_t, 4> got = kivtest::ReadPixelRGBA(x, y);
        // The wanted value is clamped as an 8-bit framebuffer clamps what it stores. The tolerance
        // of 1.5 steps absorbs rounding: 0.35 * 255 = 89.25 may be stored as 89 or 90.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], std::clamp(want[i], 0.0f, 1.0f) * 255.0f, 1.5f) << "channel " << i;
    }
};

struct BlendCase {
    const char* name;
    std::function<void()> set;
    // GL's blend equation over source s, destination d and the tint constant c.
    std::function<Rgba(const Rgba& s, const Rgba& d, const Rgba& c)> expected;
};

// Applies one factor pair to the three colour channels and takes alpha ready made, since many
// presets blend alpha by a different rule.
Rgba Mix(const Rgba& s, float sf, const Rgba& d, float df, float alpha) {
    return {s[0] * sf + d[0] * df, s[1] * sf + d[1] * df, s[2] * sf + d[2] * df, alpha};
}

}  // namespace

TEST_F(GLGlobalStateTest, BlendPresetsGiveTheAnalyticPixels) {
    const Rgba s = {0.8f, 0.6f, 0.2f, 0.25f};
    const Rgba d = {0.2f, 0.4f, 0.6f, 0.5f};
    const Rgba c = {0.5f, 0.25f, 0.75f, 0.4f};
    const gml::Vector4f tint(c[0], c[1], c[2], c[3]);
    GlobalRendererContextStateSingleton* rc = RCONTEXT();
    // Pairs each preset with its formula. The rows differ mostly in alpha: for source 0.25 over
    // destination 0.5, AlphaBlendStoreTransparency leaves 0.5 * 0.75 = 0.375, while
    // AlphaBlendAddOpacities gives 0.25 + 0.5 = 0.75.
    const BlendCase cases[] = {
        {"AlphaBlend", [&] { rc->AlphaBlend(); },
         [](auto& s, auto& d, auto&) {
             // Alpha goes through the same factors as colour: 0.25 * 0.25 + 0.5 * 0.75 = 0.4375.
             // Red becomes 0.8 * 0.25 + 0.2 * 0.75 = 0.35.
             return Mix(s, s[3], d, 1 - s[3], s[3] * s[3] + d[3] * (1 - s[3]));
         }},
        {"AlphaBlendStoreTransparency", [&] { rc->AlphaBlendStoreTransparency(); },
         [](auto& s, auto& d, auto&) { return Mix(s, s[3], d, 1 - s[3], d[3] * (1 - s[3])); }},
        {"AlphaBlendColorPremultipliedStoreTransparency",
         [&] { rc->AlphaBlendColorPremultipliedStoreTransparency(); },
         [](auto& s, auto& d, auto&) { return Mix(s, 1, d, 1 - s[3], d[3] * (1 - s[3])); }},
        {"AlphaBlendAddOpacities", [&] { rc->AlphaBlendAddOpacities(); },
         [](auto& s, auto& d, auto&) { return Mix(s, s[3], d, 1 - s[3], s[3] + d[3]); }},
        {"AlphaBlendIncomingTransparencyStoreTransparency",
         [&] { rc->AlphaBlendIncomingTransparencyStoreTransparency(); },
         [](auto& s, auto& d, auto&) { return Mix(s, 1 - s[3], d, s[3], d[3] * s[3]); }},
        {"OneOneBlendMode", [&] { rc->OneOneBlendMode(); },
         [](auto& s, auto& d, auto&) { return Mix(s, 1, d, 1, s[3] + d[3]); }},
        {"TintAlphaBlendMode", [&] { rc->TintAlphaBlendMode(tint); },
         [](auto& s, auto& d, auto& c) { return Mix(s, c[3], d, 1 - c[3], s[3] + d[3]); }},
        {"TintColorBlendMode", [&] { rc->TintColorBlendMode(tint); },
         [](auto& s, auto& d, auto& c) {
             // Each channel is weighted by its own tint channel: green is 0.6 * 0.25 + 0.4 * 0.75
             // = 0.45.
             return Rgba{s[0] * c[0] + d[0] * (1 - c[0]), s[1] * c[1] + d[1] * (1 - c[1]),
                         s[2] * c[2] + d[2] * (1 - c[2]), s[3] + d[3]};
         }},
        {"DisableBlending", [&] { rc->DisableBlending(); },
         [](auto& s, auto&, auto&) { return s; }},
        {"AlphaBlend with max/min equations",
         [&] {
             // Blending has to be enabled for the equation to count at all. GL's max and min
             // ignore the blend factors, so red is max(0.8, 0.2) = 0.8 and alpha min(0.25, 0.5) =
             // 0.25.
             rc->AlphaBlend();
             rc->SetMaxMinBlendEquation();
         },
         [](auto& s, auto& d, auto&) {
             return Rgba{std::max(s[0], d[0]), std::max(s[1], d[1]), std::max(s[2], d[2]),
                         std::min(s[3], d[3])};
         }},
    };
    for (const BlendCase& blend : cases) {
        SCOPED_TRACE(blend.name);
        // Starts each row from the default equation with blending off, so that nothing set by the
        // row before can make this one pass.
        rc->SetDefaultBlendEquation();
        rc->DisableBlending();
        glClearColor(d[0], d[1], d[2], d[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        blend.set();
        DrawPatch(s);
        ExpectPixel(blend.expected(s, d, c));
        ExpectNoGLError();
    }
}

// Other code changes GL behind the cache; a setter must still reach GL when the cache
// already holds its value.
TEST_F(GLGlobalStateTest, SettersNeverSkipTheirGLCall) {
    // Each block below sets a value, changes GL directly, sets the same value again and queries
    // GL. A setter that skipped its call because the record already matched would leave the direct
    // change visible.
    GlobalRendererContextStateSingleton* rc = RCONTEXT();
    rc->EnableDepthTest();
    glDisable(GL_DEPTH_TEST);
    rc->EnableDepthTest();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    rc->DisableColorWriteMask();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    rc->DisableColorWriteMask();
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[3], GL_FALSE);
    rc->EnableColorWriteMask();

    rc->SetViewport(1, 2, 3, 4);
    glViewport(0, 0, 9, 9);
    rc->SetViewport(1, 2, 3, 4);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Index 2 is the width: 3 from the setter, not the 9 set directly.
    EXPECT_EQ(viewport[2], 3);

    rc->AlphaBlend();
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    rc->AlphaBlend();
    GLint factor = 0;
    glGetIntegerv(GL_BLEND_DST_ALPHA, &factor);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(factor, GL_ONE_MINUS_SRC_ALPHA);

    rc->SetTriangleRasterizationToWireframe();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    rc->SetTriangleRasterizationToWireframe();
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // GL reports the front mode first and the back mode second.
    EXPECT_EQ(modes[1], GL_LINE);
    rc->SetTriangleRasterizationToFill();

    rc->DisableFaceCull();
    glFrontFace(GL_CW);
    glCullFace(GL_FRONT);
    // Must set three things to undo the direct changes: counter-clockwise fronts, the back as the
    // culled face, and culling itself.
    rc->EnableBackFaceCull();
    GLint front = 0, cull = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    EXPECT_EQ(front, GL_CCW);
    EXPECT_EQ(cull, GL_BACK);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    ExpectNoGLError();
}

TEST_F(GLGlobalStateTest, DepthSettersReadTheRestOfTheDepthStateFirst) {
    GlobalRendererContextStateSingleton* rc = RCONTEXT();
    // Makes the record and GL disagree: the record has the depth test off, while GL has it on with
    // depth writes off. SetDepthRange must keep GL's values, not write stale ones from the record
    // back.
    rc->DisableDepthTest();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    rc->SetDepthRange(0.25, 0.75);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(writes, GL_FALSE);
    GLdouble range[2];
    glGetDoublev(GL_DEPTH_RANGE, range);
    EXPECT_DOUBLE_EQ(range[0], 0.25);
    EXPECT_DOUBLE_EQ(range[1], 0.75);
    rc->SetDepthTestFunction(GL_GEQUAL);
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, GL_GEQUAL);
    // The record has now taken over what was set directly in GL.
    EXPECT_TRUE(rc->depth.testEnabled);
    EXPECT_FALSE(rc->depth.writeMask);
    // TearDown does not reset the depth function, so GL's default is put back here.
    rc->SetDepthTestFunction(GL_LESS);
}

TEST_F(GLGlobalStateTest, ClearUsesTheRecordedColourAndDepthAndOnlyTheAskedBuffers) {
    GlobalRendererContextStateSingleton* rc = RCONTEXT();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    rc->SetColorBufferClearValue(1.0f, 0.5f, 0.25f, 1.0f);
    // A mask of 0 clears no buffer, so the pixel stays black, yet the recorded colour is still
    // handed to GL.
    rc->ClearCurrentRenderTarget(0);
    ExpectPixel({0.0f, 0.0f, 0.0f, 0.0f});
    GLfloat colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f) << "the clear colour is set even without a clear";

    rc->ClearCurrentRenderTarget(kKivClearColor);
    ExpectPixel({1.0f, 0.5f, 0.25f, 1.0f});

    // glClear leaves depth untouched while depth writes are masked off.
    rc->EnableDepthWriteMask();
    rc->SetDepthBufferClearValue(0.25f);
    // GL's own clear depth is moved away from the recorded 0.25; reading 0.25 back shows that the
    // clear sends the recorded value first.
    glClearDepth(1.0);
    rc->ClearCurrentRenderTarget(kKivClearDepth);
    GLfloat depth = 0.0f;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-6f);
    rc->SetDepthBufferClearValue(1.0f);
    ExpectNoGLError();
}

TEST_F(GLGlobalStateTest, ActiveUnitRecordFallsBackToUnitZeroOutOfRange) {
    GlobalRendererContextStateSingleton* rc = RCONTEXT();
    glActiveTexture(GL_TEXTURE0 + 5);
    // Compares addresses: the active unit's record is the very one found by index.
    EXPECT_EQ(rc->TextureUnit(), rc->TextureUnit(5));
    EXPECT_EQ(rc->TextureUnit()->unit, 5);
    glActiveTexture(GL_TEXTURE0 + 20);
    EXPECT_EQ(rc->TextureUnit(), rc->TextureUnit(0));
    glActiveTexture(GL_TEXTURE0);
    ExpectNoGLError();
}

TEST_F(GLGlobalStateTest, RenderTargetWithDepthRenderbufferDrawsAndIsDeletedOnce) {
    GlobalRendererContextStateSingleton* rc = RCONTEXT();
    // Kept so that the framebuffer bound at the start can be bound again after the drawing.
    const int32_t outer = rc->GetCurrentRenderTargetID();
    EXPECT_EQ(outer, 0);

    GLuint colour = KivGenGLName(KivGLNameKind::Texture);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPatch, kPatch, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, and this texture has only one level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    int32_t target = rc->GenerateNewRenderTargetID();
    ASSERT_NE(target, static_cast<int32_t>(kInvalidGLName));
    rc->SetRenderTarget(target);
    rc->Attach2DTextureToCurrentRenderTargetAsColor(static_cast<int32_t>(colour));
    EXPECT_FALSE(rc->DoesCurrentRenderTargetHasDepthBufferAttached());
    // Works on the bound target, so the target has to be set beforehand.
    int32_t depth = rc->GenerateNewRenderBufferForCurrentRenderTargetDepthBuffer(kPatch, kPatch);
    ASSERT_NE(depth, static_cast<int32_t>(kInvalidGLName));
    EXPECT_TRUE(rc->IsCurrentRenderTargetOK());
    EXPECT_TRUE(rc->DoesCurrentRenderTargetHasDepthBufferAttached());
    EXPECT_EQ(rc->GetCurrentRenderTargetID(), target);

    rc->SetColorBufferClearValue(0.0f, 1.0f, 0.0f, 1.0f);
    rc->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    ExpectPixel({0.0f, 1.0f, 0.0f, 1.0f}, 0, 0);
    ExpectNoGLError();

    rc->SetRenderTarget(outer);
    EXPECT_EQ(rc->GetCurrentRenderTargetID(), 0);
    // Reports false for framebuffer 0, although the context itself has a depth buffer.
    EXPECT_FALSE(rc->DoesCurrentRenderTargetHasDepthBufferAttached());
    glEnable(0xFFFF);
    EXPECT_TRUE(rc->CheckGLErrorWarn());
    // The first call reported the error and cleared it, so the second finds none.
    EXPECT_FALSE(rc->CheckGLErrorWarn());

    // Deleting overwrites the variable with the marker, so the old name is kept for asking GL
    // about it.
    const int32_t deletedTarget = target;
    rc->DeleteRenderTarget(target);
    rc->DeleteRenderBuffer(depth);
    EXPECT_EQ(target, static_cast<int32_t>(kInvalidGLName));
    EXPECT_EQ(depth, static_cast<int32_t>(kInvalidGLName));
    EXPECT_FALSE(glIsFramebuffer(static_cast<GLuint>(deletedTarget)));
    rc->DeleteRenderTarget(target);  // already gone: nothing
    EXPECT_EQ(target, static_cast<int32_t>(kInvalidGLName));
    glDeleteTextures(1, &colour);
    ExpectNoGLError();
}
