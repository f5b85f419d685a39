// The steps of capability detection that need no GL: the black list and the software
// renderer, the lower-case card texts, and the forced values with the minimal tier.

#include "engine/gl/engine/KivHardwareCapabilityDetection.h"

#include <gtest/gtest.h>

#include <string>

// Both texts must match, letter case included: the lower-case Radeon 9800 passes, and so does "GDI
// Generic" from another vendor. Classification therefore needs the texts as GL returns them,
// before KivCopyLowerCaseCardText changes them. Null texts give None.
TEST(KivHardwareCapabilityDetection, BlackListAndSoftwareRendererMatchTheTextsAsGLGivesThem) {
    struct Case {
        const char* vendor;
        const char* renderer;
        KivCardRefusal expected;
    };
    const Case cases[] = {
        {"ATI Technologies Inc.", "ATI RADEON 9800 PRO", KivCardRefusal::Blacklisted},
        {"ATI Technologies Inc.", "ati radeon 9800 pro", KivCardRefusal::None},
        {"ATI Technologies Inc.", "ATI RADEON 9600", KivCardRefusal::None},
        {"Microsoft Corporation", "GDI Generic", KivCardRefusal::SoftwareRenderer},
        {"Mesa", "GDI Generic", KivCardRefusal::None},
        {"Microsoft Corporation", "GDI", KivCardRefusal::None},
        {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", KivCardRefusal::None},
        {nullptr, nullptr, KivCardRefusal::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KivClassifyCard(c.vendor, c.renderer), c.expected)
            << (c.renderer != nullptr ? c.renderer : "(none)");
}

TEST(KivHardwareCapabilityDetection, CardTextsAreCutToTheirSlotAndLowerCased) {
    char out[kKivCardTextLength];
    KivCopyLowerCaseCardText(out, "NVIDIA GeForce GTX 680MX");
    EXPECT_STREQ(out, "nvidia geforce gtx 680mx");
    // The text must be longer than the slot for the cut to show: the result keeps
    // kKivCardTextLength - 1 letters, leaving the last place to the terminator. A slot of more
    // than 601 would need a longer text here.
    const std::string longText(600, 'V');
    KivCopyLowerCaseCardText(out, longText.c_str());
    EXPECT_EQ(std::string(out), std::string(kKivCardTextLength - 1, 'v'));
    // The slot still holds the row of v's, so an empty result proves that a null text overwrites
    // what was there.
    KivCopyLowerCaseCardText(out, nullptr);
    EXPECT_STREQ(out, "");
}

// The minimal tier is framebuffer objects and rectangle textures on OpenGL 1.2 without 1.4;
// the forced values hold whatever the tests found.
TEST(KivHardwareCapabilityDetection, ForcedValuesAndTheMinimalTier) {
    struct Case {
        bool gl12, gl14, gl20, framebuffers, rectangles;
        bool minimal;
    };
    // The first row alone is minimal; the next four each change one condition of it, and the last
    // has every flag, OpenGL 2.0 included.
    const Case cases[] = {
        {true, false, false, true, true, true},   {true, true, false, true, true, false},
        {true, false, false, false, true, false}, {true, false, false, true, false, false},
        {false, false, false, true, true, false}, {true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        KivHardwareSupportFlags flags;
        // The row sets five flags after this; the values checked below it must come from
        // KivApplyForcedCapabilities.
        KivZeroHardwareSupportFlags(flags);
        flags.fOpenGL12 = c.gl12;
        flags.fOpenGL14 = c.gl14;
        flags.fOpenGL20 = c.gl20;
        flags.fFramebufferObjects = c.framebuffers;
        flags.fTextureRectangles = c.rectangles;
        KivApplyForcedCapabilities(flags);
        EXPECT_EQ(flags.fMinimalOpenGL, c.minimal);
        EXPECT_EQ(flags.minimalOpenGLShading, c.minimal) << "both only in the minimal tier";
        EXPECT_TRUE(flags.fGPUUsable);
        EXPECT_TRUE(flags.fNonPowerOfTwoTextures) << "whatever the driver said";
        EXPECT_EQ(flags.fMaxTextureSize[0], 2048);
        EXPECT_EQ(flags.fMaxTextureSize[1], 2048);
        // Volume rendering follows OpenGL 2.0 instead of being forced, so it is on in the last row
        // only.
        EXPECT_EQ(flags.fVolumeRendering, c.gl20);
    }
}
