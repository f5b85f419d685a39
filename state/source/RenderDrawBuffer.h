#pragma once
// The host's description of a pixel buffer, 872 bytes, passed by pointer and read and
// written in place. A pixel holds its channels interleaved (channels × bitsPerChannel / 8
// bytes); the engine's own buffers use four channels. Row y (0 = first row in memory)
// starts at pixels + y × rowBytes; rowBytes is negative for a buffer stored bottom-up.
// The tile is the part of the image that this buffer holds: its width is right - left and
// its height bottom - top. In texture requests, buffer copies and the red cross an all-zero
// tile rectangle means the whole image; a frame refuses it (code 4), as it refuses any tile
// without width or height, wholly outside the image or too large to render
// (state/source/KivDrawBufferGeometry.h). The engine copies a draw buffer as a whole and
// never interprets the host's trailing bytes.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"

struct RenderDrawBuffer {
    uint8_t* pixels = nullptr;  // first byte of the tile's row 0; null: no pixels yet
    int32_t rowBytes = 0;       // signed stride
    int32_t imageHeight = 0;    // rows of the whole image
    int32_t imageWidth = 0;     // columns of the whole image
    KivVRect tileRect;          // top, left, bottom, right inside the image
    // For each of up to four channels, its index inside a pixel: {2, 1, 0, 3} for the
    // host's blue, green, red, alpha order, {0, 1, 2, 3} for RGBA.
    int16_t channelPositions[4] = {};
    uint8_t hostData44[24] = {};
    int32_t bitsPerChannel = 0;  // 8, 16 or 32 (32-bit float)
    // The whole rendered view, in the coordinates of the tile rectangle: the rectangle that
    // all tiles of the render cover, which the multi-view layout divides into views.
    KivVRect documentRect;
    uint8_t specialDelivery = 0;  // set by texture requests for bump, opacity and normal maps
    uint8_t pixelsLent = 0;       // 1: the caller supplied the pixel memory before the request
    uint8_t hostData90[782] = {};
};
static_assert(std::is_trivially_copyable_v<RenderDrawBuffer>);  // copied as bytes
static_assert(sizeof(RenderDrawBuffer) == 872);
static_assert(offsetof(RenderDrawBuffer, pixels) == 0x0);
static_assert(offsetof(RenderDrawBuffer, rowBytes) == 0x8);
static_assert(offsetof(RenderDrawBuffer, imageHeight) == 0xc);
static_assert(offsetof(RenderDrawBuffer, imageWidth) == 0x10);
static_assert(offsetof(RenderDrawBuffer, tileRect) == 0x14);
static_assert(offsetof(RenderDrawBuffer, channelPositions) == 0x24);
static_assert(offsetof(RenderDrawBuffer, hostData44) == 0x2c);
static_assert(offsetof(RenderDrawBuffer, bitsPerChannel) == 0x44);
static_assert(offsetof(RenderDrawBuffer, documentRect) == 0x48);
static_assert(offsetof(RenderDrawBuffer, specialDelivery) == 0x58);
static_assert(offsetof(RenderDrawBuffer, pixelsLent) == 0x59);
static_assert(offsetof(RenderDrawBuffer, hostData90) == 0x5a);
