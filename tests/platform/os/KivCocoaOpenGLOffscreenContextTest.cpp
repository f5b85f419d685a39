#include "platform/os/KivCocoaOpenGLOffscreenContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/platform/ScopedTestEnvironment.h"

namespace {

constexpr int32_t kLast = KivCocoaOpenGLOffscreenContext::kPixels - 1;

std::array<int, 4> ReadPixel(int x, int y) {
    uint8_t rgba[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void ExpectPixelNear(const std::array<int, 4>& got, const std::array<int, 4>& want) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1) << "channel " << i;
}

// Leaves no context current and destroys the contexts the test made, whatever it did.
class OffscreenContextTest : public ::testing::Test {
  protected:
    CGLContextObj Make(bool share) {
        CGLContextObj context = KivInitCocoaOpenGLOffscreenContext(share);
        if (context != nullptr) mMade.push_back(context);
        return context;
    }
    void TearDown() override {
        CGLSetCurrentContext(nullptr);
        for (CGLContextObj context : mMade)
            KivDestroyCocoaOpenGLOffscreenContext(context);
        EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), mLiveBefore);
    }

  private:
    std::vector<CGLContextObj> mMade;
    const int32_t mLiveBefore = KivLiveCocoaOpenGLOffscreenContexts();
};

}  // namespace

TEST_F(OffscreenContextTest, IsMadeWithoutDisplayAsRGBA8WithDepth24AndNotMadeCurrent) {
    const ScopedEnvironmentVariable noDisplay("DISPLAY", std::nullopt);
    const ScopedEnvironmentVariable noWayland("WAYLAND_DISPLAY", std::nullopt);
    CGLContextObj context = Make(false);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_NE(context->display, nullptr);
    EXPECT_NE(context->context, nullptr);
    EXPECT_NE(context->surface, nullptr);

    PlatformGLContextFormat format;
    ASSERT_TRUE(PlatformGetGLContextFormat(context, format));
    EXPECT_EQ(format.redBits, 8);
    EXPECT_EQ(format.greenBits, 8);
    EXPECT_EQ(format.blueBits, 8);
    EXPECT_EQ(format.alphaBits, 8);
    EXPECT_EQ(format.depthBits, 24);
    EXPECT_EQ(format.samples, 0);

    ASSERT_EQ(CGLSetCurrentContext(context), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), context);
    GLint depthBits = 0, alphaBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_EQ(depthBits, 24);
    EXPECT_EQ(alphaBits, 8);
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d.%d", &major,
                          &minor),
              2);
    EXPECT_GE(major * 10 + minor, 21);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_NE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0) << "fixed-function calls need it";
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], KivCocoaOpenGLOffscreenContext::kPixels);
    EXPECT_EQ(viewport[3], KivCocoaOpenGLOffscreenContext::kPixels);
}

TEST_F(OffscreenContextTest, FramebufferZeroHoldsTheLastPixel) {
    CGLContextObj context = Make(false);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(context), kCGLNoError);
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(kLast, kLast, 1, 1);
    glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ExpectPixelNear(ReadPixel(kLast, kLast), {255, 0, 0, 0});
    ExpectPixelNear(ReadPixel(kLast - 1, kLast), {51, 102, 153, 204});
    ExpectPixelNear(ReadPixel(0, 0), {51, 102, 153, 204});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OffscreenContextTest, SharesTexturesWithTheCurrentContextOnlyWhenAsked) {
    PlatformGLContextRequest hostRequest;
    hostRequest.width = hostRequest.height = 64;
    CGLContextObj host = PlatformCreateOffscreenGLContext(hostRequest);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(host), kCGLNoError);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);  // a generated name becomes a texture when bound
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(glIsTexture(texture), GL_TRUE);

    CGLContextObj shared = KivInitCocoaOpenGLOffscreenContext(true);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(CGLGetCurrentContext(), host) << "creation must not change the current context";
    ASSERT_EQ(CGLSetCurrentContext(shared), kCGLNoError);
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    KivDestroyCocoaOpenGLOffscreenContext(shared);

    CGLSetCurrentContext(host);
    CGLContextObj apart = KivInitCocoaOpenGLOffscreenContext(false);
    ASSERT_NE(apart, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(apart), kCGLNoError);
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    KivDestroyCocoaOpenGLOffscreenContext(apart);

    CGLSetCurrentContext(host);
    glDeleteTextures(1, &texture);
    PlatformDestroyGLContext(host);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
}

TEST_F(OffscreenContextTest, SharingWithoutCurrentContextGivesNullAndKeepsNothing) {
    ASSERT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    EXPECT_EQ(KivInitCocoaOpenGLOffscreenContext(true), nullptr);
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live);
}

TEST_F(OffscreenContextTest, RefusesSidesBelowSixteenPixels) {
    EXPECT_EQ(KivCocoaOpenGLOffscreenContext::InitializeNSOpenGLContext(false, 15, 2048), nullptr);
    EXPECT_EQ(KivCocoaOpenGLOffscreenContext::InitializeNSOpenGLContext(false, 2048, 15), nullptr);
    EXPECT_NE(KivCocoaOpenGLOffscreenContext::InitializeNSOpenGLContext(false, 16, 16), nullptr);
}

// Two documents each create and destroy a context: each gets its own, and the first to
// finish destroys only its own, so the second still draws. A handle destroyed before is
// refused when made current again (the state guards restore what was current when they
// began) and destroying it again does nothing.
TEST_F(OffscreenContextTest, EachCallerDestroysOnlyItsOwnContext) {
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    CGLContextObj first = KivInitCocoaOpenGLOffscreenContext(false);
    CGLContextObj second = Make(false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 2);

    ASSERT_EQ(CGLSetCurrentContext(first), kCGLNoError);
    KivDestroyCocoaOpenGLOffscreenContext(first);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "destroying releases the current context";
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 1);
    EXPECT_EQ(CGLSetCurrentContext(first), kCGLBadContext);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    KivDestroyCocoaOpenGLOffscreenContext(first);
    KivDestroyCocoaOpenGLOffscreenContext(nullptr);
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 1);

    ASSERT_EQ(CGLSetCurrentContext(second), kCGLNoError);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ExpectPixelNear(ReadPixel(5, 5), {0, 255, 0, 255});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OffscreenContextTest, SettingNullReleasesTheCurrentContext) {
    CGLContextObj context = Make(false);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(context), kCGLNoError);
    EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError) << "nothing current: still fine";
}
