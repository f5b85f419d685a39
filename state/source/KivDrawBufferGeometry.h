#pragma once
// The sizes of a host draw buffer in 64-bit arithmetic, and what the engine can render into
// one. The host's rectangles and row bytes are 32-bit and may hold anything: a width such as
// INT_MAX - INT_MIN, or a row length times the row count, overflows 32 bits, so every size is
// formed here before it is compared.
//
// The engine counts the pixels of an image, and the bytes of a tile's rows, in signed 32-bit
// numbers: an image of more pixels, or a tile whose rows span more bytes, is one it cannot
// render. Rows written by the engine hold at least four bytes a pixel (8-bit BGRA; 16- and
// 32-bit buffers whose rows are too short for wider pixels get the same). A ray-traced tile is
// placed in the document rectangle, which must hold it at least in part.

#include <cstdint>

#include "state/source/RenderDrawBuffer.h"

inline constexpr int64_t kKivLargestRenderablePixels = INT32_MAX;
inline constexpr int64_t kKivLargestTileRowSpan = INT32_MAX;
inline constexpr int64_t kKivSmallestRowBytesPerPixel = 4;

inline int64_t KivTileWidth(const RenderDrawBuffer& b) {
    return int64_t{b.tileRect.right} - b.tileRect.left;
}
inline int64_t KivTileHeight(const RenderDrawBuffer& b) {
    return int64_t{b.tileRect.bottom} - b.tileRect.top;
}
inline int64_t KivImagePixels(const RenderDrawBuffer& b) {
    return int64_t{b.imageWidth} * b.imageHeight;
}

// Whether the tile lies at least partly inside the image (0, 0) to (width, height).
inline bool KivTileMeetsImage(const RenderDrawBuffer& b) {
    return b.tileRect.left < b.imageWidth && b.tileRect.right > 0 &&
           b.tileRect.top < b.imageHeight && b.tileRect.bottom > 0;
}

// Whether rows of |rowBytes| hold the tile's width at four bytes a pixel and the tile's rows,
// from the first to the last, span no more than kKivLargestTileRowSpan bytes.
inline bool KivRowBytesHoldTile(const RenderDrawBuffer& b) {
    const int64_t rowLength = b.rowBytes < 0 ? -int64_t{b.rowBytes} : int64_t{b.rowBytes};
    const int64_t width = KivTileWidth(b);
    const int64_t height = KivTileHeight(b);
    return width > 0 && height > 0 && rowLength >= kKivSmallestRowBytesPerPixel * width &&
           rowLength <= kKivLargestTileRowSpan / height;
}

// The document rectangle's pixels, in 64 bits; 0 for an empty or inverted one, INT64_MAX for
// one whose count does not fit (both sides near 2^32).
inline int64_t KivDocumentPixels(const RenderDrawBuffer& b) {
    const int64_t width = int64_t{b.documentRect.right} - b.documentRect.left;
    const int64_t height = int64_t{b.documentRect.bottom} - b.documentRect.top;
    if (width <= 0 || height <= 0) return 0;
    return width > INT64_MAX / height ? INT64_MAX : width * height;
}

// Whether the document rectangle (the whole rendered view, in tile coordinates) can place the
// tile: it has width and height, it meets the tile, and its size and the tile's offset in it
// are 32-bit numbers.
inline bool KivDocumentRectPlacesTile(const RenderDrawBuffer& b) {
    const KivVRect& d = b.documentRect;
    const KivVRect& t = b.tileRect;
    const int64_t width = int64_t{d.right} - d.left;
    const int64_t height = int64_t{d.bottom} - d.top;
    const int64_t x = int64_t{t.left} - d.left;
    const int64_t y = int64_t{t.top} - d.top;
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX && x >= INT32_MIN &&
           x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX && t.left < d.right &&
           t.right > d.left && t.top < d.bottom && t.bottom > d.top;
}
