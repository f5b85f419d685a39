/*
 * Remembers the lender only when a texture was lent, so a failed activation is never followed by a
 * deactivation.
 */
#include "opengl_core/KivGLBufferLoan.h"

KivGLBufferLoan::KivGLBufferLoan(KivIGLBufferLender& lender, int32_t& framebuffer)
    : fTexture(lender.ActivateTheReusableExtraBuffer(framebuffer)) {
    if (fTexture != kInvalidGLName) fLender = &lender;
}
