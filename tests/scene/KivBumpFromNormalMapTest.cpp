/*
 * Runs the bump map functions on small in-memory buffers: integration has to set the state's
 * result to 0, and the row and column functions have to clear one word per pixel.
 */
#include "scene/source/KivBumpFromNormalMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A 3×2 buffer of four-word pixels, every word 1.
struct Pixels {
    // The buffer points into this vector's storage, so a copied Pixels would still address the
    // words of the original.
    std::vector<uint32_t> words = std::vector<uint32_t>(3 * 2 * 4, 1u);
    RenderDrawBuffer buffer;
    Pixels() {
        buffer.pixels = reinterpret_cast<uint8_t*>(words.data());
        buffer.imageWidth = 3;
        buffer.imageHeight = 2;
        buffer.rowBytes = 3 * 16;
    }
    uint32_t Word(int x, int y, int k) const { return words[(y * 3 + x) * 4 + k]; }
};

}  // namespace

TEST(KivBumpFromNormalMap, IntegrationOnlyReportsSuccess) {
    Pixels bump, normals;
    KivUVBumpMapProcessingState state;
    // The 5 is a marker: it turns to 0 when the call reports success and stays when the bump
    // buffer is null.
    state.result = 5;
    KivIntegrateBumpMapFromNormalMap(&bump.buffer, &normals.buffer, nullptr, &state);
    EXPECT_EQ(state.result, 0);
    EXPECT_EQ(bump.Word(2, 1, 3), 1u);
    state.result = 5;
    KivIntegrateBumpMapFromNormalMap(nullptr, &normals.buffer, nullptr, &state);
    EXPECT_EQ(state.result, 5);
    // With null buffers and zero sizes these two calls only have to return.
    low_pass_filter_fft(nullptr, 0, 0);
    solve_poisson_2d_precise(nullptr, nullptr, 0, 0, nullptr);
}

TEST(KivBumpFromNormalMap, ZeroRowAndColumnClearTheFirstWordOfEachPixel) {
    Pixels p;
    ZeroRow(1, &p.buffer);
    ZeroColumn(0, &p.buffer);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(p.Word(x, y, 0), (y == 1 || x == 0) ? 0u : 1u) << x << "," << y;
            EXPECT_EQ(p.Word(x, y, 1), 1u);
        }
    }
    ZeroRow(2, &p.buffer);  // outside the image: nothing
    ZeroColumn(-1, &p.buffer);
    ZeroRow(0, nullptr);
    EXPECT_EQ(p.Word(2, 0, 0), 1u);
}
