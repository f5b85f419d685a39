#pragma once
// The fixture of the widget tests that draw: the offscreen context with a small viewport of
// its own size cleared to transparent black, the resources/ folder as the resource provider,
// a camera (perspective or orthographic) whose matrices go into the emulated GL stacks, and
// read-back helpers: the box of the pixels a colour covers, and the code of a pixel.

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivProjections.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/LookPNG.h"

namespace kivtest {

// The pixels of the viewport's origin corner, bottom row first, RGBA.
inline std::vector<uint8_t> ReadViewport(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgba;
}

// Inclusive pixel box of the pixels whose alpha is not zero; empty when none.
struct PixelBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < x0; }
    int Width() const { return Empty() ? 0 : x1 - x0 + 1; }
    int Height() const { return Empty() ? 0 : y1 - y0 + 1; }
    float CentreX() const { return 0.5f * (x0 + x1 + 1); }
    float CentreY() const { return 0.5f * (y0 + y1 + 1); }
};

inline PixelBox CoveredBox(const std::vector<uint8_t>& rgba, int width, int height) {
    PixelBox box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0) {
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

// Writes RGBA pixels whose rows run from the bottom (as GL reads them) as an 8-bit PNG named
// name, opaque, into the folder MARVANE_LOOK_DIR, when it is set.
inline void KeepPNG(const std::string& name, std::vector<uint8_t> pixels, int width, int height) {
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    KeepLookPNG(name, pixels.data(), width, height, LookRows::BottomFirst);
}

// R × 65536 + G × 256 + B of a pixel of a read-back image.
inline uint32_t CodeAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

}  // namespace kivtest

class WidgetGL : public GLTestContext {
  protected:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;

    void SetUp() override {
        GLTestContext::SetUp();
        if (HasFatalFailure()) return;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        Clear();
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }
    void TearDown() override {
        glUseProgram(0);
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        KivSetShaderSourceProvider(nullptr);
    }

    static void Clear() {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // A camera at (0, 0, 6) looking down -z, perspective (40 degrees high) or orthographic
    // (4 units high); its view-projection goes into the projection stack.
    void UseCamera(bool orthographic) {
        gml::Matrix4f view, projection;
        KivMakeSSEMatrixLookAt(view, gml::Point(0, 0, 6), gml::Point(0, 0, 0),
                               gml::Direction(0, 1, 0));
        const float aspect = static_cast<float>(kWidth) / kHeight;
        if (orthographic)
            KivMakeSSEMatrixOrtho(projection, -2.0 * aspect, 2.0 * aspect, -2.0, 2.0, 0.1, 100.0);
        else
            KivMakeSSEMatrixPerspective(projection, 40.0f, aspect, 0.1f, 100.0f);
        mViewProjection = projection * view;
        mInverseViewProjection = gml::Inverse(mViewProjection);
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, mViewProjection);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }

    // The window position of a world point under the camera.
    gml::Vector4f Window(const gml::Vector4f& point) const {
        gml::Vector4f clip = mViewProjection * point;
        clip = clip / clip[3];
        return gml::Vector4f((clip[0] + 1.0f) * 0.5f * kWidth, (clip[1] + 1.0f) * 0.5f * kHeight,
                             (clip[2] + 1.0f) * 0.5f, 1.0f);
    }

    std::vector<uint8_t> Read() const { return kivtest::ReadViewport(kWidth, kHeight); }

    const int mViewport[4] = {0, 0, kWidth, kHeight};
    gml::Matrix4f mViewProjection = gml::Matrix4f::Identity();
    gml::Matrix4f mInverseViewProjection = gml::Matrix4f::Identity();
};
