/*
 * Fills the destination tile with a diagonal cross on a black, zero-alpha-style background of
 * all-zero pixels. The depth picks one ready-made pixel as raw bytes, and a single loop then
 * copies either that pixel or zeros, so the loop needs no code per channel type. All checks come
 * before the first write, so a rejected buffer stays untouched.
 */
#include "plugin/KivRedCross.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/source/RenderDrawBufferOps.h"

namespace {

constexpr int kChannels = 4;
constexpr int kCrossChannel = 1;
constexpr std::size_t kLargestPixelBytes = kChannels * sizeof(float);

struct CrossPixel {
    std::array<uint8_t, kLargestPixelBytes> bytes{};
    std::size_t size = 0;
};

template <class Channel>
CrossPixel PixelWithChannel(Channel full) {
    CrossPixel pixel;
    pixel.size = kChannels * sizeof(Channel);
    // The other channels keep the zeros of the initialiser. For uint16_t, bytes 2 and 3 become
    // 0xff and size is 8.
    std::memcpy(pixel.bytes.data() + kCrossChannel * sizeof(Channel), &full, sizeof(Channel));
    return pixel;
}

// The on-cross pixel for the buffer's depth; size 0 for a depth the cross does not know.
CrossPixel CrossPixelFor(int32_t bitsPerChannel) {
    switch (bitsPerChannel) {
        case 8:
            return PixelWithChannel<uint8_t>(0xff);
        case 16:
            return PixelWithChannel<uint16_t>(0xffff);
        case 32:
            return PixelWithChannel<float>(1.0f);
        default:
            return CrossPixel{};
    }
}

// With height 100, row 10 is on the first band up to x = 29 (distance 19); x = 30 gives 20 and is
// off it.
bool OnCross(int64_t x, int64_t y, int64_t height) {
    return std::llabs(x - y) < kKivRedCrossHalfBand ||
           std::llabs(x + y - (height - 1)) < kKivRedCrossHalfBand;
}

}  // namespace

void KivDrawRedCross(RenderDrawBuffer& buffer) {
    const int64_t width = KivDrawBufferTileWidth(buffer);
    const int64_t height = KivDrawBufferTileHeight(buffer);
    if (buffer.pixels == nullptr || width < 1 || height < 1) return;
    const CrossPixel cross = CrossPixelFor(buffer.bitsPerChannel);
    if (cross.size == 0) return;
    const int64_t rowBytes = buffer.rowBytes;
    // The absolute value admits bottom-up buffers, whose rowBytes is negative.
    if (std::llabs(rowBytes) < width * static_cast<int64_t>(cross.size)) return;

    const std::array<uint8_t, kLargestPixelBytes> clear{};
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* pixel = buffer.pixels + y * rowBytes;
        for (int64_t x = 0; x < width; ++x, pixel += cross.size)
            std::memcpy(pixel, OnCross(x, y, height) ? cross.bytes.data() : clear.data(),
                        cross.size);
    }
}
