/*
 * Measures the part of an image that a buffer description covers, and copies a buffer into memory
 * that the destination keeps between calls. The copy takes the description first, then sizes the
 * pixels from the source's row bytes and tile height.
 */
#include "base/source/RenderDrawBufferOps.h"

#include <cstring>

#include "base/source/KivAlloc.h"

bool KivDrawBufferTileIsWholeImage(const RenderDrawBuffer& buffer) {
    const KivVRect& tile = buffer.tileRect;
    return tile.top == 0 && tile.left == 0 && tile.bottom == 0 && tile.right == 0;
}

int64_t KivDrawBufferTileWidth(const RenderDrawBuffer& buffer) {
    if (KivDrawBufferTileIsWholeImage(buffer)) return buffer.imageWidth;
    return int64_t{buffer.tileRect.right} - buffer.tileRect.left;
}

int64_t KivDrawBufferTileHeight(const RenderDrawBuffer& buffer) {
    if (KivDrawBufferTileIsWholeImage(buffer)) return buffer.imageHeight;
    return int64_t{buffer.tileRect.bottom} - buffer.tileRect.top;
}

bool DeepDuplicateRenderDrawBuffer(RenderDrawBuffer& destination, uint64_t& capacity,
                                   const RenderDrawBuffer& source) {
    // Saved because the assignment below overwrites the pointer with the source's, which would
    // lose this memory.
    uint8_t* const ownPixels = destination.pixels;
    destination = source;
    destination.pixels = ownPixels;

    const int64_t byteCount = int64_t{source.rowBytes} * KivDrawBufferTileHeight(source);
    if (byteCount <= 0 || source.pixels == nullptr) return false;
    if ((ownPixels == nullptr) != (capacity == 0)) return false;

    const auto needed = static_cast<uint64_t>(byteCount);
    // Memory grows but never shrinks: with a capacity of 4096, a need of 1000 bytes reuses the
    // block and leaves capacity at 4096.
    if (capacity < needed) {
        KivMemoryFree(destination.pixels);
        destination.pixels = static_cast<uint8_t*>(KIV_ALLOC(needed, false));
        if (destination.pixels == nullptr) {
            capacity = 0;
            return false;
        }
        capacity = needed;
    }
    std::memcpy(destination.pixels, source.pixels, static_cast<size_t>(needed));
    return true;
}
