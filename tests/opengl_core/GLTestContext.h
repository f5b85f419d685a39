#pragma once
// The fixture of every test that draws: the engine's offscreen context (2048 x 2048,
// RGBA8, 24-bit depth), created once per test program, made current and with the GL
// entry points loaded before each test. Without a context the test fails; it is never
// skipped. Pending GL errors of earlier tests are drained first, and the framebuffer,
// viewport, program and active unit are put back to the context's own defaults.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "opengl_core/KivGLErrors.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"

namespace kivtest {

inline constexpr int32_t kContextPixels = KivCocoaOpenGLOffscreenContext::kPixels;

// The program's one context, null when it could not be made; the program keeps it.
inline CGLContextObj SharedTestGLContext() {
    static const CGLContextObj context = KivInitCocoaOpenGLOffscreenContext(false);
    return context;
}

// Red, green, blue, alpha of a pixel of the bound read framebuffer.
inline std::array<uint8_t, 4> ReadPixelRGBA(int32_t x, int32_t y) {
    std::array<uint8_t, 4> rgba = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgba;
}

}  // namespace kivtest

class GLTestContext : public ::testing::Test {
  protected:
    void SetUp() override {
        mContext = kivtest::SharedTestGLContext();
        ASSERT_NE(mContext, nullptr) << "no offscreen OpenGL context on this machine";
        ASSERT_EQ(CGLSetCurrentContext(mContext), kCGLNoError);
        static const bool loaded = LoadGLFunctions();
        ASSERT_TRUE(loaded) << "glewInit failed";
        KivDrainGLErrors();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kivtest::kContextPixels, kivtest::kContextPixels);
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Fails the test when GL has an error pending.
    static void ExpectNoGLError() { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    CGLContextObj mContext = nullptr;
};
