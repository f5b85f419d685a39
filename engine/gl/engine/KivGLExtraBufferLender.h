#pragma once
// The engine's reusable extra buffer, a stage of the engine's frame: one RGBA8 colour texture
// of the persistent screen depth buffer's size, lent to one user at a time (the face-ID pass,
// planar reflections, the light widgets). Activate binds it with the persistent depth
// texture as the attachments of the caller's framebuffer and returns the loan, which saves
// the viewport, both matrices and the bound render target and, when it ends, puts them back
// and gives the buffer back.
//
// Ownership: the lender owns the texture, made in the current context on its first
// acquisition and kept until Drop (a full release, with the context current, or the
// engine's end); the context manager is borrowed per call. Host thread only.
//
// Errors: none is thrown; Acquire answers null while the buffer is lent out or cannot be made
// (no depth buffer of at least 1 x 1, memory), Activate an empty loan on any failure, with
// the caller's framebuffer bound and the buffer free.

#include <cstdint>
#include <memory>

#include "opengl_core/KivGLBufferLoan.h"

class KivGLContextManager;
class Texture2D;

class KivGLExtraBufferLender final : public KivIGLBufferLender {
  public:
    KivGLExtraBufferLender();
    ~KivGLExtraBufferLender();
    KivGLExtraBufferLender(const KivGLExtraBufferLender&) = delete;
    KivGLExtraBufferLender& operator=(const KivGLExtraBufferLender&) = delete;

    Texture2D* Get() const { return fTexture.get(); }
    Texture2D* Acquire(KivGLContextManager* manager);
    void GiveBack() override { fInUse = false; }
    // Binds framebuffer (made when it is 0 or 47789) with the buffer as colour and the
    // persistent depth texture as depth, until the loan ends.
    [[nodiscard]] KivGLBufferLoan Activate(KivGLContextManager* manager, int32_t& framebuffer);
    // The texture deleted in the current context; the next acquisition makes it again.
    void Drop();

  private:
    std::unique_ptr<Texture2D> fTexture;
    bool fInUse = false;
};
