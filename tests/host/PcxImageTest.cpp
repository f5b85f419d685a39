// 8-bit PCX images decoded pixel by pixel against the picture they were written from, through
// the host's image reading (from a file and from memory), and PCX files whose header claims
// what their bytes do not hold refused with a reason, before anything of the claimed size is
// made.

#include "host/PcxImage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "tests/host/PcxFiles.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
using host_tests::PcxFile;
using host_tests::PcxHeaderFields;
using host_tests::PcxPicture;

// 71 columns, so that a row's one run is longer than a count byte holds and the rows are
// padded to an even length; indices of 0xC0 and above, which are written as runs; and rows
// that differ, so that rows read upside down or shifted show.
PcxPicture Pattern() {
    PcxPicture picture;
    picture.width = 71;
    picture.height = 4;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.indices.push_back(y == 1 ? uint8_t{200}
                                             : static_cast<uint8_t>(x * 37 + y * 11 + x / 5));
    for (int i = 0; i < 256; ++i) {
        picture.palette[3 * i] = static_cast<uint8_t>(i);
        picture.palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        picture.palette[3 * i + 2] = static_cast<uint8_t>(i * 7);
    }
    return picture;
}

std::span<const uint8_t> Bytes(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

void ExpectPicture(const RgbaImage& image, const PcxPicture& picture, const char* how) {
    ASSERT_EQ(image.width, picture.width) << how;
    ASSERT_EQ(image.height, picture.height) << how;
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* colour = &picture.palette[3 * picture.indices[y * picture.width + x]];
            const uint8_t* pixel = image.At(x, y);
            wrong += pixel[0] != colour[0] || pixel[1] != colour[1] || pixel[2] != colour[2] ||
                     pixel[3] != 255;
        }
    EXPECT_EQ(wrong, 0) << how << ": pixels unlike the picture";
}

}  // namespace

TEST(PcxImage, AnEightBitImageDecodesToThePictureItWasWrittenFrom) {
    const PcxPicture picture = Pattern();
    const std::string file = PcxFile(picture);
    RgbaImage decoded;
    std::string reason;
    ASSERT_TRUE(DecodePcxImage(Bytes(file), decoded, reason)) << reason;
    ExpectPicture(decoded, picture, "decoded");

    RgbaImage fromMemory;
    ASSERT_TRUE(ReadImageBytes(Bytes(file).data(), file.size(), fromMemory, reason)) << reason;
    ExpectPicture(fromMemory, picture, "read from memory");
    const ScopedTempFolder folder;
    const std::string path = folder.File("skin.pcx");
    std::ofstream(path, std::ios::binary) << file;
    RgbaImage fromFile;
    ASSERT_TRUE(ReadImageFile(path, fromFile, reason)) << reason;
    ExpectPicture(fromFile, picture, "read from a file");
}

TEST(PcxImage, AFileThatDoesNotHoldWhatItsHeaderClaimsIsRefused) {
    const PcxPicture picture = Pattern();
    const std::string whole = PcxFile(picture);
    const std::size_t paletteBytes = 769;
    // The rows cut short, the palette kept at the end.
    const std::string cut = whole.substr(0, whole.size() - paletteBytes - 40) +
                            whole.substr(whole.size() - paletteBytes);
    std::string noPalette = whole;
    noPalette[whole.size() - paletteBytes] = 0;
    struct Case {
        const char* what;
        std::string file;
        const char* reason;
    } cases[] = {
        {"65535 x 65535 pixels in a few kilobytes",
         PcxFile(picture, {.bytesPerLine = 65535, .declaredWidth = 65535, .declaredHeight = 65535}),
         "more than its"},
        {"rows cut short", cut, "ends before its last row"},
        {"no palette at its end", noPalette, "no palette"},
        {"4 bits a pixel", PcxFile(picture, {.bitsPerPixel = 4}), "only 8-bit"},
        {"three planes", PcxFile(picture, {.planes = 3}), "only 8-bit"},
        {"rows shorter than its width", PcxFile(picture, {.bytesPerLine = 20}), "rows of 20 bytes"},
        {"the header alone", whole.substr(0, 128), "no palette"},
        {"less than a header", whole.substr(0, 60), "ends inside its header"},
    };
    for (const Case& c : cases) {
        RgbaImage image;
        std::string reason;
        EXPECT_FALSE(DecodePcxImage(Bytes(c.file), image, reason)) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
}
