/*
 * Decodes palette-based PCX images into RGBA pixels. DecodePcxImage checks the header, the palette
 * marker and the declared size in an order where each check makes the following reads valid, then
 * expands the runs into palette indices and looks up each pixel's colour. The output image is
 * written only after the runs have decoded, so a refused file leaves it untouched.
 */
#include "host/PcxImage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace marvane_host {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr uint8_t kMaker = 0x0A;
constexpr uint8_t kRunLengthEncoded = 1;
constexpr std::array<uint8_t, 5> kVersions = {0, 2, 3, 4, 5};

// Where the header keeps its fields; the 16-bit ones are little-endian.
constexpr std::size_t kMakerAt = 0;
constexpr std::size_t kVersionAt = 1;
constexpr std::size_t kEncodingAt = 2;
constexpr std::size_t kBitsPerPixelAt = 3;
constexpr std::size_t kXMinAt = 4;
constexpr std::size_t kYMinAt = 6;
constexpr std::size_t kXMaxAt = 8;
constexpr std::size_t kYMaxAt = 10;
constexpr std::size_t kPlanesAt = 65;
constexpr std::size_t kBytesPerLineAt = 66;

// The palette: a marker, then 256 colours of three bytes, as the file's last bytes.
constexpr uint8_t kPaletteMarker = 0x0C;
constexpr std::size_t kPaletteBytes = 1 + 256 * 3;

// A byte with its two top bits set starts a run: its low six bits count the next byte.
constexpr uint8_t kRunFlag = 0xC0;
// The bytes 0xC5, 7 stand for five sevens. A single value of 0xC0 or more has to be written as a
// run of one, since alone it would read as a count.
constexpr uint8_t kRunCount = 0x3F;

// The low byte comes first: 0x40, 0x01 gives 320. The caller makes sure that at + 1 lies within
// the bytes.
unsigned Word(std::span<const uint8_t> bytes, std::size_t at) {
    return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8;
}

// The rows' palette indices, total bytes of them; false when the data ends first.
bool DecodeRuns(std::span<const uint8_t> data, std::size_t total, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(total);
    std::size_t at = 0;
    while (out.size() < total) {
        if (at >= data.size()) return false;
        const uint8_t byte = data[at++];
        if ((byte & kRunFlag) != kRunFlag) {
            out.push_back(byte);
            continue;
        }
        if (at >= data.size()) return false;
        // A run is cut at the total, so the output never outgrows the declared rows. A count of 0
        // adds nothing but still consumes its two bytes, so the loop always advances.
        const std::size_t count = std::min<std::size_t>(byte & kRunCount, total - out.size());
        out.insert(out.end(), count, data[at++]);
    }
    return true;
}

}  // namespace

bool IsPcxImage(std::span<const uint8_t> start) {
    // The length test must come first: the bit depth, at offset 3, is the last byte read here, so
    // four bytes are enough.
    if (start.size() <= kBitsPerPixelAt || start[kMakerAt] != kMaker ||
        start[kEncodingAt] != kRunLengthEncoded)
        return false;
    const uint8_t bits = start[kBitsPerPixelAt];
    return std::find(kVersions.begin(), kVersions.end(), start[kVersionAt]) != kVersions.end() &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool DecodePcxImage(std::span<const uint8_t> file, RgbaImage& image, std::string& reason) {
    if (!IsPcxImage(file)) {
        reason = "not a PCX image";
        return false;
    }
    if (file.size() < kHeaderBytes) {
        reason = "the PCX file ends inside its header";
        return false;
    }
    const unsigned bits = file[kBitsPerPixelAt], planes = file[kPlanesAt];
    if (bits != 8 || planes != 1) {
        reason = "a PCX image of " + std::to_string(bits) + " bits in " + std::to_string(planes) +
                 " planes; only 8-bit PCX images of one plane are read";
        return false;
    }
    const unsigned xMin = Word(file, kXMinAt), yMin = Word(file, kYMinAt);
    const unsigned xMax = Word(file, kXMaxAt), yMax = Word(file, kYMaxAt);
    const std::size_t rowBytes = Word(file, kBytesPerLineAt);
    if (xMax < xMin || yMax < yMin) {
        reason = "its PCX header declares no pixels";
        return false;
    }
    // Both bounds are inclusive: 0 to 319 is a width of 320.
    const std::size_t width = xMax - xMin + 1, height = yMax - yMin + 1;
    // Rows may be longer than the width, with padding at their end, but not shorter.
    if (rowBytes < width) {
        reason = "its PCX header declares rows of " + std::to_string(rowBytes) +
                 " bytes for a width of " + std::to_string(width);
        return false;
    }
    // The size test keeps the subtraction after it from wrapping; 128 + 769 = 897 bytes is the
    // least that passes.
    if (file.size() < kHeaderBytes + kPaletteBytes ||
        file[file.size() - kPaletteBytes] != kPaletteMarker) {
        reason = "the PCX image has no palette of 256 colours at its end";
        return false;
    }
    const std::span<const uint8_t> data =
        file.subspan(kHeaderBytes, file.size() - kHeaderBytes - kPaletteBytes);
    const std::size_t total = rowBytes * height;
    // Refuses an impossible size before memory is reserved for it: 100 bytes of data can never
    // yield more than 6300.
    if (total > data.size() * kRunCount) {
        reason = "its PCX header declares " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels, more than its " + std::to_string(data.size()) +
                 " bytes of image data hold";
        return false;
    }
    std::vector<uint8_t> indices;
    if (!DecodeRuns(data, total, indices)) {
        reason = "the PCX image's data ends before its last row";
        return false;
    }
    // The extra 1 steps over the marker to the first colour.
    const uint8_t* palette = file.data() + file.size() - kPaletteBytes + 1;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(width * height * 4);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            // Stepping by rowBytes skips the padding. An index of 255 starts at byte 765 of the
            // 768 colour bytes, so no index reads past the palette.
            const uint8_t* colour = palette + 3 * indices[y * rowBytes + x];
            uint8_t* pixel = image.At(static_cast<int>(x), static_cast<int>(y));
            std::copy(colour, colour + 3, pixel);
            pixel[3] = 255;
        }
    return true;
}

}  // namespace marvane_host
