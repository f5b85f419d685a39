// A lent buffer's loan: whichever way the borrowing scope ends, the lender's deactivation runs
// exactly once after a successful activation, never after a refused one, and a loan made by
// default asks the lender nothing.

#include "opengl_core/KivGLBufferLoan.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace {

// Lends texture 7 into framebuffer 3, or refuses, and counts what it is asked.
class CountingLender : public KivIGLBufferLender {
  public:
    explicit CountingLender(bool lends) : fLends(lends) {}
    uint32_t ActivateTheReusableExtraBuffer(int32_t& framebuffer) override {
        ++activations;
        if (!fLends) return kInvalidGLName;
        framebuffer = 3;
        return 7;
    }
    void DeactivateTheReusableExtraBuffer() override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;

  private:
    bool fLends;
};

}  // namespace

TEST(KivGLBufferLoan, EndingMovingOrThrowingDeactivatesOnce) {
    CountingLender lender(true);
    int32_t framebuffer = static_cast<int32_t>(kInvalidGLName);
    {
        KivGLBufferLoan loan(lender, framebuffer);
        EXPECT_TRUE(loan.Lent());
        EXPECT_EQ(framebuffer, 3) << "the lender names the framebuffer it made";
        KivGLBufferLoan handedOn(std::move(loan));
        EXPECT_FALSE(loan.Lent());  // NOLINT(bugprone-use-after-move): moved from on purpose
        EXPECT_EQ(lender.deactivations, 0);
        handedOn.End();
        EXPECT_EQ(lender.deactivations, 1);
        EXPECT_EQ(handedOn.Texture(), 7u) << "still named for reading after the end";
    }
    EXPECT_EQ(lender.deactivations, 1) << "neither the ended loan nor the one moved from ends";

    try {
        const KivGLBufferLoan loan(lender, framebuffer);
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(lender.activations, 2);
    EXPECT_EQ(lender.deactivations, 2);
}

TEST(KivGLBufferLoan, ARefusedOrDefaultLoanDeactivatesNothing) {
    CountingLender refusing(false);
    int32_t framebuffer = 0;
    {
        const KivGLBufferLoan refused(refusing, framebuffer);
        EXPECT_FALSE(refused.Lent());
        EXPECT_EQ(refused.Texture(), kInvalidGLName);
        const KivGLBufferLoan none;
        EXPECT_FALSE(none.Lent());
        EXPECT_EQ(none.Texture(), kInvalidGLName);
    }
    EXPECT_EQ(refusing.activations, 1);
    EXPECT_EQ(refusing.deactivations, 0);
}
