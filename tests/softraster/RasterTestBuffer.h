/*
 * Lays out the four-channel pixels of one tile of an image and gives access to them by image row
 * and column. The constructor sizes the storage and points the draw buffer at it; Word and SetWord
 * then serve 8-bit buffers and Float4 serves 32-bit ones, subtracting the tile's origin without a
 * bounds check.
 */
#pragma once
// A host pixel buffer that owns its bytes, for the software rasterizer's tests. The tile's
// bytes are followed by a guard band so that a write past the tile is seen.

#include <cstdint>
#include <cstring>
#include <vector>

#include "state/source/RenderDrawBuffer.h"

struct RasterTestBuffer {
    static constexpr std::size_t kGuardBytes = 256;
    static constexpr uint8_t kGuard = 0xA5;

    RenderDrawBuffer buffer;
    // buffer.pixels points into this vector, so it must not be resized, and a copied object would
    // still point at the source's bytes.
    std::vector<uint8_t> bytes;

    RasterTestBuffer(int columns, int rows, int bits, KivVRect tile = {}) {
        // A zero bottom and right mean the whole image.
        if (tile.bottom == 0 && tile.right == 0) tile = KivVRect{0, 0, rows, columns};
        buffer.imageWidth = columns;
        buffer.imageHeight = rows;
        buffer.tileRect = tile;
        buffer.bitsPerChannel = bits;
        // Four channels of bits / 8 bytes make bits / 2 bytes a pixel: 4 at 8 bits, 16 at 32 bits.
        const std::size_t size = std::size_t(tile.right - tile.left) *
                                 std::size_t(tile.bottom - tile.top) * std::size_t(bits / 2);
        // The tile starts with the guard pattern too, so an unwritten pixel reads A5A5A5A5, not
        // zero.
        bytes.assign(size + kGuardBytes, kGuard);
        buffer.pixels = bytes.data();
        buffer.rowBytes = (tile.right - tile.left) * bits / 2;
    }
    int Width() const { return buffer.tileRect.right - buffer.tileRect.left; }
    int Height() const { return buffer.tileRect.bottom - buffer.tileRect.top; }
    // Image row and column.
    uint32_t Word(int row, int column) const {
        uint32_t w;
        std::memcpy(&w,
                    bytes.data() + std::size_t(row - buffer.tileRect.top) * buffer.rowBytes +
                        std::size_t(column - buffer.tileRect.left) * 4,
                    4);
        return w;
    }
    void SetWord(int row, int column, uint32_t w) {
        std::memcpy(bytes.data() + std::size_t(row - buffer.tileRect.top) * buffer.rowBytes +
                        std::size_t(column - buffer.tileRect.left) * 4,
                    &w, 4);
    }
    const float* Float4(int row, int column) const {
        return reinterpret_cast<const float*>(
            bytes.data() + std::size_t(row - buffer.tileRect.top) * buffer.rowBytes +
            std::size_t(column - buffer.tileRect.left) * 16);
    }
    float* Float4(int row, int column) {
        return reinterpret_cast<float*>(bytes.data() +
                                        std::size_t(row - buffer.tileRect.top) * buffer.rowBytes +
                                        std::size_t(column - buffer.tileRect.left) * 16);
    }
    bool GuardIntact() const {
        for (std::size_t i = bytes.size() - kGuardBytes; i < bytes.size(); ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
};

// Shift 24 gives alpha, 16 red, 8 green and 0 blue: Channel(0x80FF0000, 16) is 255.
inline int Channel(uint32_t word, int shift) {
    return int((word >> shift) & 0xFFu);
}
