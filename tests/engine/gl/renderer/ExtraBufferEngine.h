#pragma once
// The engine as the GL scene renderer sees it in the renderer's own tests: an RGBA8 extra
// buffer and a 24-bit depth texture, both square, and one ground plane given by a point and a
// normal (legacy matrix the identity). Its textures are made by Create, once a context is
// current, and deleted with it; the acquisitions are counted.

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "engine/gl/renderer/KivIGLRendererEngine.h"

namespace rendertest {

class ExtraBufferEngine : public KivIGLRendererEngine {
  public:
    explicit ExtraBufferEngine(int pixels) : mPixels(pixels) {}
    ExtraBufferEngine(const ExtraBufferEngine&) = delete;
    ExtraBufferEngine& operator=(const ExtraBufferEngine&) = delete;
    ~ExtraBufferEngine() override {
        if (mBuffer.texture != 0) glDeleteTextures(1, &mBuffer.texture);
        if (mDepth != 0) glDeleteTextures(1, &mDepth);
    }

    void Create() {
        glGenTextures(1, &mBuffer.texture);
        glBindTexture(GL_TEXTURE_2D, mBuffer.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, mPixels, mPixels, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenTextures(1, &mDepth);
        glBindTexture(GL_TEXTURE_2D, mDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, mPixels, mPixels, 0,
                     GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        mBuffer.width = mBuffer.height = mPixels;
    }

    void ZeroGLState() override {}
    const KivGLExtraBuffer* AcquireReusableExtraBuffer() override {
        if (busy) return nullptr;
        busy = true;
        ++acquisitions;
        return &mBuffer;
    }
    void ReleaseReusableExtraBuffer() override { busy = false; }
    const KivGLExtraBuffer* GetReusableExtraBuffer() const override { return &mBuffer; }
    uint32_t PersistentDepthTexture() const override { return hasDepth ? mDepth : 47789u; }
    bool GetCurrentGroundPlaneData(float (&p)[3], float (&n)[3], float (&m)[4][4]) const override {
        for (int k = 0; k < 3; ++k) {
            p[k] = point[k];
            n[k] = normal[k];
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = r == c ? 1.0f : 0.0f;
        return true;
    }

    // The extra buffer's texels, rows from the bottom, RGBA.
    std::vector<uint8_t> BufferPixels() const {
        std::vector<uint8_t> pixels(std::size_t(4) * mPixels * mPixels);
        glBindTexture(GL_TEXTURE_2D, mBuffer.texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }
    void FillBuffer(uint8_t value) const {
        const std::vector<uint8_t> pixels(std::size_t(4) * mPixels * mPixels, value);
        glBindTexture(GL_TEXTURE_2D, mBuffer.texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mPixels, mPixels, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    bool busy = false;
    bool hasDepth = true;
    int acquisitions = 0;
    float point[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 1.0f};

  private:
    int mPixels;
    KivGLExtraBuffer mBuffer;
    GLuint mDepth = 0;
};

}  // namespace rendertest
