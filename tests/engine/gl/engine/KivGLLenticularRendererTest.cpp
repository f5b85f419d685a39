// The eight-view renderer on this machine's real context: its mixer program against the
// slanted subpixel pattern worked out on the processor, and the lifecycle of its GL objects.

#include "engine/gl/engine/KivGLLenticularRenderer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/RenderRecord.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

constexpr int kSlotWidth = kKivLenticularViewWidth;
constexpr int kSlotHeight = kKivLenticularViewHeight;
constexpr int kViews = kKivLenticularViewCount;

// An engine in the full tier with its own context, made current, serving the repository's
// GLSL sources.
struct ContextEngine {
    ContextEngine()
        : record(std::make_unique<RenderRecord>()), engine(std::make_unique<GLEngineProbe>()) {
        record->state.ownTarget = 1;
        record->state.resourceProvider = kivtest::ServeResourceFolder;
        record->state.screenDepthWidth = 64;
        record->state.screenDepthHeight = 32;
        // A host buffer: the engine then draws into its own offscreen context.
        record->destination.pixels = pixel;
        engine->BindRenderRecord(record.get());
        int error = -1;
        usable = engine->Initialize(error) && error == kKivNoError &&
                 engine->fGLContextManager->ActivateCurrentGLContext();
    }
    ~ContextEngine() {
        if (usable) engine->fGLContextManager->DeactivateCurrentGLContext();
        engine.reset();
    }
    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<GLEngineProbe> engine;
    uint8_t pixel[4] = {};
    bool usable = false;
};

// The channels of view v's slot: a constant colour per view, alpha rising with the row.
uint8_t SlotColor(int view, int channel) {
    return static_cast<uint8_t>(17 + 29 * view + 7 * channel);
}
uint8_t SlotAlpha(int row) {
    return static_cast<uint8_t>(row * 255 / (kSlotHeight - 1));
}

GLuint MakeSlotTexture() {
    std::vector<uint8_t> texels(static_cast<size_t>(kSlotWidth) * kSlotHeight * kViews * 4);
    for (int y = 0; y < kSlotHeight * kViews; ++y)
        for (int x = 0; x < kSlotWidth; ++x) {
            uint8_t* t = &texels[(static_cast<size_t>(y) * kSlotWidth + x) * 4];
            for (int c = 0; c < 3; ++c)
                t[c] = SlotColor(y / kSlotHeight, c);
            t[3] = SlotAlpha(y % kSlotHeight);
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSlotWidth, kSlotHeight * kViews, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// A colour target of width x height, bound with its viewport.
struct Target {
    Target(int width, int height) {
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        framebuffer = RCONTEXT()->GenerateNewRenderTargetID();
        RCONTEXT()->SetRenderTarget(framebuffer);
        RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsColor(static_cast<int32_t>(color));
        RCONTEXT()->SetViewport(0, 0, width, height);
    }
    ~Target() {
        RCONTEXT()->SetRenderTarget(0);
        RCONTEXT()->DeleteRenderTarget(framebuffer);
        glDeleteTextures(1, &color);
    }
    GLuint color = 0;
    int32_t framebuffer = 0;
};

}  // namespace

// Subpixel c of image pixel (X, Y) shows view (3X + c + Y) mod 8, sampled at the pixel's
// place in the slot; tiles anywhere in the image continue the whole image's pattern.
TEST(KivGLLenticularRenderer, MixerGivesEachSubpixelItsViewOfTheSlantedPattern) {
    ContextEngine context;
    ASSERT_TRUE(context.usable);
    KivGLLenticularRenderer renderer(context.engine.get(), nullptr);
    const GLuint slots = MakeSlotTexture();
    struct Case {
        int width, height, left, top;
    };
    for (const Case& c : {Case{24, 16, 0, 0}, Case{37, 13, 13, 5}, Case{9, 30, 250, 1001}}) {
        RenderDrawBuffer buffer{};
        uint8_t pixel[4] = {};
        buffer.pixels = pixel;
        buffer.tileRect = {c.top, c.left, c.top + c.height, c.left + c.width};
        const Target target(c.width, c.height);
        RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
        RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor);
        renderer.RenderAlioscopyMixerResult(slots, &buffer, nullptr);
        std::vector<uint8_t> out(static_cast<size_t>(c.width) * c.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        int wrong = 0;
        // GL row r is the tile's row r from the top, as in every read-back frame.
        for (int r = 0; r < c.height; ++r)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = &out[(static_cast<size_t>(r) * c.width + x) * 4];
                const int imageX = c.left + x;
                const int imageY = c.top + r;
                for (int channel = 0; channel < 3; ++channel) {
                    const int view = (3 * imageX + channel + imageY) % kViews;
                    if (p[channel] != SlotColor(view, channel)) ++wrong;
                }
                const double slotRow = (r + 0.5) / c.height * kSlotHeight - 0.5;
                const double alpha = 255.0 * slotRow / (kSlotHeight - 1);
                if (std::abs(p[3] - alpha) > 2.0) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " at " << c.left << ", " << c.top;
    }
    glDeleteTextures(1, &slots);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The view framebuffer holds the eight slots; a second preparation reuses everything, and a
// deletion leaves no name.
TEST(KivGLLenticularRenderer, ObjectsAreMadeOnceAndDeletedToNoName) {
    ContextEngine context;
    ASSERT_TRUE(context.usable);
    KivGLLenticularRenderer renderer(context.engine.get(), nullptr);
    EXPECT_EQ(renderer.ViewFramebufferID(), kKivLenticularNoGLName);
    ASSERT_TRUE(renderer.PrepareLenticularGLObjects());
    ASSERT_TRUE(renderer.PrepareAlioscopyShaders());
    const uint32_t names[] = {renderer.ViewFramebufferID(), renderer.ViewColorTextureID(),
                              renderer.ViewDepthTextureID(), renderer.MixerProgramID()};
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, renderer.ViewColorTextureID());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(height, kSlotHeight * kViews);
    EXPECT_EQ(RCONTEXT()->GetCurrentRenderTargetID(), 0) << "the target is put back";

    ASSERT_TRUE(renderer.PrepareLenticularGLObjects());
    ASSERT_TRUE(renderer.PrepareAlioscopyShaders());
    const uint32_t again[] = {renderer.ViewFramebufferID(), renderer.ViewColorTextureID(),
                              renderer.ViewDepthTextureID(), renderer.MixerProgramID()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again[i], names[i]);

    renderer.DeleteLenticularGLObjects();
    EXPECT_EQ(renderer.ViewFramebufferID(), kKivLenticularNoGLName);
    EXPECT_EQ(renderer.ViewColorTextureID(), kKivLenticularNoGLName);
    EXPECT_EQ(renderer.ViewDepthTextureID(), kKivLenticularNoGLName);
    EXPECT_EQ(renderer.MixerProgramID(), kKivLenticularNoGLName);
    EXPECT_EQ(glIsFramebuffer(names[0]), GL_FALSE);
    EXPECT_EQ(glIsTexture(names[1]), GL_FALSE);
    EXPECT_EQ(glIsProgram(names[3]), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The mixer and the debug quads draw with depth testing off and leave it on, whatever they
// found.
TEST(KivGLLenticularRenderer, DrawsLeaveDepthTestingOn) {
    ContextEngine context;
    ASSERT_TRUE(context.usable);
    KivGLLenticularRenderer renderer(context.engine.get(), nullptr);
    const GLuint slots = MakeSlotTexture();
    RenderDrawBuffer buffer{};
    uint8_t pixel[4] = {};
    buffer.pixels = pixel;
    buffer.tileRect = {0, 0, 8, 8};
    const Target target(8, 8);
    for (const bool enabled : {false, true}) {
        if (enabled)
            RCONTEXT()->EnableDepthTest();
        else
            RCONTEXT()->DisableDepthTest();
        renderer.RenderAlioscopyMixerResult(slots, &buffer, nullptr);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE) << "after the mixer, found " << enabled;
        RCONTEXT()->DisableDepthTest();
        renderer.DebugBlastColorIntoViewport(5);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE) << "after the colour quad";
        RCONTEXT()->DisableDepthTest();
        renderer.DebugBlastLenticularResultTextureIntoCurrentBuffer(slots);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE) << "after the texture quad";
    }
    renderer.DeleteLenticularGLObjects();
    glDeleteTextures(1, &slots);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
