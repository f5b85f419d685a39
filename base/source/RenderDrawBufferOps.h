#pragma once
// Operations on a host pixel buffer description (state/source/RenderDrawBuffer.h): the
// size of the part it holds, and the duplication of a buffer into engine-owned memory
// that is reused from call to call.

#include <cstdint>

#include "state/source/RenderDrawBuffer.h"

// True when the tile rectangle is all zero, which means the whole image.
bool KivDrawBufferTileIsWholeImage(const RenderDrawBuffer& buffer);
// right - left and bottom - top of the tile rectangle, or the image width and height for
// an all-zero rectangle. Computed in 64 bits; may be zero or negative.
int64_t KivDrawBufferTileWidth(const RenderDrawBuffer& buffer);
int64_t KivDrawBufferTileHeight(const RenderDrawBuffer& buffer);

// Copies the source's 872-byte description into destination, keeping destination's pixel
// pointer, and then source's rowBytes × tile height bytes of pixels into destination's
// memory. capacity is the size of destination's memory: when it is too small, the memory
// is released and allocated again through the engine allocator (without throwing), and
// capacity becomes the new size.
//
// False, with the description copied but no pixels, when the byte count is 0 or negative
// (no rows, or a bottom-up buffer), when source has no pixels, or when destination's
// pixel pointer and capacity disagree (one null or zero, the other not). False with a null
// pixel pointer and capacity 0 when the new allocation fails: the old memory is gone.
// The two buffers must not share pixel memory.
bool DeepDuplicateRenderDrawBuffer(RenderDrawBuffer& destination, uint64_t& capacity,
                                   const RenderDrawBuffer& source);
