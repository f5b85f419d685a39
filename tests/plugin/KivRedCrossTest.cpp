// The red cross that a render call draws when no engine can be created, checked pixel by
// pixel against the two 45-degree bands, over buffers with padded and bottom-up rows and
// guard bytes around them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/plugin/PluginHost.h"

namespace {

// Differs from every byte a cross or clear pixel can hold (0x00, 0xff, and the 0x80 and 0x3f of a
// float 1.0), so any write shows up.
constexpr uint8_t kSentinel = 0x5a;
constexpr size_t kGuardBytes = 64;

struct BufferCase {
    const char* what;
    int32_t width;
    int32_t height;
    int32_t bits;
    int32_t padding;  // bytes after each row
    bool bottomUp;
    // Initialised in the order top, left, bottom, right: {3, 5, 23, 45} is 40 wide and 20 high.
    KivVRect tile;  // all zero: the whole image of width × height
};

// Four channels per pixel: 8, 16 and 32 bits give 4, 8 and 16 bytes. The unsupported depth of 12
// still gives 6, so its buffer has real rows to check.
int PixelBytes(int32_t bits) {
    return 4 * bits / 8;
}

// The bytes of an on-cross pixel: the second channel at full value.
std::vector<uint8_t> CrossPixel(int32_t bits) {
    std::vector<uint8_t> pixel(static_cast<size_t>(PixelBytes(bits)), 0);
    if (bits == 8) pixel[1] = 0xff;
    // Both bytes are 0xff, so the expected value does not depend on byte order.
    if (bits == 16) pixel[2] = pixel[3] = 0xff;
    if (bits == 32) {
        const float one = 1.0f;
        std::memcpy(pixel.data() + 4, &one, 4);
    }
    return pixel;
}

// A host buffer inside guard bytes, every byte a sentinel.
struct GuardedBuffer {
    GuardedBuffer(const BufferCase& c)
        : rowStride(c.width * PixelBytes(c.bits) + c.padding),
          memory(2 * kGuardBytes + static_cast<size_t>(rowStride) * c.height, kSentinel) {
        uint8_t* first = memory.data() + kGuardBytes;
        // A bottom-up buffer starts at its last row in memory and steps backwards. For 64 × 30 at
        // 8 bits the stride is 256, so pixels is first + 7424 and Row(29) lands on first again.
        description.pixels =
            c.bottomUp ? first + static_cast<size_t>(rowStride) * (c.height - 1) : first;
        description.rowBytes = c.bottomUp ? -rowStride : rowStride;
        description.bitsPerChannel = c.bits;
        description.imageWidth = c.width;
        description.imageHeight = c.height;
        description.tileRect = c.tile;
    }
    const uint8_t* Row(int32_t y) const {
        return description.pixels + static_cast<ptrdiff_t>(y) * description.rowBytes;
    }
    bool GuardsIntact() const {
        return std::all_of(memory.begin(), memory.begin() + kGuardBytes,
                           [](uint8_t b) { return b == kSentinel; }) &&
               std::all_of(memory.end() - kGuardBytes, memory.end(),
                           [](uint8_t b) { return b == kSentinel; });
    }
    bool Untouched() const {
        return std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == kSentinel; });
    }

    // Must stay declared before memory: members initialise in declaration order, and the size of
    // memory is computed from this stride.
    int32_t rowStride;
    std::vector<uint8_t> memory;
    RenderDrawBuffer description;
};

// Runs a render call without any engine factory on a stamped record.
void RenderWithoutEngine(RenderDrawBuffer& destination) {
    const ScopedNoEngineFactory noEngines;
    TestHost host;
    host.Handshake();
    // The copied description still points at the caller's pixels, so the tests can inspect their
    // own buffer after the call.
    host.record->destination = destination;
    EXPECT_EQ(host.Call(101), 0);
    EXPECT_EQ(host.record->engine, nullptr);
}

// Coordinates count from the tile's first pixel. In row 10 of a 50-row tile the first band covers
// x from 0 to 29 and the second, centred on 39, x from 20 to 58. The width plays no part, which
// keeps both bands at 45 degrees.
bool OnBands(int32_t x, int32_t y, int32_t height) {
    return std::abs(x - y) < 20 || std::abs(x + y - (height - 1)) < 20;
}

}  // namespace

TEST(KivRedCross, FailedCreationFillsTheTileWithTheCrossAndNothingElse) {
    const BufferCase cases[] = {
        {"tight 8-bit rows", 100, 50, 8, 0, false, {0, 0, 50, 100}},
        {"padded 16-bit rows", 100, 50, 16, 24, false, {0, 0, 50, 100}},
        {"bottom-up padded float rows", 37, 61, 32, 16, true, {0, 0, 61, 37}},
        {"bottom-up tight 8-bit rows", 64, 30, 8, 0, true, {0, 0, 30, 64}},
        {"whole image, all-zero tile", 64, 64, 8, 4, false, {}},
        {"offset tile", 40, 20, 8, 12, false, {3, 5, 23, 45}},
    };
    for (const BufferCase& c : cases) {
        GuardedBuffer buffer(c);
        RenderWithoutEngine(buffer.description);
        EXPECT_TRUE(buffer.GuardsIntact()) << c.what;

        // An extent of zero falls back to the image's size, which is how the all-zero tile comes
        // to mean the whole image.
        const int32_t width =
            c.tile.right - c.tile.left != 0 ? c.tile.right - c.tile.left : c.width;
        const int32_t height =
            c.tile.bottom - c.tile.top != 0 ? c.tile.bottom - c.tile.top : c.height;
        const std::vector<uint8_t> cross = CrossPixel(c.bits);
        const std::vector<uint8_t> clear(cross.size(), 0);
        int wrong = 0;
        // Counted so that a case whose expected picture holds no cross at all cannot pass.
        int64_t onCross = 0;
        for (int32_t y = 0; y < height; ++y) {
            // Rows start at 0 even for the offset tile: its top-left pixel is expected at the
            // start of the buffer, not at (5, 3).
            const uint8_t* row = buffer.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                const bool on = OnBands(x, y, height);
                onCross += on ? 1 : 0;
                const std::vector<uint8_t>& expected = on ? cross : clear;
                if (std::memcmp(row + x * cross.size(), expected.data(), cross.size()) != 0)
                    ++wrong;
            }
            // The rest of the row (padding, or columns beyond the tile) is never written.
            const uint8_t* rest = row + width * cross.size();
            // Uses the positive stride, since description.rowBytes is negative for bottom-up
            // buffers and would put the end before the start.
            const uint8_t* rowEnd = row + buffer.rowStride;
            if (!std::all_of(rest, rowEnd, [](uint8_t b) { return b == kSentinel; })) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_GT(onCross, 0) << c.what;
    }
}

TEST(KivRedCross, BandsRunAtFortyFiveDegreesFromBothFirstPixels) {
    // 100 × 50: (10, 10) lies on the first band, (35, 10) on the second, (60, 10) on neither.
    const BufferCase c{"sample", 100, 50, 16, 0, false, {0, 0, 50, 100}};
    GuardedBuffer buffer(c);
    RenderWithoutEngine(buffer.description);
    const auto channelOne = [&](int32_t x, int32_t y) {
        uint16_t value;
        // A 16-bit pixel takes 8 bytes and its second channel starts at byte 2; memcpy reads it
        // without relying on alignment.
        std::memcpy(&value, buffer.Row(y) + x * 8 + 2, 2);
        return value;
    };
    EXPECT_EQ(channelOne(10, 10), 0xffff);
    EXPECT_EQ(channelOne(35, 10), 0xffff);
    EXPECT_EQ(channelOne(60, 10), 0);
    // Here x + y - 49 is 0, the centre of the second band, while x - y is -49, far off the first.
    EXPECT_EQ(channelOne(0, 49), 0xffff) << "the second band starts at the last row";
    EXPECT_EQ(channelOne(19, 0), 0xffff);
    EXPECT_EQ(channelOne(20, 0), 0) << "bands are 39 pixels wide";
}

TEST(KivRedCross, BuffersItCannotDrawIntoStayUntouched) {
    // The first two tiles have an extent of 0 and -10 but are not all zero, so they do not stand
    // for the whole image. The last one does, yet the image is empty and its buffer consists of
    // the guard bytes alone.
    const BufferCase cases[] = {
        {"zero width", 20, 20, 8, 0, false, {0, 10, 20, 10}},
        {"negative height", 20, 20, 8, 0, false, {15, 0, 5, 20}},
        {"unknown depth", 20, 20, 12, 0, false, {0, 0, 20, 20}},
        {"all-zero tile of an empty image", 0, 0, 8, 0, false, {}},
    };
    for (const BufferCase& c : cases) {
        GuardedBuffer buffer(c);
        RenderWithoutEngine(buffer.description);
        EXPECT_TRUE(buffer.Untouched()) << c.what;
    }

    // Rows narrower than the tile would overlap and run past the buffer.
    GuardedBuffer narrow(BufferCase{"narrow", 20, 20, 8, 0, false, {0, 0, 20, 20}});
    // A row of 20 pixels at 4 bytes needs 80 bytes, twice this step.
    narrow.description.rowBytes = 40;
    RenderWithoutEngine(narrow.description);
    EXPECT_TRUE(narrow.Untouched());

    // Depth, row bytes (100 × 4) and tile are all valid, which leaves the pixels as the only
    // reason not to draw. With no memory to compare, the checks are those inside
    // RenderWithoutEngine.
    RenderDrawBuffer noPixels;
    noPixels.bitsPerChannel = 8;
    noPixels.rowBytes = 400;
    noPixels.tileRect = KivVRect{0, 0, 50, 100};
    RenderWithoutEngine(noPixels);
}
