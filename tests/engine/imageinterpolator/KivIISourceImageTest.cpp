// A view's pixel block for sizes that no block can hold: refused before anything is
// allocated or recorded.
#include "engine/imageinterpolator/KivIISourceImage.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(KivIISourceImageTest, NegativeOrOverflowingSizesAllocateNothing) {
    const struct {
        int32_t rows, columns, bits;
    } cases[] = {
        {INT32_MAX, INT32_MAX, 32},  // 2^66 bytes: overflows 64 bits
        {-2, -3, 8},                 // a positive product of negative sides
        {65536, 65536, 0},           // no pixel size
    };
    for (const auto& c : cases) {
        KivMasterImageInterpolationResourcePool pool;
        KivIISourceImage view(&pool);
        RenderDrawBuffer buffer{};
        buffer.imageHeight = c.rows;
        buffer.imageWidth = c.columns;
        buffer.bitsPerChannel = c.bits;
        EXPECT_FALSE(view.AllocateForCopyOf(buffer, false)) << c.rows << " x " << c.columns;
        EXPECT_EQ(view.fDrawBuffer.pixels, nullptr);
        EXPECT_EQ(view.fAllocatedBytes, 0u);
        EXPECT_EQ(pool.LiveChunkCount(), 0u);
    }
}

}  // namespace
