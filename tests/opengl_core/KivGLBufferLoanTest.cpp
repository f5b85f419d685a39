// A lent buffer's loan on the real context: whichever way the borrowing scope ends, the
// matrices, the viewport and the previous target are back before the lender takes the buffer
// back, exactly once, and a loan made by default touches nothing.

#include "opengl_core/KivGLBufferLoan.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <utility>

#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

GLint BoundFramebuffer() {
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

float ModelviewShift() {
    gml::Matrix4f m;
    KivGetCurrentGLMatrix(m, kKivModelviewMatrixMode);
    return m[3].e[0];
}

// Records what GL held when the buffer came back.
class RecordingLender : public KivIGLBufferLender {
  public:
    void GiveBack() override {
        ++givenBack;
        framebufferAtReturn = BoundFramebuffer();
        viewportAtReturn = Viewport();
        shiftAtReturn = ModelviewShift();
    }
    int givenBack = 0;
    GLint framebufferAtReturn = -1;
    std::array<GLint, 4> viewportAtReturn{};
    float shiftAtReturn = 0.0f;
};

class BufferLoan : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        glGenFramebuffers(1, &mLent);
        RCONTEXT()->SetRenderTarget(0);
        RCONTEXT()->SetViewport(1, 2, 30, 20);
        gml::Matrix4f shifted = gml::Matrix4f::Identity();
        shifted[3].e[0] = 5.0f;
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, shifted);
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mLent);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        GLTestContext::TearDown();
    }
    // What a borrower does: draws with other matrices and another viewport.
    static void Scramble() {
        RCONTEXT()->SetViewport(0, 0, 8, 8);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }
    KivGLBufferLoan Lend() {
        return KivGLBufferLoan(mLender, StRestoreRenderTarget(static_cast<int32_t>(mLent)), 7);
    }
    void ExpectAllBackBeforeTheReturn() const {
        EXPECT_EQ(mLender.givenBack, 1);
        EXPECT_EQ(mLender.framebufferAtReturn, 0);
        EXPECT_EQ(mLender.viewportAtReturn, (std::array<GLint, 4>{1, 2, 30, 20}));
        EXPECT_EQ(mLender.shiftAtReturn, 5.0f);
    }
    GLuint mLent = 0;
    RecordingLender mLender;
};

}  // namespace

TEST_F(BufferLoan, EndingOrThrowingPutsTheStateBackBeforeTheBufferReturnsOnce) {
    {
        KivGLBufferLoan loan = Lend();
        EXPECT_TRUE(loan.Lent());
        EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(mLent));
        Scramble();
        KivGLBufferLoan handedOn(std::move(loan));
        handedOn.End();
        EXPECT_EQ(handedOn.Texture(), 7u) << "still named for reading after the end";
        ExpectAllBackBeforeTheReturn();
    }
    EXPECT_EQ(mLender.givenBack, 1) << "neither the ended loan nor the one moved from returns";

    mLender = RecordingLender();
    try {
        const KivGLBufferLoan loan = Lend();
        Scramble();
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    ExpectAllBackBeforeTheReturn();
    EXPECT_EQ(BoundFramebuffer(), 0);
    ExpectNoGLError();
}

TEST_F(BufferLoan, ADefaultLoanLendsAndRestoresNothing) {
    {
        const KivGLBufferLoan none;
        EXPECT_FALSE(none.Lent());
        EXPECT_EQ(none.Texture(), kInvalidGLName);
        Scramble();
    }
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 8, 8}));
    EXPECT_EQ(mLender.givenBack, 0);
}
