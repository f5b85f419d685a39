#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/quor/src/textures/QuorTextureTile2D.h"

namespace {

using Quor::float4;

// Tiles are large (up to 1 MiB of texels): the heap, never the stack.
template <class Tile>
std::unique_ptr<Tile> NewTile() {
    return std::make_unique<Tile>();
}

TEST(QuorTextureTile2D, ZOrderInterleavesColumnBitsEvenAndRowBitsOdd) {
    EXPECT_EQ(Quor::ZOrderIndex(3, 5), 39u);
    EXPECT_EQ(Quor::ZOrderIndex(1, 0), 1u);
    EXPECT_EQ(Quor::ZOrderIndex(0, 1), 2u);
    EXPECT_EQ(Quor::ZOrderIndex(255, 0), 0x5555u);
    EXPECT_EQ(Quor::ZOrderIndex(0, 255), 0xaaaau);
}

// Bytes are scaled by 1/255 on reading and stored truncated after clamping to [0, 255].
TEST(QuorTextureTile2D, ByteTilesBlendScaledAndStoreTruncated) {
    auto tile = NewTile<Quor::TextureTile2D1ub>();
    tile->set(1, 1, float4(0.0f, 0, 0, 0));
    tile->set(2, 1, float4(1.0f, 0, 0, 0));
    const float4 half = tile->bilinear(float4(1.0f, 0.5f, 0, 0));  // between stored 1 and 2
    EXPECT_NEAR(half[0], 0.5f, 1e-6f);
    EXPECT_EQ(half[3], 1.0f);
    const struct {
        float value;
        float stored;
    } cases[] = {{half[0], 127.0f}, {1.2f, 255.0f}, {-0.3f, 0.0f}, {0.999f, 254.0f}};
    for (const auto& c : cases) {
        tile->set(5, 5, float4(c.value, 0, 0, 0));
        EXPECT_FLOAT_EQ(tile->nearest(float4(4.5f, 4.5f, 0, 0))[0] * 255.0f, c.stored) << c.value;
    }
    auto rgba = NewTile<Quor::TextureTile2D4ub>();
    rgba->set(1, 1, float4(0.2f, 0.4f, 1.5f, -1.0f));
    const float4 read = rgba->nearest(float4(0.0f, 0.0f, 0, 0));
    EXPECT_FLOAT_EQ(read[0] * 255.0f, 51.0f);
    EXPECT_FLOAT_EQ(read[1] * 255.0f, 102.0f);
    EXPECT_EQ(read[2], 1.0f);
    EXPECT_EQ(read[3], 0.0f);
}

// Copy-in honours both strides, negative ones included, and keeps only the tile's channels.
TEST(QuorTextureTile2D, CopyInReadsThroughStridesAndKeepsTheFirstChannels) {
    const unsigned char pairs[2][3][2] = {{{10, 200}, {20, 201}, {30, 202}},
                                          {{40, 203}, {50, 204}, {60, 205}}};
    auto tile = NewTile<Quor::TextureTile2D1ub>();
    const Quor::ITexture2D::Rect rect{0, 0, 3, 2, 0, 0};
    // Rows handed over bottom-up: the first delivered row is the memory's last.
    tile->copyIn(4, 7, rect, 2, -6, const_cast<unsigned char*>(&pairs[1][0][0]));
    EXPECT_EQ(tile->nearest(float4(3.5f, 6.5f, 0, 0)),
              float4(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f));
    EXPECT_NEAR(tile->nearest(float4(5.5f, 7.5f, 0, 0))[0], 30 / 255.0f, 1e-7f);

    const float quads[2][4] = {{1.0f, 2.0f, 3.0f, 4.0f}, {5.0f, 6.0f, 7.0f, 8.0f}};
    auto floats = NewTile<Quor::TextureTile2D4f>();
    const Quor::ITexture2D::Rect row{0, 0, 2, 1, 0, 0};
    floats->copyIn(254, 254, row, 16, 32, const_cast<float*>(&quads[0][0]));
    EXPECT_EQ(floats->nearest(float4(253.9f, 253.5f, 0, 0)), float4(1, 2, 3, 4));
    EXPECT_EQ(floats->convert(quads[1]), float4(5, 6, 7, 8));
    // Bilinear at the far edge of the area blends the last interior column with the border.
    EXPECT_NEAR(floats->bilinear(float4(254.0f, 253.5f, 0, 0))[0], 3.0f, 1e-6f);
}

}  // namespace
