#pragma once
// The engine's reusable extra buffer, a stage of the engine's frame: one RGBA8 colour texture
// of the persistent screen depth buffer's size, lent to one user at a time (the face-ID pass,
// planar reflections, the light widgets). Activate binds it with the persistent depth
// texture as the attachments of the caller's framebuffer and saves the viewport, both
// matrices and the bound render target; Deactivate puts them back and takes the buffer back.
// The save and the restore belong to two calls of the users' interface, so they are paired
// here rather than in one scope.
//
// Ownership: the lender owns the texture, made in the current context on its first
// acquisition and kept until Drop (a full release, with the context current, or the
// engine's end); the context manager is borrowed per call. Host thread only.
//
// Errors: none is thrown; Acquire answers null while the buffer is lent out or cannot be made
// (no depth buffer of at least 1 x 1, memory), Activate kInvalidGLName on any failure, with
// the caller's framebuffer bound and the buffer free.

#include <cstdint>
#include <memory>

#include "opengl_core/KivGLStateRecords.h"

class KivGLContextManager;
class Texture2D;

class KivGLExtraBufferLender {
  public:
    KivGLExtraBufferLender();
    ~KivGLExtraBufferLender();
    KivGLExtraBufferLender(const KivGLExtraBufferLender&) = delete;
    KivGLExtraBufferLender& operator=(const KivGLExtraBufferLender&) = delete;

    Texture2D* Get() const { return fTexture.get(); }
    Texture2D* Acquire(KivGLContextManager* manager);
    void GiveBack() { fInUse = false; }
    // Binds framebuffer (made when it is 0 or 47789) with the buffer as colour and the
    // persistent depth texture as depth; the buffer's GL name, or kInvalidGLName.
    uint32_t Activate(KivGLContextManager* manager, int32_t& framebuffer);
    void Deactivate();
    // The texture deleted in the current context; the next acquisition makes it again.
    void Drop();

  private:
    std::unique_ptr<Texture2D> fTexture;
    bool fInUse = false;
    float fSavedProjectionMatrix[4][4] = {};
    float fSavedModelViewMatrix[4][4] = {};
    KivRViewportState fSavedViewport;
    int32_t fSavedRenderTarget = 0;
};
