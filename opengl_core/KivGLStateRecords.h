#pragma once
// Cached GL state records: each mirrors one group of OpenGL state, writes it to GL
// (Apply) and fills itself from GL (Read). Apply issues its fixed call sequence every
// time: a record never compares itself with GL or with an earlier value, because other
// code changes GL behind the engine's back.
//
// A record holds its defaults until Read or a setter of the global state cache fills it;
// it does not know whether its content is valid. To save one group around a change:
// construct on the stack, Read, change GL, Apply.
//
// Flags are stored as GL_TRUE / GL_FALSE bytes and enums as 32-bit GL values, so that the
// headers need no GL header. Threads: the engine's calling thread, context current.

#include <cstdint>

#include "platform/os/PlatformGLContext.h"

class KivRendererContextState {
  public:
    virtual void Apply() = 0;
    virtual void Read() = 0;
    virtual ~KivRendererContextState() = default;
};

class KivRViewportState : public KivRendererContextState {
  public:
    void Apply() override;
    void Read() override;

    int32_t x = 0, y = 0, width = 0, height = 0;
};

class KivRBlendState : public KivRendererContextState {
  public:
    // A disabled record only disables blending; the factors, colour and equations in GL
    // stay as they are.
    void Apply() override;
    void Read() override;
    void ApplyBlendEquation() const;

    bool enabled = false;
    uint32_t sourceColor = 0;  // GL_ZERO
    uint32_t destinationColor = 0;
    uint32_t sourceAlpha = 0;
    uint32_t destinationAlpha = 0;
    uint32_t colorEquation = 0x8006;  // GL_FUNC_ADD
    uint32_t alphaEquation = 0x8006;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class KivRTriangleFillState : public KivRendererContextState {
  public:
    void Apply() override;
    // Keeps the back-face mode.
    void Read() override;

    uint32_t mode = 0;  // none until set or read
};

class KivRDepthBufferState : public KivRendererContextState {
  public:
    void Apply() override;
    void Read() override;
    void ApplyDepthTest();
    void ApplyDepthMask();

    bool testEnabled = false;
    bool writeMask = true;
    float clearValue = 1.0f;
    double rangeNear = 0.0;
    double rangeFar = 1.0;
    uint32_t function = 0x0201;  // GL_LESS
};

class KivRColorMaskState : public KivRendererContextState {
  public:
    // All four channels writable or none.
    void Apply() override;
    // Writable exactly when the red channel is.
    void Read() override;

    bool allWritable = true;
};

class KivRFaceCullingState : public KivRendererContextState {
  public:
    void Apply() override;
    void Read() override;
    void ApplyFaceCullToggle();

    bool enabled = false;
    uint32_t cullMode = 0;      // GL_FRONT or GL_BACK once read or enabled
    uint32_t winding = 0x0901;  // GL_CCW
};

class KivRRenderTargetState : public KivRendererContextState {
  public:
    // The no-object marker 47789 binds framebuffer 0.
    void Apply() override;
    void Read() override;

    int32_t framebuffer = -1;
};

class KivRClearingState : public KivRendererContextState {
  public:
    void Apply() override;
    void Read() override;

    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

class KivRCoreContextState : public KivRendererContextState {
  public:
    // Makes the stored context current; nothing for a null one.
    void Apply() override;
    // The current context; the first time one is found, the GL entry points are loaded.
    void Read() override;
    bool IsContextThere() const { return context != nullptr; }
    void DebugVerify();

    CGLContextObj context = nullptr;
};

// One GL value read, or one capability switched, each followed by the error check; the
// records and the guards of opengl_core/KivGLStateSaving.h share them.
bool KivGLReadBoolean(uint32_t query);
int32_t KivGLReadInteger(uint32_t query);
void KivGLEnableOrDisable(uint32_t capability, bool enabled);
