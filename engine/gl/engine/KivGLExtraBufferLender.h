#pragma once
// The engine's reusable extra buffer, a stage of the engine's frame: one RGBA8 colour texture
// of the persistent screen depth buffer's size, lent to one user at a time (the face-ID pass,
// planar reflections, the light widgets). ActivateTheReusableExtraBuffer binds it with the
// persistent depth texture as the attachments of the caller's framebuffer, after saving the
// bound render target, the viewport and both matrices; DeactivateTheReusableExtraBuffer puts
// them back and frees the buffer. Borrowers pair the two with a KivGLBufferLoan.
//
// Ownership: the lender owns the texture, made in the current context on its first
// acquisition and kept until Drop (a full release, with the context current, or the
// engine's end); the context manager is borrowed per call. Host thread only.
//
// Errors: none is thrown; AcquireReusableExtraBuffer answers null while the buffer is lent
// out or cannot be made (no depth buffer of at least 1 x 1, memory), the activation 47789 on
// any failure, with the caller's framebuffer bound and the buffer free.

#include <cstdint>
#include <memory>

#include "opengl_core/KivGLStateRecords.h"

class KivGLContextManager;
class Texture2D;

class KivGLExtraBufferLender final {
  public:
    KivGLExtraBufferLender();
    ~KivGLExtraBufferLender();
    KivGLExtraBufferLender(const KivGLExtraBufferLender&) = delete;
    KivGLExtraBufferLender& operator=(const KivGLExtraBufferLender&) = delete;

    Texture2D* GetReusableExtraBuffer() const { return fReusableExtraBuffer.get(); }
    Texture2D* AcquireReusableExtraBuffer(KivGLContextManager* manager);
    void ReleaseReusableExtraBuffer() { fReusableExtraBufferInUse = false; }
    // Binds framebuffer (made when it is 0 or 47789) with the buffer as colour and the
    // persistent depth texture as depth; the buffer's texture, or 47789.
    uint32_t ActivateTheReusableExtraBuffer(KivGLContextManager* manager, int32_t& framebuffer);
    void DeactivateTheReusableExtraBuffer();
    // The texture deleted in the current context; the next acquisition makes it again.
    void Drop();

  private:
    std::unique_ptr<Texture2D> fReusableExtraBuffer;
    bool fReusableExtraBufferInUse = false;
    // What the activation found, put back by the deactivation.
    float fSavedProjectionMatrix[4][4] = {};
    float fSavedModelViewMatrix[4][4] = {};
    KivRViewportState fSavedViewport;
    int32_t fSavedRenderTarget = 0;
};
