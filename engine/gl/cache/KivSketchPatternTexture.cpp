/*
 * Chooses the texture for pencil strokes in a fixed order: the ground plane's own pattern, the
 * already loaded pattern, then a fresh load from the host or the generated grey blocks. Host and
 * fallback images share one buffer record and one upload path, and a guard on that record frees
 * whichever pixels it holds at the end. The result is a weak reference, so the caller's shared
 * pointers decide how long the texture lives.
 */
#include "engine/gl/cache/KivSketchPatternTexture.h"

#include <boost/make_shared.hpp>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "engine/gl/cache/KivGLBufferToTextureAdapter.h"
#include "engine/rendercore/source/textures/TulHostTextureLoad.h"

namespace {

constexpr int32_t kBytesPerTexel = 4;
constexpr int32_t kGreyStep = 17;
constexpr int32_t kBlocksPerSide = kKivSketchPatternSide / kKivSketchPatternBlock;
constexpr uint8_t kOpaque = 255;

// The pixel memory in the buffer, returned to the engine allocator however the load ends.
struct OwnedPixels {
    explicit OwnedPixels(RenderDrawBuffer& buffer) : buffer(buffer) {}
    ~OwnedPixels() {
        if (buffer.pixels != nullptr) KivMemoryFree(buffer.pixels);
        buffer.pixels = nullptr;
    }
    OwnedPixels(const OwnedPixels&) = delete;
    OwnedPixels& operator=(const OwnedPixels&) = delete;
    RenderDrawBuffer& buffer;
};

// The host's image can be uploaded: 8-bit rows of four channels, the tile inside the image.
bool UsableImage(const RenderDrawBuffer& image) {
    // The tile must be non-empty and lie within the image: in a 256-wide image, left 0 and right
    // 256 pass, while right 257 fails.
    const KivVRect& tile = image.tileRect;
    return image.bitsPerChannel == 8 && TulDeliveredTileIsReadable(image, kBytesPerTexel) &&
           tile.left >= 0 && tile.top >= 0 && tile.right > tile.left && tile.bottom > tile.top &&
           tile.right <= image.imageWidth && tile.bottom <= image.imageHeight;
}

}  // namespace

uint8_t KivSketchPatternFallbackGrey(int32_t row, int32_t column) {
    const int32_t blockColumn = column / kKivSketchPatternBlock;
    const int32_t blockRow = row / kKivSketchPatternBlock;
    // Block rows count from the bottom, so the lowest row is darkest. Row 70, column 130 is block
    // row 1, block column 2: 17 * (2 + 4 * 2) = 170. The brightest block is 17 * 15 = 255, which
    // just fits a byte.
    return static_cast<uint8_t>(kGreyStep *
                                (blockColumn + kBlocksPerSide * (kBlocksPerSide - 1 - blockRow)));
}

bool KivMakeSketchPatternFallback(RenderDrawBuffer& image) {
    constexpr int32_t kRowBytes = kKivSketchPatternSide * kBytesPerTexel;
    auto* pixels =
        static_cast<uint8_t*>(KIV_ALLOC(uint64_t{kRowBytes} * kKivSketchPatternSide, false));
    if (pixels == nullptr) return false;
    for (int32_t row = 0; row < kKivSketchPatternSide; ++row)
        for (int32_t column = 0; column < kKivSketchPatternSide; ++column) {
            uint8_t* texel = pixels + row * kRowBytes + column * kBytesPerTexel;
            const uint8_t grey = KivSketchPatternFallbackGrey(row, column);
            texel[0] = texel[1] = texel[2] = grey;
            texel[3] = kOpaque;
        }
    // Resets the whole record, dropping any pixel pointer in it without freeing it; the caller
    // must have freed the old pixels first.
    image = RenderDrawBuffer{};
    image.pixels = pixels;
    image.rowBytes = kRowBytes;
    image.imageWidth = kKivSketchPatternSide;
    image.imageHeight = kKivSketchPatternSide;
    image.tileRect = KivVRect{0, 0, kKivSketchPatternSide, kKivSketchPatternSide};
    // The identity order matches the bytes written above; as the three colour channels are equal,
    // only alpha's place matters.
    const int16_t order[4] = {0, 1, 2, 3};
    std::memcpy(image.channelPositions, order, sizeof order);
    image.bitsPerChannel = 8;
    return true;
}

boost::weak_ptr<const TulGLCachedTexture> KivGetCachedSketchPatternTexture(
    boost::shared_ptr<TulGLCachedTexture>& pattern, int groundPlaneMaterialIndex,
    const boost::shared_ptr<const TulGLCachedTexture>& groundPlanePattern,
    KivResourceProviderCallback provider) {
    if (groundPlaneMaterialIndex < 0) return {};
    if (groundPlanePattern != nullptr && groundPlanePattern->HasGLTexture())
        return groundPlanePattern;
    if (pattern != nullptr && pattern->HasGLTexture()) return pattern;

    // Replaced before loading, so a failed load leaves an object without a GL texture and the next
    // request tries again.
    pattern = boost::make_shared<TulGLCachedTexture>();
    if (provider == nullptr) return {};
    RenderDrawBuffer image;
    // Made before the host is called, so each later return frees the pixels, including fallback
    // pixels put into the same record.
    const OwnedPixels owned(image);
    const int16_t answer = provider(kKivSketchPatternResource, reinterpret_cast<char*>(&image),
                                    static_cast<int32_t>(sizeof(RenderDrawBuffer)));
    if (answer != 0 || !UsableImage(image)) {
        // An unusable answer may still carry pixels. They are freed here because the fallback
        // overwrites the pointer, and nulled so that the guard does not free them again if the
        // fallback fails.
        if (image.pixels != nullptr) KivMemoryFree(image.pixels);
        image.pixels = nullptr;
        if (!KivMakeSketchPatternFallback(image)) return {};
    }
    KivArrangeImageAsBlueGreenRedAlpha(image);
    if (!pattern->CacheTextureFromDrawBuffer(image)) return {};
    return pattern;
}
