// Duplicating a host draw buffer into engine memory that is reused from call to call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/source/KivAlloc.h"
#include "base/source/RenderDrawBufferOps.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// A top-down source of rows × rowBytes bytes, each byte its index modulo 251.
struct Source {
    // buffer.pixels points into bytes, so a copied Source would still refer to the memory of the
    // one it was copied from.
    Source(int32_t rows, int32_t rowBytes) : bytes(static_cast<size_t>(rows * rowBytes)) {
        // The pattern does not repeat with the 400-byte rows used below: row 0 starts with 0 and
        // row 1 with 400 % 251 = 149, so a misplaced row shows up in the comparison.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i % 251);
        buffer.pixels = bytes.data();
        buffer.rowBytes = rowBytes;
        buffer.imageHeight = rows;
        buffer.imageWidth = rowBytes / 4;
        buffer.bitsPerChannel = 8;
        buffer.hostData90[100] = 0x42;
    }
    std::vector<uint8_t> bytes;
    RenderDrawBuffer buffer;
};

}  // namespace

TEST(RenderDrawBufferOps, TileSizeIsTheRectangleOrTheWholeImage) {
    RenderDrawBuffer buffer;
    buffer.imageWidth = 640;
    buffer.imageHeight = 480;
    // A tile rectangle left at its default stands for the whole image.
    EXPECT_TRUE(KivDrawBufferTileIsWholeImage(buffer));
    EXPECT_EQ(KivDrawBufferTileWidth(buffer), 640);
    EXPECT_EQ(KivDrawBufferTileHeight(buffer), 480);
    // The order is top, left, bottom, right, giving a width of 96 - 32 = 64 and a height of 48 -
    // 16 = 32.
    buffer.tileRect = KivVRect{16, 32, 48, 96};
    EXPECT_EQ(KivDrawBufferTileWidth(buffer), 64);
    EXPECT_EQ(KivDrawBufferTileHeight(buffer), 32);
    // The width is 2^31 - 1 + 2^31 = 2^32 - 1, which does not fit 32 signed bits; the subtraction
    // has to be done in 64.
    buffer.tileRect = KivVRect{0, INT32_MIN, 0, INT32_MAX};
    EXPECT_EQ(KivDrawBufferTileWidth(buffer), int64_t{UINT32_MAX}) << "no overflow";
}

TEST(RenderDrawBufferOps, DuplicateAllocatesOnceAndReusesTheBlock) {
    const Source ten(10, 400);
    RenderDrawBuffer copy;
    // Null pixels with capacity 0 is the starting state. Pointer and capacity belong together and
    // are passed back unchanged from call to call.
    uint64_t capacity = 0;
    ASSERT_TRUE(DeepDuplicateRenderDrawBuffer(copy, capacity, ten.buffer));
    EXPECT_EQ(capacity, 4000u);
    EXPECT_NE(copy.pixels, ten.buffer.pixels);
    EXPECT_EQ(std::memcmp(copy.pixels, ten.bytes.data(), 4000), 0);
    EXPECT_EQ(copy.hostData90[100], 0x42) << "the whole description travels";
    EXPECT_EQ(copy.rowBytes, 400);

    // The description is copied again on this call, but the destination must keep its own pixel
    // pointer and not take over the source's.
    uint8_t* const block = copy.pixels;
    ASSERT_TRUE(DeepDuplicateRenderDrawBuffer(copy, capacity, ten.buffer));
    EXPECT_EQ(copy.pixels, block) << "the block is reused";

    const Source twenty(20, 400);
    ASSERT_TRUE(DeepDuplicateRenderDrawBuffer(copy, capacity, twenty.buffer));
    EXPECT_EQ(capacity, 8000u);
    EXPECT_EQ(std::memcmp(copy.pixels, twenty.bytes.data(), 8000), 0);

    // Only the tile's rows are copied: a tile of 5 rows of a 20-row image.
    Source tile(5, 400);
    // The source owns just 5 * 400 = 2000 bytes while the image claims 20 rows, so a copy sized by
    // the image height would read past the end.
    tile.buffer.imageHeight = 20;
    tile.buffer.tileRect = KivVRect{0, 0, 5, 100};
    ASSERT_TRUE(DeepDuplicateRenderDrawBuffer(copy, capacity, tile.buffer));
    EXPECT_EQ(std::memcmp(copy.pixels, tile.bytes.data(), 2000), 0);
    // The block belongs to the caller, who releases it through the engine's allocator.
    KivMemoryFree(copy.pixels);
}

TEST(RenderDrawBufferOps, DuplicateRefusesWhatItCannotCopy) {
    // This is stack memory, so a refused call must neither free nor resize it.
    uint8_t own[16] = {};
    struct Case {
        const char* what;
        int32_t rows;
        int32_t rowBytes;
        bool sourcePixels;
        bool destinationPixels;
        uint64_t capacity;
    };
    // The last two cases break the rule that pixels and capacity are either both set or both
    // empty.
    const Case cases[] = {
        {"no rows", 0, 400, true, true, sizeof own},
        {"bottom-up rows", 10, -400, true, true, sizeof own},
        {"no source pixels", 10, 400, false, true, sizeof own},
        {"pixels without capacity", 1, 4, true, true, 0},
        {"capacity without pixels", 1, 4, true, false, 16},
    };
    for (const Case& c : cases) {
        // max and abs give the source valid storage even for 0 rows or -400 row bytes; the case's
        // real numbers are put into the description afterwards.
        Source source(std::max(c.rows, 1), std::abs(c.rowBytes));
        source.buffer.imageHeight = c.rows;
        source.buffer.rowBytes = c.rowBytes;
        if (!c.sourcePixels) source.buffer.pixels = nullptr;
        RenderDrawBuffer copy;
        copy.pixels = c.destinationPixels ? own : nullptr;
        uint64_t capacity = c.capacity;
        EXPECT_FALSE(DeepDuplicateRenderDrawBuffer(copy, capacity, source.buffer)) << c.what;
        EXPECT_EQ(copy.pixels, c.destinationPixels ? own : nullptr) << c.what;
        EXPECT_EQ(capacity, c.capacity) << c.what;
        EXPECT_EQ(copy.rowBytes, c.rowBytes) << "the description is still copied: " << c.what;
    }
}

// Growing from 2 * 400 = 800 to 4000 bytes needs a new allocation. If that fails, the pair goes
// back to null and 0, the state a first call starts from, whereas the refusals above leave both
// values alone.
TEST(RenderDrawBufferOps, FailedReallocationLeavesNoPixelsAndNoCapacity) {
    const Source small(2, 400);
    const Source large(10, 400);
    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        RenderDrawBuffer copy;
        uint64_t capacity = 0;
        bool first = false;
        // The first copy has to succeed, so that the second one has an existing block to replace.
        hooks.Reliably(
            [&] { first = DeepDuplicateRenderDrawBuffer(copy, capacity, small.buffer); });
        ASSERT_TRUE(first);
        const bool grown = DeepDuplicateRenderDrawBuffer(copy, capacity, large.buffer);
        EXPECT_EQ(grown, !hooks.FailureHappened());
        if (grown) {
            EXPECT_EQ(capacity, 4000u);
        } else {
            EXPECT_EQ(copy.pixels, nullptr);
            EXPECT_EQ(capacity, 0u);
        }
        KivMemoryFree(copy.pixels);
    });
}
