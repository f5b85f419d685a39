#pragma once
// The fixture of the drawing tests: the offscreen context, a 64 × 64 viewport cleared to
// transparent black, the resources/ folder as the resource provider, identity matrices,
// and where a point lands according to KivProjectVertex.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLProjection.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

class GLDrawing : public GLTestContext {
  protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        GLTestContext::SetUp();
        if (HasFatalFailure()) return;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
        glViewport(0, 0, kSize, kSize);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }
    void TearDown() override {
        glUseProgram(0);
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        KivSetShaderSourceProvider(nullptr);
    }

    // Window position of an object-space point under the current emulated matrices.
    static gml::Vector4f Landing(float x, float y, float z) {
        gml::Matrix4f modelview, projection;
        KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
        KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
        return KivProjectVertex(modelview, projection, gml::Vector4f(0.0f, 0.0f, kSize, kSize),
                                gml::Point(x, y, z));
    }
    // The pixel whose area holds the window position.
    static std::array<uint8_t, 4> PixelAt(const gml::Vector4f& window) {
        return kivtest::ReadPixelRGBA(static_cast<int32_t>(std::floor(window.x())),
                                      static_cast<int32_t>(std::floor(window.y())));
    }
    // Within tolerance (in 1/255 steps) of the float colour.
    static void ExpectColor(const std::array<uint8_t, 4>& pixel, float r, float g, float b, float a,
                            int tolerance = 2) {
        const float expected[4] = {r, g, b, a};
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(pixel[c] - static_cast<int>(std::lround(expected[c] * 255.0f))),
                      tolerance)
                << "channel " << c << " is " << int(pixel[c]) << ", expected " << expected[c];
    }
    static void ExpectCleared(const std::array<uint8_t, 4>& pixel) {
        ExpectColor(pixel, 0, 0, 0, 0, 0);
    }
};
