// The host's texture callbacks, checked pixel by pixel against the source image: every
// depth and channel count the engine asks for, its channel positions, signed row bytes,
// lent and host-supplied memory, resampled sizes, and requests from many threads at once.

#include "host/HostTextures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "scene/source/KivMarvaneTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

namespace {

using namespace marvane_host;

// Distinct channels everywhere: r = x, g = y, b = x + y, a = 255 - x.
RgbaImage Ramp(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            // The sum wraps at 256: at (199, 99) it is 298 and is stored as 42. Tests take their
            // expected values from the image, so the wrap does no harm.
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    return image;
}

// Only layerID is set, to the id that Add returned; the other fields keep the key's defaults.
KivMarvaneTextureKey KeyFor(int32_t id) {
    KivMarvaneTextureKey key;
    key.layerID = id;
    return key;
}

// Reads one channel on a 0 to 255 scale whatever the depth, so one expected value serves all
// cases. The position counts channels within the pixel, and the buffer must describe a block at
// least one pixel wide.
float ChannelAt(const RenderDrawBuffer& buffer, int x, int y, int position) {
    // The pointer is the block's first byte; a bottom-up block starts with the bottom row.
    const int height = buffer.tileRect.bottom != 0 ? buffer.tileRect.bottom - buffer.tileRect.top
                                                   : buffer.imageHeight;
    // With 16 rows and negative rowBytes, y = 0 is read from memory row 15.
    const int memoryRow = buffer.rowBytes >= 0 ? y : height - 1 - y;
    const uint8_t* pixel = buffer.pixels + std::ptrdiff_t(memoryRow) * std::abs(buffer.rowBytes);
    const int bits = buffer.bitsPerChannel;
    const int width = buffer.tileRect.right != 0 ? buffer.tileRect.right - buffer.tileRect.left
                                                 : buffer.imageWidth;
    // The channel count is derived from the stride, which holds only for rows without padding: 128
    // bytes for 16 float pixels give 128 / (16 * 4) = 2.
    const int channels = static_cast<int>(std::abs(buffer.rowBytes) / (width * (bits / 8)));
    pixel += std::ptrdiff_t(x) * channels * (bits / 8);
    if (bits == 32) {
        float f;
        // Copied byte by byte because the block is a plain byte pointer with no promise of float
        // alignment.
        std::memcpy(&f, pixel + 4 * position, 4);
        return f * 255.0f;
    }
    if (bits == 16) {
        uint16_t w;
        std::memcpy(&w, pixel + 2 * position, 2);
        // 65535 / 257 is exactly 255, so full scale matches the 8-bit value.
        return w / 257.0f;
    }
    return pixel[position];
}

TEST(HostTextures, SizeIsTheImagesAtEightBitsAndUnknownKeysAreRefused) {
    HostTextureStore store;
    const int32_t id = store.Add("ramp", Ramp(200, 100));
    RenderDrawBuffer buffer;
    EXPECT_EQ(HostTextureStore::SizeCallback(KeyFor(id), &buffer, store.Context()), 0);
    EXPECT_EQ(buffer.imageWidth, 200);
    EXPECT_EQ(buffer.imageHeight, 100);
    EXPECT_EQ(buffer.bitsPerChannel, 8);
    EXPECT_EQ(buffer.rowBytes, 800);
    RenderDrawBuffer unknown;
    // The store holds a single texture, so the next id is unknown. A refusal must also leave the
    // record's width at zero.
    EXPECT_NE(HostTextureStore::SizeCallback(KeyFor(id + 1), &unknown, store.Context()), 0);
    EXPECT_EQ(unknown.imageWidth, 0);
    EXPECT_NE(HostTextureStore::PixelsCallback(KeyFor(id + 1), &unknown, store.Context()), 0);
}

TEST(HostTextures, TilesArriveAtEveryDepthChannelCountAndOrder) {
    struct Case {
        int bits;
        int channels;
        // Entry ch says where channel ch sits in the pixel: {2, 1, 0, 3} puts red third and blue
        // first, {3, 0, 1, 2} puts red last.
        std::array<int16_t, 4> positions;
        bool bottomUp;
        bool lent;
    };
    const Case cases[] = {
        {32, 4, {0, 1, 2, 3}, false, false}, {8, 4, {0, 1, 2, 3}, false, false},
        {8, 4, {2, 1, 0, 3}, true, false},   {32, 4, {2, 1, 0, 3}, true, true},
        {16, 4, {3, 0, 1, 2}, false, true},  {32, 2, {0, 1, 0, 0}, false, false},
        {8, 1, {0, 0, 0, 0}, true, false},   {32, 1, {0, 0, 0, 0}, false, true},
    };
    HostTextureStore store;
    const RgbaImage source = Ramp(200, 100);
    const int32_t id = store.Add("ramp", source);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        // The ray tracer's tile request of a 16 × 16 rectangle at (16, 84).
        RenderDrawBuffer buffer;
        buffer.imageWidth = 200;
        buffer.imageHeight = 100;
        // The order is top, left, bottom, right. The tile covers rows 84 to 99, so it ends on the
        // image's last row.
        buffer.tileRect = KivVRect{84, 16, 100, 32};
        buffer.bitsPerChannel = c.bits;
        // From 16 bytes for one 8-bit channel to 256 for four floats. The sign added below only
        // sets the row order.
        const int32_t stride = 16 * c.channels * c.bits / 8;
        buffer.rowBytes = c.bottomUp ? -stride : stride;
        std::memcpy(buffer.channelPositions, c.positions.data(), sizeof buffer.channelPositions);
        std::vector<uint8_t> lent(std::size_t(stride) * 16);
        if (c.lent) {
            // With the flag set, the callback must fill this block and leave the pointer alone;
            // otherwise it supplies the memory itself.
            buffer.pixelsLent = 1;
            buffer.pixels = lent.data();
        }
        ASSERT_EQ(HostTextureStore::PixelsCallback(KeyFor(id), &buffer, store.Context()), 0);
        ASSERT_NE(buffer.pixels, nullptr);
        if (c.lent) {
            EXPECT_EQ(buffer.pixels, lent.data());
        }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t* s = source.At(16 + x, 84 + y);
                // The weights add up to 256, and 128 rounds to nearest. The tile's first pixel
                // (16, 84, 100) gives 18264 >> 8 = 71.
                const uint8_t luminance =
                    static_cast<uint8_t>((s[0] * 54 + s[1] * 183 + s[2] * 19 + 128) >> 8);
                // One channel means luminance, two mean luminance and alpha, and four mean the
                // colour itself. The loop below reads only the first c.channels entries.
                const float expected[4] = {c.channels >= 3 ? float(s[0]) : float(luminance),
                                           c.channels >= 3 ? float(s[1]) : float(s[3]), float(s[2]),
                                           float(s[3])};
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_NEAR(ChannelAt(buffer, x, y, c.positions[ch]), expected[ch], 0.01)
                        << "pixel " << x << ", " << y << " channel " << ch;
            }
    }
}

TEST(HostTextures, ASmallerImageSizeGetsTheTextureResampled) {
    HostTextureStore store;
    const RgbaImage source = Ramp(200, 100);
    const int32_t id = store.Add("ramp", source);
    RenderDrawBuffer buffer;
    buffer.imageWidth = 50;  // a quarter of the columns, half the rows
    buffer.imageHeight = 50;
    buffer.bitsPerChannel = 8;
    buffer.rowBytes = 50 * 4;
    ASSERT_EQ(HostTextureStore::PixelsCallback(KeyFor(id), &buffer, store.Context()), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            // Equality is exact, so the sample must be column 4x and row 2y; averaging four
            // columns would give 4x + 1.5.
            ASSERT_EQ(ChannelAt(buffer, x, y, 0), float(x * 4)) << x << ", " << y;
            ASSERT_EQ(ChannelAt(buffer, x, y, 1), float(y * 2)) << x << ", " << y;
        }
}

TEST(HostTextures, AnEmptyRectangleOrShortRowsAreRefused) {
    HostTextureStore store;
    const int32_t id = store.Add("ramp", Ramp(20, 10));
    RenderDrawBuffer empty;
    // Top equals bottom, so there are no rows. The stride fits the four columns, which leaves the
    // empty rectangle as the reason to refuse.
    empty.tileRect = KivVRect{5, 5, 5, 9};
    empty.bitsPerChannel = 8;
    empty.rowBytes = 16;
    EXPECT_NE(HostTextureStore::PixelsCallback(KeyFor(id), &empty, store.Context()), 0);
    RenderDrawBuffer narrow;
    narrow.tileRect = KivVRect{0, 0, 4, 8};
    narrow.bitsPerChannel = 32;
    narrow.rowBytes = 8;  // not even one float channel for eight pixels
    EXPECT_NE(HostTextureStore::PixelsCallback(KeyFor(id), &narrow, store.Context()), 0);
}

TEST(HostTexturesThreaded, WorkerThreadsEachGetTheirOwnTiles) {
    HostTextureStore store;
    const RgbaImage source = Ramp(256, 256);
    const int32_t id = store.Add("ramp", source);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&, t] {
            // A fixed seed per thread makes the requests repeatable, while the threads still ask
            // for different tiles.
            std::mt19937 random(1234 + t);
            std::uniform_int_distribution<int> corner(0, 15);
            for (int request = 0; request < 200; ++request) {
                // Corners are multiples of 16 up to 240, so a tile ends at 256 at the latest and
                // stays inside the image.
                const int left = corner(random) * 16, top = corner(random) * 16;
                RenderDrawBuffer buffer;
                buffer.imageWidth = buffer.imageHeight = 256;
                buffer.tileRect = KivVRect{top, left, top + 16, left + 16};
                buffer.bitsPerChannel = (request % 2) != 0 ? 8 : 32;
                buffer.rowBytes = 16 * 4 * buffer.bitsPerChannel / 8;
                const int16_t rgba[4] = {0, 1, 2, 3};
                std::memcpy(buffer.channelPositions, rgba, sizeof rgba);
                if (HostTextureStore::PixelsCallback(KeyFor(id), &buffer, store.Context()) != 0) {
                    ++wrong;
                    // A refused request counts as one error, and its buffer is not read.
                    continue;
                }
                // The tile is compared while other threads go on requesting, so their calls must
                // not overwrite it. Red is x and green is y, so two channels are enough to
                // identify each pixel.
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        for (int ch = 0; ch < 2; ++ch)
                            wrong += std::abs(ChannelAt(buffer, x, y, ch) -
                                              source.At(left + x, top + y)[ch]) > 0.01f;
            }
        });
    // All workers must finish before the counters are read and before the store they use goes out
    // of scope.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each of the 1600 calls must be counted, so an increment lost between threads would show
    // here.
    EXPECT_EQ(store.PixelRequests(), 8 * 200);
}

}  // namespace
