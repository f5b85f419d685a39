#pragma once
// The engine's extra colour buffer for the GL tests: an RGBA8 texture of storageSide square
// (or one without storage), lent to one user at a time. It reports reportedSide as its size,
// which may be more than a depth buffer can be given. Needs a current GL context.

#include <GL/glew.h>

#include <cstdint>

#include "engine/gl/renderer/KivIGLRendererEngine.h"

class ExtraBufferLender : public KivIGLRendererEngine {
  public:
    ExtraBufferLender(int storageSide, int reportedSide, bool withStorage = true) {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        if (withStorage)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, storageSide, storageSide, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        mBuffer = {mTexture, reportedSide, reportedSide};
    }
    explicit ExtraBufferLender(int side) : ExtraBufferLender(side, side) {}
    ~ExtraBufferLender() override { glDeleteTextures(1, &mTexture); }
    ExtraBufferLender(const ExtraBufferLender&) = delete;
    ExtraBufferLender& operator=(const ExtraBufferLender&) = delete;

    void ZeroGLState() override {}
    const KivGLExtraBuffer* AcquireReusableExtraBuffer() override {
        if (lent) return nullptr;
        lent = true;
        return &mBuffer;
    }
    void ReleaseReusableExtraBuffer() override { lent = false; }
    const KivGLExtraBuffer* GetReusableExtraBuffer() const override { return &mBuffer; }
    uint32_t PersistentDepthTexture() const override { return 0; }
    bool GetCurrentGroundPlaneData(float (&)[3], float (&)[3], float (&)[4][4]) const override {
        return false;
    }
    bool lent = false;

  private:
    unsigned mTexture = 0;
    KivGLExtraBuffer mBuffer;
};
