#pragma once
// The volume renderer's offscreen buffer and its composite: an RGBA 16-bit float colour
// texture with a 24-bit depth renderbuffer that the slices blend into, and the screen-quad
// program that composites the colour onto the current target. The buffer keeps the size it
// was made at; a larger view draws into its lower left part and composites through the two
// texture-coordinate scales.
//
// Owns its framebuffer, texture, renderbuffer and program; GL names read 47789 while none
// exists. Release deletes them in the current context and must run before that context is
// destroyed; Make builds them again. Host thread only, the engine's context current.
// Errors: Make returns false for a buffer GL cannot complete and rethrows std::bad_alloc,
// leaving the buffer unready; MakeCompositeProgram returns false for GLSL that does not build.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/gl/renderer/KivGLVolumeBrick.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"

class Framebuffer;
class Renderbuffer;
class Texture2D;

class KivGLVolumeOffscreenBuffer {
  public:
    KivGLVolumeOffscreenBuffer();
    ~KivGLVolumeOffscreenBuffer();
    KivGLVolumeOffscreenBuffer(const KivGLVolumeOffscreenBuffer&) = delete;
    KivGLVolumeOffscreenBuffer& operator=(const KivGLVolumeOffscreenBuffer&) = delete;

    // View and buffer of width x height, scales 1; true when the framebuffer is complete.
    bool Make(int width, int height);
    // Deletes any previous composite program and builds it again from the host's sources.
    bool MakeCompositeProgram(KivResourceProviderCallback provider);
    bool ActivateCompositeProgram(uint32_t colorTexture, float opacityInvert,
                                  float opacityPremultiply);
    // The view size and the scales that map it onto the buffer.
    void SetViewSize(int32_t width, int32_t height);
    // Clears the bound buffer to (0, 0, 0, 1) with depth 1 and marks it drawn.
    void Clear();
    // The colour quad over the current viewport, transparency turned back into opacity.
    void Composite(bool premultipliedOutput);
    void Release();

    void SetReady(bool ready) { fReady = ready; }
    bool Ready() const { return fReady; }
    bool Exists() const { return fFramebuffer != nullptr; }
    uint32_t ColorTexture() const;
    uint32_t FramebufferName() const;
    std::array<int32_t, 2> Size() const { return {fBufferWidth, fBufferHeight}; }
    std::array<float, 2> Scales() const { return {fScale[0], fScale[1]}; }

  private:
    bool AttachAll();
    void DetachAll();

    bool fReady = false;
    // Set when the buffer is first cleared for a volume, never cleared afterwards.
    bool fDrawn = false;
    int32_t fViewWidth = 0, fViewHeight = 0;
    int32_t fBufferWidth = 0, fBufferHeight = 0;
    float fScale[2] = {1.0f, 1.0f};
    std::unique_ptr<Framebuffer> fFramebuffer;
    std::unique_ptr<Texture2D> fColorTexture;
    std::unique_ptr<Renderbuffer> fDepthBuffer;
    uint32_t fQuadProgram = kKivVolumeNoTexture;
};
