/*
 * Clears the first word of pixels along a row or column: ZeroRow and ZeroColumn check the buffer
 * and the index once, then leave each write to ZeroFirstWord, which checks nothing. The
 * integration functions touch no pixels.
 */
#include "scene/source/KivBumpFromNormalMap.h"

#include <cstring>

namespace {

constexpr int kWordsPerPixel = 4;

bool HasPixels(const RenderDrawBuffer* b) {
    return b != nullptr && b->pixels != nullptr && b->imageWidth > 0 && b->imageHeight > 0;
}

// Pixel words are addressed bytewise: the host gives no alignment promise.
void ZeroFirstWord(RenderDrawBuffer& b, int x, int y) {
    // In an image 100 pixels wide, x = 3 and y = 2 give pixel 203, word 812 and byte offset 3248.
    // The pixel's other three words keep their values.
    const std::size_t word =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(b.imageWidth) + x) * kWordsPerPixel;
    const uint32_t zero = 0;
    std::memcpy(b.pixels + word * sizeof(uint32_t), &zero, sizeof(zero));
}

}  // namespace

void KivIntegrateBumpMapFromNormalMap(RenderDrawBuffer* bump, const RenderDrawBuffer* normals,
                                      const RenderDrawBuffer*, KivUVBumpMapProcessingState* state) {
    if (bump != nullptr && normals != nullptr && state != nullptr) state->result = 0;
}

void low_pass_filter_fft(double*, unsigned int, unsigned int) {}

void solve_poisson_2d_precise(double*, double*, unsigned int, unsigned int, double*) {}

void ZeroRow(int row, RenderDrawBuffer* buffer) {
    if (!HasPixels(buffer) || row < 0 || row >= buffer->imageHeight) return;
    for (int x = 0; x < buffer->imageWidth; ++x)
        ZeroFirstWord(*buffer, x, row);
}

void ZeroColumn(int column, RenderDrawBuffer* buffer) {
    if (!HasPixels(buffer) || column < 0 || column >= buffer->imageWidth) return;
    for (int y = 0; y < buffer->imageHeight; ++y)
        ZeroFirstWord(*buffer, column, y);
}
