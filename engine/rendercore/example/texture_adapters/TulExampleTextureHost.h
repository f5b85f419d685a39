#pragma once
// The example texture host: a stand-in for the host application's texture callbacks that
// serves generated textures by name, so that the examples draw textured without a host.
// It holds one texture, "Noise1": 256 × 256 pixels, 8 bits per channel, four channels
// (blue, green, red, alpha), rows of 1,024 bytes stored top row first; a checkerboard of
// 32 × 32 squares, (200, 200, 200, 255) where row / 32 + column / 32 is even and
// (10, 10, 10, 255) where it is odd, so that pixel (0, 0) is light.
//
// Pixel requests are answered as a host answers them: the caller's buffer is pointed at
// the host's own pixel block, which stays the host's and lives until
// ExampleTextureHostDestroy. The pixel blocks come from the engine allocator. The list is
// process-wide and unlocked: the GL thread only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/rendercore/example/texture_adapters/TulExampleTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

inline constexpr const char* kTulExampleNoiseTexture = "Noise1";
// The result of a request the host cannot answer.
inline constexpr int kTulExampleHostFailure = -1;

// Frees a held draw buffer's pixel block (engine allocator) and then the record.
struct TulExampleDrawBufferRelease {
    void operator()(RenderDrawBuffer* buffer) const;
};
using TulExampleHostedTexture =
    std::pair<std::string, std::unique_ptr<RenderDrawBuffer, TulExampleDrawBufferRelease>>;

// The host's textures; the first entry of a name answers for it.
extern std::vector<TulExampleHostedTexture> gExampleTexturePixelHolder;

// Appends another "Noise1". Throws kiv_exception(kKivErrOutOfMemory) when the engine
// allocator has no block for it.
void ExampleTextureHostInitialize();
// Frees every texture and empties the list.
void ExampleTextureHostDestroy();

// Creates the textures first when there are none. The rows and columns of the named
// texture go into buffer; always kTulExampleHostFailure, found or not (nobody reads it).
int ExampleHostGetTextureSize(const TulExampleTextureKey& key, RenderDrawBuffer* buffer);
// Creates the textures first when there are none. 0, with buffer describing the host's
// texture (pixel pointer, row bytes, depth, channel positions, rectangle), when buffer
// asks for the whole image (an all-zero rectangle or one of exactly its size) of a
// texture of that name and of exactly buffer's rows and columns; otherwise
// kTulExampleHostFailure, buffer unchanged.
int ExampleHostGetTexturePixels(const TulExampleTextureKey& key, RenderDrawBuffer* buffer);
