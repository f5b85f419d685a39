/*
 * These tests cover the part of a texture record that works in main memory, so they need no GL
 * context. A record asks its key's host for pixels and copies them into a block it owns, which
 * PreservedPixels describes and PixelCacheCapacity measures in bytes. The tests follow that block
 * through growth, reuse and its handover when a record is copied. The last one checks the bilinear
 * resize into the same cache against values worked out by hand.
 */
#include "engine/rendercore/source/textures/TulCachedTexture.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "tests/engine/rendercore/source/textures/FakeTextureHost.h"

namespace {

using kivtest::FakeTextureHost;
using kivtest::KeyOf;

// Describes tightly packed pixels of four bytes without copying them, so the caller's array must
// outlive the buffer. The tile covers the whole image and lists rows before columns.
RenderDrawBuffer EightBitBuffer(int32_t columns, int32_t rows, uint8_t* pixels) {
    RenderDrawBuffer buffer;
    buffer.pixels = pixels;
    buffer.rowBytes = columns * 4;
    buffer.imageWidth = columns;
    buffer.imageHeight = rows;
    buffer.tileRect = KivVRect{0, 0, rows, columns};
    buffer.bitsPerChannel = 8;
    return buffer;
}

TEST(CachedTextureTest, PixelCacheHoldsTheDeliveryAndGrowsOnlyWhenNeeded) {
    FakeTextureHost host;
    host.width = 6;
    host.height = 5;
    TulCachedTexture record;
    record.SetTextureKey(KeyOf(host));
    ASSERT_TRUE(record.DoCacheTexturePixels(TulCachedTexture::kDefaultPixelCacheMaximumSize));
    EXPECT_EQ(record.PixelCacheCapacity(), 6u * 5u * 4u);
    const uint8_t* block = record.PreservedPixels().pixels;
    // Memory row 0 is the bottom row of the image.
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(block[(row * 6 + x) * 4], host.Pixel(x, 4 - row)[0]);

    std::vector<uint8_t> pixels(3 * 2 * 4);
    // This image needs 24 bytes, so the block of 120 stays.
    ASSERT_TRUE(record.ReallocatePixelCacheFor(EightBitBuffer(3, 2, pixels.data()), nullptr));
    EXPECT_EQ(record.PixelCacheCapacity(), 120u);  // big enough already
    TulCachedTexture fresh;
    ASSERT_TRUE(fresh.ReallocatePixelCacheFor(EightBitBuffer(3, 2, pixels.data()), nullptr));
    EXPECT_EQ(fresh.PixelCacheCapacity(), 24u);
    const uint8_t* small = fresh.PreservedPixels().pixels;
    // 2 × 2 needs 16 of the 24 bytes: the block keeps its address and just the description
    // changes.
    ASSERT_TRUE(fresh.ReallocatePixelCacheFor(EightBitBuffer(2, 2, pixels.data()), nullptr));
    EXPECT_EQ(fresh.PixelCacheCapacity(), 24u);
    EXPECT_EQ(fresh.PreservedPixels().pixels, small);
    EXPECT_EQ(fresh.PreservedPixels().imageWidth, 2);
}

TEST(CachedTextureTest, NullKeyCachesTransparentBlack) {
    TulCachedTexture record;
    // Without a key there is no host to ask, and a 2 × 2 image of 16 zero bytes takes the
    // picture's place.
    ASSERT_TRUE(record.DoCacheTexturePixels(TulCachedTexture::kDefaultPixelCacheMaximumSize));
    const RenderDrawBuffer& kept = record.PreservedPixels();
    EXPECT_EQ(kept.bitsPerChannel, 8);
    EXPECT_EQ(kept.imageWidth, 2);
    EXPECT_EQ(kept.imageHeight, 2);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(kept.pixels[i], 0);
}

TEST(CachedTextureTest, SizedReallocationPacksRows) {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    TulCachedTexture record;
    // Rows come first: 72 columns of 4 bytes give 288 a row, and 36 rows give 10368. The size
    // passed in replaces the buffer's own 16 × 16.
    const KivVPoint size{36, 72};
    ASSERT_TRUE(record.ReallocatePixelCacheFor(EightBitBuffer(16, 16, pixels.data()), &size));
    EXPECT_EQ(record.PreservedPixels().rowBytes, 288);
    EXPECT_EQ(record.PixelCacheCapacity(), 10368u);
    EXPECT_EQ(record.PreservedPixels().imageHeight, 36);
}

TEST(CachedTextureTest, CopyingMovesThePixelCacheOnce) {
    FakeTextureHost host;
    TulCachedTexture a, b;
    a.SetTextureKey(KeyOf(host));
    a.SetGLID(12);
    ASSERT_TRUE(a.DoCacheTexturePixels(64));
    ASSERT_TRUE(b.DoCacheTexturePixels(64));  // b's own block is released by the copy
    const uint8_t* block = a.PreservedPixels().pixels;
    // Assignment hands the block over instead of duplicating it, so one record at a time owns and
    // frees it. Key and GL name are copied, and a keeps both but loses its pixels.
    b = a;
    EXPECT_EQ(b.PreservedPixels().pixels, block);
    EXPECT_EQ(b.PixelCacheCapacity(), 8u * 8u * 4u);
    EXPECT_EQ(b.GetGLID(), 12u);
    EXPECT_TRUE(b.MatchesMarvaneKey(a));
    EXPECT_EQ(a.PreservedPixels().pixels, nullptr);
    EXPECT_EQ(a.PixelCacheCapacity(), 0u);

    std::vector<TulCachedTexture> records(1);
    records[0] = b;
    // Growing the vector can move its elements to new storage, and the block must follow its
    // record there.
    records.emplace_back();  // shifting moves the block along
    EXPECT_EQ(records[0].PreservedPixels().pixels, block);
    EXPECT_EQ(b.PixelCacheCapacity(), 0u);

    // The source is const, yet it must be accepted although copying a record takes its pixel cache
    // away.
    const TulGLCachedTexture source;
    TulGLCachedTexture copy(source);
    EXPECT_TRUE(copy.IsEnabled());
}

TEST(CachedTextureTest, DisabledListNamesTexturesByHash) {
    FakeTextureHost host;
    TulCachedTexture record;
    // The fake key's hash is its id, so this record is found in a list as 7.
    record.SetTextureKey(KeyOf(host, 7));
    EXPECT_FALSE(record.IsTextureDisabled({}));
    EXPECT_TRUE(record.IsTextureDisabled({3, 7}));
    EXPECT_FALSE(record.IsTextureDisabled({3}));
    // An empty key hashes to 0, but a record without a key is not disabled by a 0 in the list.
    EXPECT_FALSE(TulCachedTexture().IsTextureDisabled({0}));
    EXPECT_TRUE(record.HasMarvaneKey());
}

TEST(ResizePixelBufferTest, BilinearEnlargementMatchesTheClosedForm) {
    // 2 × 2 to 2 × 2 is the identity.
    uint8_t square[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    TulGLCachedTexture record;
    record.ResizePixelBufferIntoCache(KivVPoint{2, 2}, EightBitBuffer(2, 2, square));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(record.PreservedPixels().pixels[i], square[i]);

    // One row is repeated down every output row.
    uint8_t row[8] = {0, 100, 200, 255, 50, 150, 250, 255};
    // The target is 3 rows by 2 columns. With a single source row there is no second one to blend
    // with.
    record.ResizePixelBufferIntoCache(KivVPoint{3, 2}, EightBitBuffer(2, 1, row));
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(record.PreservedPixels().pixels[r * 8 + i], row[i]);

    // 36 × 18 to 72 × 36: output row 1 sits halfway between source rows 0 and 1, row 35
    // repeats the last source row.
    std::vector<uint8_t> source(36 * 18 * 4);
    // The blue byte alone varies, from 0 in row 0 to 170 in row 17, which still fits a byte.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 36; ++x)
            source[(y * 36 + x) * 4] = static_cast<uint8_t>(y * 10);
    record.ResizePixelBufferIntoCache(kTulEnvironmentSliceSize,
                                      EightBitBuffer(36, 18, source.data()));
    const uint8_t* out = record.PreservedPixels().pixels;
    // Output row r samples source row r / 2. Row 1 falls at 0.5, between 0 and 10, and gives 5;
    // row 34 falls on row 17 exactly; row 35 falls at 17.5 and is held at row 17.
    EXPECT_EQ(out[(1 * 72 + 0) * 4], 5);
    EXPECT_EQ(out[(35 * 72 + 0) * 4], 170);
    EXPECT_EQ(out[(34 * 72 + 10) * 4], 170);
}

}  // namespace
