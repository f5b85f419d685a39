// Alpha post-processing of read-back BGRA pixels, one pixel and whole buffers, and the raw
// debug dumps.

#include "engine/gl/engine/KivPixelPostProcessing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "tests/platform/ScopedTestEnvironment.h"

namespace {

constexpr unsigned kInvert = 0x1;
constexpr unsigned kDivide = 0x2;

using Pixel = std::array<uint8_t, 4>;  // blue, green, red, alpha

// The pixel is taken by value, so the caller's copy stays as the input to compare with.
Pixel OnePixel(Pixel p, unsigned flags) {
    KivPostProcessRGBAUnsignedByteQuad(p.data(), flags);
    return p;
}

}  // namespace

TEST(KivPixelPostProcessing, SinglePixelFollowsTheAlphaRules) {
    struct Case {
        Pixel in;
        unsigned flags;
        Pixel out;
    };
    // Dividing scales each colour by 255 / alpha, drops the fraction and caps at 255: with alpha
    // 100, 200 gives 510 and so 255, while 50 gives 127.5 and so 127. Alpha 0 leaves the colours
    // as they are. Inverting replaces alpha by 255 - alpha, here 55 by 200, and leaves the colours
    // alone. With both flags, alpha 0 ends as 255 and the colours stay, since neither 0 nor 255
    // changes them.
    const Case cases[] = {
        {{64, 64, 64, 128}, kDivide, {127, 127, 127, 128}},  // 64 x 255 / 128 = 127.5
        {{10, 20, 30, 0}, kDivide, {10, 20, 30, 0}},
        {{10, 20, 30, 255}, kDivide, {10, 20, 30, 255}},
        {{10, 20, 30, 0}, kInvert | kDivide, {10, 20, 30, 255}},
        {{10, 20, 30, 55}, kInvert, {10, 20, 30, 200}},
        {{200, 100, 50, 100}, kDivide, {255, 255, 127, 100}},  // above alpha: capped
        {{1, 2, 3, 4}, 0x4 | 0x8, {1, 2, 3, 4}},               // other bits are ignored
    };
    for (const Case& c : cases) {
        Pixel p = c.in;
        KivPostProcessRGBAUnsignedByteQuad(p.data(), c.flags);
        EXPECT_EQ(p, c.out) << int(c.in[0]) << " " << int(c.in[3]) << " flags " << c.flags;
    }
}

// The row-parallel form gives what one pixel after another gives, leaves the bytes between
// rows alone, and does nothing without flags.
TEST(KivPixelPostProcessing, BufferEqualsThePixelRuleRowByRow) {
    // A row is 37 x 4 + 12 = 160 bytes, or 40 pixels, the last three being padding. The padding
    // must stay a multiple of 4, because the check below walks rows in whole pixels.
    constexpr int kWidth = 37, kHeight = 29, kRowBytes = kWidth * 4 + 12;
    std::mt19937 generator(20261229);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> pixels(static_cast<size_t>(kRowBytes) * kHeight);
    // The padding is filled with random bytes too, so that a write into it shows up.
    for (uint8_t& b : pixels)
        b = static_cast<uint8_t>(byte(generator));
    for (unsigned flags : {kInvert, kDivide, kInvert | kDivide, 0u}) {
        // Each flag set starts from the untouched bytes; otherwise the results would pile up from
        // one set to the next.
        std::vector<uint8_t> work = pixels;
        KivPostProcessRGBABuffer(0, 0, kWidth, kHeight, kRowBytes, work.data(), flags);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kRowBytes / 4; ++x) {
                const size_t at = static_cast<size_t>(y) * kRowBytes + 4 * x;
                Pixel in{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
                const Pixel out{work[at], work[at + 1], work[at + 2], work[at + 3]};
                // Columns 0 to 36 must equal the single-pixel result, and columns 37 to 39 the
                // input.
                ASSERT_EQ(out, x < kWidth ? OnePixel(in, flags) : in)
                    << "flags " << flags << " at " << x << ", " << y;
            }
        }
    }
}

TEST(KivPixelPostProcessing, DumpWritesTheRawAndTheCompositedImage) {
    const ScopedTempFolder temp;
    const std::filesystem::path folder = temp.Path();
    ASSERT_FALSE(temp.Path().empty());
    const uint8_t pixels[2 * 4] = {10, 20, 30, 0, 40, 80, 120, 255};      // BGRA
    KivDumpRawFile("", 2, 1, 8, "GL", 32, const_cast<uint8_t*>(pixels));  // no folder: nothing
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // The cast drops const from a const array, so this call is valid only while the dump just
    // reads the pixels.
    KivDumpRawFile(folder.string() + "/", 2, 1, 8, "GL", 32, const_cast<uint8_t*>(pixels));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry);
    ASSERT_EQ(files.size(), 2u);
    std::filesystem::path raw, rgb;
    // Directory iteration has no fixed order, so the two files are told apart by name.
    for (const auto& f : files) {
        (f.filename().string().find("_RGB.raw") != std::string::npos ? rgb : raw) = f;
    }
    // The name carries the call's arguments: 2 x 1 pixels, 8 bytes a row and mode 32.
    EXPECT_NE(raw.filename().string().find("_Render_GL_2_x_1_rb8_Mode_32.raw"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(raw), 8u);
    std::ifstream in(rgb, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Two pixels of three bytes each: the composited image has no alpha, while the raw one keeps
    // all 8 bytes.
    ASSERT_EQ(bytes.size(), 6u);
    // Transparent: the backdrop's red; opaque: red, green, blue of the pixel.
    const std::vector<uint8_t> expected = {200, 0, 0, 120, 80, 40};
    // Where char is signed, 200 is read as -56; converting to uint8_t restores it before the
    // comparison.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}
