#pragma once
// A colour buffer lent to one drawing scope as the bound render target. The lender's
// activation binds the buffer into the borrower's framebuffer, saves what it changes (the
// bound render target, the viewport and both matrices) and answers the buffer's texture, or
// kInvalidGLName when it lends nothing; its deactivation puts that state back and frees the
// buffer, so that the next borrower finds the state of the first one's caller. The loan pairs
// the two for a scope: an exception that unwinds through the borrowing scope deactivates the
// same way.
//
// A loan made by default lends nothing; one moved from or ended deactivates nothing more but
// still names the texture it lent. A loan is moved, never copied. Ownership: the lender and
// the texture stay the lender's; the loan owns only the obligation to deactivate. Host thread
// only, with the context of the buffer current.

#include <cstdint>
#include <utility>

#include "opengl_core/KivGLNames.h"

// Who lends the buffer: one activation at a time, each followed by one deactivation.
class KivIGLBufferLender {
  public:
    // Binds the buffer into framebuffer (made when absent) and answers its texture;
    // kInvalidGLName, with nothing lent and the caller's target bound, on any failure.
    virtual uint32_t ActivateTheReusableExtraBuffer(int32_t& framebuffer) = 0;
    // Puts back the target, viewport and matrices that the activation found; frees the buffer.
    virtual void DeactivateTheReusableExtraBuffer() = 0;

  protected:
    ~KivIGLBufferLender() = default;
};

class [[nodiscard]] KivGLBufferLoan {
  public:
    KivGLBufferLoan() = default;
    // Activates the lender's buffer into framebuffer; Lent() says whether it lent one.
    KivGLBufferLoan(KivIGLBufferLender& lender, int32_t& framebuffer);
    KivGLBufferLoan(KivGLBufferLoan&& other) noexcept
        : fLender(std::exchange(other.fLender, nullptr)), fTexture(other.fTexture) {}
    ~KivGLBufferLoan() { End(); }
    KivGLBufferLoan(const KivGLBufferLoan&) = delete;
    KivGLBufferLoan& operator=(const KivGLBufferLoan&) = delete;
    KivGLBufferLoan& operator=(KivGLBufferLoan&&) = delete;

    bool Lent() const { return fLender != nullptr; }
    // The lent colour buffer's texture, kInvalidGLName when nothing was lent; the texture
    // can still be read after the loan ends, until the lender lends it again.
    uint32_t Texture() const { return fTexture; }
    // Ends the loan now, as its destruction would.
    void End() {
        if (KivIGLBufferLender* lender = std::exchange(fLender, nullptr))
            lender->DeactivateTheReusableExtraBuffer();
    }

  private:
    KivIGLBufferLender* fLender = nullptr;
    uint32_t fTexture = kInvalidGLName;
};
