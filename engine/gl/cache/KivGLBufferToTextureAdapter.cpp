/*
 * Turns a host pixel buffer into an owned GL texture and keeps the process-wide memory count in
 * step with it. An upload first releases the texture held so far, then checks the buffer, loads it
 * and books its bytes; any failure ends with no texture and no booking. An image in another
 * channel order has to pass through KivArrangeImageAsBlueGreenRedAlpha before it is uploaded.
 */
#include "engine/gl/cache/KivGLBufferToTextureAdapter.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLTextureHelpers.h"
#include "opengl_core/KivGLTextureInitializers.h"

int64_t gGPUMemoryFootprint = 0;

namespace {

constexpr int32_t kBytesPerTexel = 4;

// The tile lies inside the image and its rows hold at least four 8-bit channels: nothing
// outside what the host described is read.
bool ReadableImage(const RenderDrawBuffer& buffer, int32_t width) {
    if (buffer.pixels == nullptr || buffer.bitsPerChannel != 8) return false;
    const KivVRect& tile = buffer.tileRect;
    if (tile.left < 0 || tile.top < 0 || tile.right > buffer.imageWidth ||
        tile.bottom > buffer.imageHeight)
        return false;
    // The row length may be negative, so its magnitude counts. A tile 100 texels wide needs rows
    // of at least 400 bytes.
    return std::llabs(int64_t{buffer.rowBytes}) >= int64_t{width} * kBytesPerTexel;
}

}  // namespace

KivGLBufferToTextureAdapter::~KivGLBufferToTextureAdapter() {
    DeallocateGLTexture();
}

// Gives back exactly the bytes booked at upload and then clears both fields, so a second call, or
// the destructor after it, does nothing.
unsigned KivGLBufferToTextureAdapter::DeallocateGLTexture() {
    if (fGLTextureID == kInvalidGLName) return 0;
    const unsigned deleted = fGLTextureID;
    int32_t name = static_cast<int32_t>(fGLTextureID);
    DeleteTexture(name);
    gGPUMemoryFootprint -= static_cast<int64_t>(fBookedBytes);
    fGLTextureID = kInvalidGLName;
    fBookedBytes = 0;
    return deleted;
}

bool KivGLBufferToTextureAdapter::CacheTextureFromDrawBuffer(RenderDrawBuffer& buffer) {
    unsigned reused = kInvalidGLName;
    if (fGLTextureID != kInvalidGLName) reused = DeallocateGLTexture();
    const int32_t width = buffer.tileRect.right - buffer.tileRect.left;
    const int32_t height = buffer.tileRect.bottom - buffer.tileRect.top;
    if (width <= 0 || height <= 0) return false;
    fWidth = width;
    fHeight = height;
    if (!ReadableImage(buffer, width)) return false;
    // Widened before multiplying so that large tiles do not overflow 32 bits; 64 by 32 texels book
    // 8192 bytes.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * height * kBytesPerTexel;
    int error = 0;
    const unsigned name = KivLoadOpenGLTexture(error, buffer, false, false, true, nullptr, reused,
                                               GL_REPEAT, GL_REPEAT);
    // Booked even when the loader also reports an error, because the DeallocateGLTexture call
    // below subtracts the same amount again.
    if (name != kInvalidGLName) {
        fGLTextureID = name;
        fBookedBytes = bytes;
        gGPUMemoryFootprint += static_cast<int64_t>(bytes);
    }
    if (error == 0 && name != kInvalidGLName) return true;
    DeallocateGLTexture();
    return false;
}

void KivArrangeImageAsBlueGreenRedAlpha(RenderDrawBuffer& image) {
    constexpr std::array<int16_t, 4> kUploadOrder = {2, 1, 0, 3};  // red, green, blue, alpha
    std::array<int16_t, 4> positions;
    std::copy(std::begin(image.channelPositions), std::end(image.channelPositions),
              positions.begin());
    if (positions == kUploadOrder || image.bitsPerChannel != 8 || image.pixels == nullptr) return;
    std::array<int16_t, 4> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    // Sorting exposes duplicates and out-of-range positions: {0, 0, 1, 2} is refused. Past this
    // check each position is a valid index into a four-byte texel.
    if (sorted != std::array<int16_t, 4>{0, 1, 2, 3}) return;
    const int32_t width = image.tileRect.right - image.tileRect.left;
    const int32_t height = image.tileRect.bottom - image.tileRect.top;
    const int64_t stride = std::llabs(int64_t{image.rowBytes});
    if (width <= 0 || height <= 0 || stride < int64_t{width} * kBytesPerTexel) return;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* texel = image.pixels + row * stride;
        for (int32_t column = 0; column < width; ++column, texel += kBytesPerTexel) {
            // Source and target are the same four bytes, so the texel is assembled aside first.
            // With positions {0, 1, 2, 3}, the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
            std::array<uint8_t, 4> arranged;
            for (int channel = 0; channel < 4; ++channel)
                arranged[kUploadOrder[channel]] = texel[positions[channel]];
            std::copy(arranged.begin(), arranged.end(), texel);
        }
    }
    // Without this record a second call would swap red and blue back; with it, that call returns
    // at the first check.
    std::copy(kUploadOrder.begin(), kUploadOrder.end(), image.channelPositions);
}
