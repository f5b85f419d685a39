#pragma once
// A colour buffer lent to one drawing scope as the bound render target. The loan saves the
// viewport and both matrices when it is made, and takes over the guard of the render target
// that was bound before the buffer; when it ends it loads the matrices, sets the viewport,
// binds that target again and only then gives the buffer back to its lender, so that the
// next borrower finds the state of the first one's caller. An exception that unwinds through
// the borrowing scope ends the loan the same way.
//
// A loan made by default lends nothing (its texture is kInvalidGLName); one moved from or
// ended restores nothing more but still names the texture it lent. A loan is moved, never
// copied. Ownership: the lender and the
// texture stay the lender's; the loan owns only the obligation to give back. Host thread
// only, with the context of the buffer current.

#include <cstdint>
#include <optional>
#include <utility>

#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateRecords.h"
#include "opengl_core/KivGLStateSaving.h"

// Who takes a lent buffer back when its loan ends.
class KivIGLBufferLender {
  public:
    virtual void GiveBack() = 0;

  protected:
    ~KivIGLBufferLender() = default;
};

class [[nodiscard]] KivGLBufferLoan {
  public:
    KivGLBufferLoan() = default;
    // The buffer of texture is lent by lender and bound already; previous restores the
    // target bound before it. The viewport and both matrices are read now.
    KivGLBufferLoan(KivIGLBufferLender& lender, StRestoreRenderTarget previous, uint32_t texture);
    KivGLBufferLoan(KivGLBufferLoan&& other) noexcept = default;
    ~KivGLBufferLoan();
    KivGLBufferLoan(const KivGLBufferLoan&) = delete;
    KivGLBufferLoan& operator=(const KivGLBufferLoan&) = delete;
    KivGLBufferLoan& operator=(KivGLBufferLoan&&) = delete;

    bool Lent() const { return fGiveBack.lender != nullptr; }
    // The lent colour buffer's texture, kInvalidGLName when nothing was lent; the texture
    // can still be read after the loan ends, until the lender lends it again.
    uint32_t Texture() const { return fTexture; }
    // Ends the loan now, as its destruction would.
    void End();

  private:
    // Declared before the target's guard, so that the buffer is given back after the
    // target is bound again.
    struct GiveBackAtEnd {
        GiveBackAtEnd() = default;
        explicit GiveBackAtEnd(KivIGLBufferLender* l) : lender(l) {}
        GiveBackAtEnd(GiveBackAtEnd&& other) noexcept
            : lender(std::exchange(other.lender, nullptr)) {}
        ~GiveBackAtEnd() {
            if (lender != nullptr) lender->GiveBack();
        }
        GiveBackAtEnd(const GiveBackAtEnd&) = delete;
        GiveBackAtEnd& operator=(const GiveBackAtEnd&) = delete;
        GiveBackAtEnd& operator=(GiveBackAtEnd&&) = delete;

        KivIGLBufferLender* lender = nullptr;
    };

    GiveBackAtEnd fGiveBack;
    std::optional<StRestoreRenderTarget> fPrevious;
    KivRViewportState fViewport;
    float fProjection[4][4] = {};
    float fModelView[4][4] = {};
    uint32_t fTexture = kInvalidGLName;
};
