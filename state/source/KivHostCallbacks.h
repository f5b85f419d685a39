#pragma once
// The host's callbacks that the render record and render state carry. The memory hooks
// are the allocator's (base/source/KivAlloc.h). Results the engine does not read are 16-bit
// like the resource provider's.

#include <cstdint>

class KivMarvaneTextureKey;
struct RenderDrawBuffer;

// Ray-traced progress: false asks to cancel.
using KivProgressCallback = uint8_t (*)(int32_t done, int32_t total);

// Texture size (fills the buffer's size, row bytes and depth) and texture pixels (fills the
// pixels of the buffer's tile, honouring its row bytes, channel positions and depth).
using KivTextureRequestCallback = int16_t (*)(const KivMarvaneTextureKey& key,
                                              RenderDrawBuffer* buffer, void* context);

// Writes the buffer as a PNG file at the UTF-16 path.
using KivPNGWriterCallback = int16_t (*)(RenderDrawBuffer* buffer, const char16_t* path);

// Delivers the named resource (GLSL or XML text, or a PNG decoded into a zero-filled
// RenderDrawBuffer) into caller-owned memory of the given capacity; 0 means success.
using KivResourceProviderCallback = int16_t (*)(const char* name, char* buffer, int32_t size);
