/*
 * Stands in for a texture host with one generated checkerboard, kept in a global holder. Lookups
 * by name fill the holder when it is empty, so no explicit initialisation is needed first. Pixel
 * requests hand out a description of the held image rather than a copy of its pixels, so the
 * holder must outlast their use.
 */
#include "engine/rendercore/example/texture_adapters/TulExampleTextureHost.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/source/KivAlloc.h"

std::vector<TulExampleHostedTexture> gExampleTexturePixelHolder;

namespace {

constexpr int32_t kNoiseSide = 256;
constexpr int32_t kNoiseChannels = 4;
constexpr int32_t kNoiseRowBytes = kNoiseSide * kNoiseChannels;
constexpr int32_t kNoiseSquare = 32;
constexpr uint8_t kNoiseLight = 200;
constexpr uint8_t kNoiseDark = 10;
constexpr uint8_t kOpaque = 255;

// Squares alternate by the parity of their row and column numbers. Pixel (0, 32) has 0 + 1 = 1,
// odd, so grey 10; pixel (32, 32) has 1 + 1 = 2, even, so grey 200.
void FillCheckerboard(uint8_t* pixels) {
    for (int32_t row = 0; row < kNoiseSide; ++row) {
        uint8_t* pixel = pixels + static_cast<std::ptrdiff_t>(row) * kNoiseRowBytes;
        for (int32_t column = 0; column < kNoiseSide; ++column, pixel += kNoiseChannels) {
            const bool odd = (row / kNoiseSquare + column / kNoiseSquare) % 2 != 0;
            const uint8_t grey = odd ? kNoiseDark : kNoiseLight;
            pixel[0] = grey;
            pixel[1] = grey;
            pixel[2] = grey;
            pixel[3] = kOpaque;
        }
    }
}

std::unique_ptr<RenderDrawBuffer, TulExampleDrawBufferRelease> MakeNoiseTexture() {
    std::unique_ptr<RenderDrawBuffer, TulExampleDrawBufferRelease> buffer(new RenderDrawBuffer{});
    // 256 × 4 bytes per row times 256 rows gives 262144 bytes.
    constexpr uint64_t bytes = uint64_t{kNoiseRowBytes} * kNoiseSide;
    buffer->pixels = static_cast<uint8_t*>(KIV_ALLOC(bytes, true));
    std::memset(buffer->pixels, 0, bytes);
    FillCheckerboard(buffer->pixels);
    buffer->rowBytes = kNoiseRowBytes;
    buffer->imageHeight = kNoiseSide;
    buffer->imageWidth = kNoiseSide;
    buffer->tileRect = KivVRect{0, 0, kNoiseSide, kNoiseSide};
    // The host's blue, green, red, alpha order.
    buffer->channelPositions[0] = 2;
    buffer->channelPositions[1] = 1;
    buffer->channelPositions[2] = 0;
    buffer->channelPositions[3] = 3;
    buffer->bitsPerChannel = 8;
    return buffer;
}

// Returns null for an unknown name. The buffers live on the heap behind unique_ptr, so the result
// survives growth of the vector but not ExampleTextureHostDestroy.
const RenderDrawBuffer* FindTexture(const std::string& name) {
    if (gExampleTexturePixelHolder.empty()) ExampleTextureHostInitialize();
    const auto found =
        std::find_if(gExampleTexturePixelHolder.begin(), gExampleTexturePixelHolder.end(),
                     [&](const TulExampleHostedTexture& t) { return t.first == name; });
    return found != gExampleTexturePixelHolder.end() ? found->second.get() : nullptr;
}

// Accepts an all-zero rectangle or one that spans the size stated in the same buffer. For a 256 ×
// 256 image, a rectangle with bottom 128 is a partial tile and is turned down.
bool AsksForWholeImage(const RenderDrawBuffer& buffer) {
    const KivVRect& r = buffer.tileRect;
    const bool allZero = r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
    const bool whole =
        r.top == 0 && r.left == 0 && r.bottom == buffer.imageHeight && r.right == buffer.imageWidth;
    return allZero || whole;
}

}  // namespace

void TulExampleDrawBufferRelease::operator()(RenderDrawBuffer* buffer) const {
    if (buffer == nullptr) return;
    // The pixels were allocated separately with KIV_ALLOC, so they go back to the matching free
    // function before the descriptor is deleted.
    KivMemoryFree(buffer->pixels);
    delete buffer;
}

void ExampleTextureHostInitialize() {
    gExampleTexturePixelHolder.emplace_back(kTulExampleNoiseTexture, MakeNoiseTexture());
}

void ExampleTextureHostDestroy() {
    // Frees the images, so pixel pointers handed out earlier become invalid. The next lookup
    // builds the texture anew.
    gExampleTexturePixelHolder.clear();
}

int ExampleHostGetTextureSize(const TulExampleTextureKey& key, RenderDrawBuffer* buffer) {
    const RenderDrawBuffer* texture = FindTexture(key.name);
    if (texture != nullptr && buffer != nullptr) {
        buffer->imageHeight = texture->imageHeight;
        buffer->imageWidth = texture->imageWidth;
    }
    return kTulExampleHostFailure;
}

// The caller must already have the texture's exact height and width in the buffer. On failure the
// buffer is left untouched; on success every field is overwritten and its pixel pointer refers to
// memory the holder owns, which the caller must not free.
int ExampleHostGetTexturePixels(const TulExampleTextureKey& key, RenderDrawBuffer* buffer) {
    if (buffer == nullptr || !AsksForWholeImage(*buffer)) return kTulExampleHostFailure;
    const RenderDrawBuffer* texture = FindTexture(key.name);
    if (texture == nullptr || texture->imageHeight != buffer->imageHeight ||
        texture->imageWidth != buffer->imageWidth)
        return kTulExampleHostFailure;
    *buffer = *texture;
    return 0;
}
