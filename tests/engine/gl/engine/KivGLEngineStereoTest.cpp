// The per-frame multi-view settings: the view count and the tile padding that lines a tile
// up with the view pattern.

#include "engine/gl/engine/KivGLEngine.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

// The count is print resolution over lens pitch, cut to a whole number and held between 2 and
// kSideBySideCameraMatrixCount: 300 / 40 = 7.5 gives 7, and 12 / 5 = 2.4 gives 2. Alioscopy
// ignores the quotient and has 8 views.
TEST(KivGLEngineStereo, ViewCountIsTheTruncatedQuotientAndNeverBelowTwo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float width;
        float pitch;
        KivStereoType kind;
        int views;
    };
    // The NaN and 1e30 rows guard the order of steps: converting a float that does not fit an int
    // is undefined in C++, so the range has to be settled before the cast.
    const Case cases[] = {
        {12.0f, 5.0f, KivStereoType::VerticalInterlaced, 2},
        {1.0f, 5.0f, KivStereoType::VerticalInterlaced, 2},
        {300.0f, 40.0f, KivStereoType::VerticalInterlaced, 7},
        {300.0f, 0.0f, KivStereoType::VerticalInterlaced, 2},  // lens pitch 0: no quotient
        {0.0f, 0.0f, KivStereoType::VerticalInterlaced, 2},
        {nan, 40.0f, KivStereoType::VerticalInterlaced, 2},
        {-300.0f, 40.0f, KivStereoType::VerticalInterlaced, 2},
        {1e30f, 1.0f, KivStereoType::VerticalInterlaced, kSideBySideCameraMatrixCount},
        {12.0f, 5.0f, KivStereoType::Alioscopy, 8},
    };
    for (const Case& c : cases) {
        BoundEngine bound;
        RenderState& state = bound.record->state;
        state.printResolution = c.width;
        state.settings.lensPitch = c.pitch;
        state.settings.stereoType = c.kind;
        EXPECT_EQ(KivGLMultiViewComposition::GetLenticularCount(bound.engine->fFrame), c.views)
            << c.width << " / " << c.pitch;
    }
}

// The left edge moves down and the right edge up to the next multiple of the view count. With 8
// views, 13 to 61 becomes 8 to 64, so the paddings are 5 and 3 and the width grows from 48 to 56.
TEST(KivGLEngineStereo, PaddingLinesTheTileUpWithTheViewPattern) {
    struct Case {
        int left;
        int right;
        int padLeft;
        int padRight;
    };
    // The second row starts left of zero. In C++ -3 % 8 is -3, not the 5 needed to reach -8, so a
    // plain remainder would pad wrongly.
    const Case cases[] = {
        {13, 61, 5, 3},
        {-3, 5, 5, 3},
        {16, 64, 0, 0},
    };
    // Far smaller than the tiles described below: the calculation needs a buffer to be present but
    // must not touch its pixels.
    std::vector<uint8_t> pixels(16);
    for (const Case& c : cases) {
        BoundEngine bound;
        RenderState& state = bound.record->state;
        state.settings.stereoOn = 1;
        state.settings.stereoType = KivStereoType::VerticalInterlaced;
        state.printResolution = 320.0f;
        state.settings.lensPitch = 40.0f;  // 8 views
        RenderDrawBuffer& b = bound.record->destination;
        b.pixels = pixels.data();
        // The rectangle is ordered top, left, bottom, right.
        b.tileRect = {0, c.left, 10, c.right};
        KivLenticularSettings settings;
        // Width and height are passed by reference and come back enlarged by the padding. Only the
        // width may change, since the views alternate along x.
        int width = c.right - c.left;
        int height = 10;
        bound.engine->CalculateLenticularSettings(&b, &settings, width, height);
        EXPECT_TRUE(settings.fMultiViewOn);
        EXPECT_EQ(settings.fViewCount, 8);
        EXPECT_EQ(settings.fPadding.left, c.padLeft) << c.left;
        EXPECT_EQ(settings.fPadding.right, c.padRight) << c.right;
        EXPECT_EQ(settings.fHasPadding, c.padLeft + c.padRight > 0);
        EXPECT_EQ(width, c.right - c.left + c.padLeft + c.padRight);
        EXPECT_EQ(height, 10);
        // The padded tile has to begin on a whole pattern period; otherwise neighbouring tiles
        // would start with different views.
        EXPECT_EQ((c.left - c.padLeft) % 8, 0);
    }
}

TEST(KivGLEngineStereo, OnlyMultiViewKindsOfPictureFramesAreMultiView) {
    std::vector<uint8_t> pixels(16);
    struct Case {
        KivStereoType kind;
        uint64_t faceStyle;
        bool pixels;
        bool multiView;
        int views;
        int mode;
    };
    // A face-id frame, a red-blue pair and an interlaced frame without pixels are not multi-view,
    // yet their view count is still worked out as 320 / 40 = 8. Side-by-side kinds have 2 views
    // whatever the quotient, and Alioscopy stays multi-view even without a pixel buffer.
    const Case cases[] = {
        {KivStereoType::SideBySideCrossEyed, KivFaceStyle::RayTraced, true, true, 2, 9},
        {KivStereoType::SideBySideMirrorSplit, KivFaceStyle::RayTraced, true, true, 2, 10},
        {KivStereoType::RedBlue, KivFaceStyle::RayTraced, true, false, 8, 0},
        {KivStereoType::VerticalInterlaced, KivFaceStyle::FaceIDs, true, false, 8, 0},
        {KivStereoType::VerticalInterlaced, KivFaceStyle::RayTraced, false, false, 8, 0},
        {KivStereoType::Alioscopy, KivFaceStyle::RayTraced, false, true, 8, 0},
    };
    for (const Case& c : cases) {
        BoundEngine bound;
        RenderState& state = bound.record->state;
        state.settings.stereoOn = 1;
        state.settings.stereoType = c.kind;
        state.settings.faceStyle = c.faceStyle;
        state.printResolution = 320.0f;
        state.settings.lensPitch = 40.0f;
        RenderDrawBuffer& b = bound.record->destination;
        b.pixels = c.pixels ? pixels.data() : nullptr;
        b.tileRect = {0, 0, 4, 16};
        KivLenticularSettings settings;
        int width = 16, height = 4;
        bound.engine->CalculateLenticularSettings(&b, &settings, width, height);
        EXPECT_EQ(settings.fMultiViewOn, c.multiView) << static_cast<int>(c.kind);
        EXPECT_EQ(settings.fViewCount, c.views) << static_cast<int>(c.kind);
        EXPECT_EQ(settings.fSideBySideMode, c.mode) << static_cast<int>(c.kind);
        EXPECT_EQ(settings.fAlioscopy, c.kind == KivStereoType::Alioscopy);
    }
}

// The views are assembled in 8 bits: a deeper multi-view buffer is refused with code 3, as
// the two-eye kinds refuse it, and its pixels stay as the host left them; without a buffer
// or settings there is nothing to assemble into.
TEST(KivGLEngineStereo, MultiViewRefusesWhatItCannotAssemble) {
    // The last two rows use a valid depth of 8 bits, so their refusal can come only from the
    // missing buffer or the missing settings.
    struct Case {
        int bits;
        bool buffer;
        bool settings;
    };
    for (const Case& c :
         {Case{16, true, true}, Case{32, true, true}, Case{8, false, true}, Case{8, true, false}}) {
        BoundEngine bound;
        RenderState& state = bound.record->state;
        state.settings.stereoOn = 1;
        state.settings.stereoType = KivStereoType::VerticalInterlaced;
        // Four rows of 16 bytes with a recognisable fill, so that a single byte written before the
        // refusal shows in the comparison.
        std::vector<uint8_t> pixels(64, 0x5a);
        RenderDrawBuffer& b = bound.record->destination;
        b.pixels = pixels.data();
        b.rowBytes = 16;
        b.bitsPerChannel = c.bits;
        b.tileRect = {0, 0, 4, 4};
        KivLenticularSettings settings;
        // Filled in by hand instead of by CalculateLenticularSettings, so the refusal must come
        // from RenderMultiView itself.
        settings.fMultiViewOn = true;
        settings.fViewCount = 2;
        // Starts as success, so the expected code must have been written by the call.
        int error = kKivNoError;
        bound.engine->RenderMultiView(error, c.buffer ? &b : nullptr,
                                      c.settings ? &settings : nullptr);
        EXPECT_EQ(error, kKivErrOutOfMemory) << c.bits;
        EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0x5a));
    }
}

// The eyes are combined in 8 bits: a 16-bit buffer is refused with code 3 and left as it
// was; a 32-bit one is described from then on as 8 bits a channel with a quarter of its row
// bytes, which the host re-reads.
TEST(KivGLEngineStereo, StereoPairRefusesSixteenBitsAndDescribesFloatBuffersAsBytes) {
    struct Case {
        int bits;
        int rowBytes;
        int error;
        int bitsAfter;
        int rowBytesAfter;
    };
    // The row bytes fit four pixels of four channels: 4 * 4 * 2 = 32 for 16 bits and 4 * 4 * 4 =
    // 64 for 32 bits. Described as bytes, the latter row becomes 64 / 4 = 16.
    for (const Case& c :
         {Case{16, 32, kKivErrOutOfMemory, 16, 32}, Case{32, 64, kKivNoError, 8, 16}}) {
        BoundEngine bound;
        RenderState& state = bound.record->state;
        state.settings.stereoOn = 1;
        state.settings.stereoType = KivStereoType::RedBlue;
        // Large enough for the deeper case, four rows of 64 bytes; the 16-bit case uses the first
        // half.
        std::vector<uint8_t> pixels(256, 0x5a);
        RenderDrawBuffer& b = bound.record->destination;
        b.pixels = pixels.data();
        b.rowBytes = c.rowBytes;
        b.bitsPerChannel = c.bits;
        b.tileRect = {0, 0, 4, 4};
        int error = -1;
        bound.engine->RenderStereo(error, 4, 4);
        EXPECT_EQ(error, c.error) << c.bits;
        EXPECT_EQ(b.bitsPerChannel, c.bitsAfter) << c.bits;
        EXPECT_EQ(b.rowBytes, c.rowBytesAfter) << c.bits;
        // The pixels are compared only after a refusal, because a successful call may write its
        // result into them.
        if (c.error != kKivNoError) {
            EXPECT_EQ(pixels, std::vector<uint8_t>(256, 0x5a));
        }
    }
}
