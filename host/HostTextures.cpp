/*
 * Answers the engine's requests for the size and the pixels of a texture from images held in a map
 * by id. The static callbacks turn the context back into the store, take its lock and hand over to
 * Size or Pixels, which look up the key's layer id with Find. Pixels settles the scene size,
 * rectangle, depth, row layout and channel order first, then samples pixel by pixel. One mutex
 * guards the map, the scratch buffers and the request count, so requests run one at a time.
 */
#include "host/HostTextures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "scene/source/KivMarvaneTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

namespace marvane_host {

namespace {

constexpr int kHostBitsPerChannel = 8;

int BitsOf(const RenderDrawBuffer& buffer) {
    // Any depth other than 16 or 32, zero included, is served as 8-bit.
    return buffer.bitsPerChannel == 16 || buffer.bitsPerChannel == 32 ? buffer.bitsPerChannel : 8;
}

void WriteChannel(uint8_t* pixel, int index, int bits, uint8_t value) {
    switch (bits) {
        case 32: {
            const float f = static_cast<float>(value) / 255.0f;
            // memcpy because nothing here ensures that the pixel address is aligned for a float or
            // a 16-bit word.
            std::memcpy(pixel + 4 * index, &f, sizeof f);
            break;
        }
        case 16: {
            // 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128 becomes
            // 32896.
            const uint16_t w = static_cast<uint16_t>(value * 257);
            std::memcpy(pixel + 2 * index, &w, sizeof w);
            break;
        }
        default:
            pixel[index] = value;
    }
}

// The values of the requested channels: RGBA for four (three take RGB), luminance and alpha
// for two, luminance for one.
void ChannelValues(const uint8_t* rgba, int channels, uint8_t (&out)[4]) {
    // The weights add up to 256 and 128 rounds, so white stays white: (255 * 256 + 128) >> 8 is
    // 255.
    const uint8_t luminance =
        static_cast<uint8_t>((rgba[0] * 54 + rgba[1] * 183 + rgba[2] * 19 + 128) >> 8);
    if (channels >= 3) {
        // Four bytes are copied even for three channels; the caller reads only as many as it asked
        // for.
        std::memcpy(out, rgba, 4);
    } else {
        out[0] = luminance;
        out[1] = rgba[3];
    }
}

// The source column (row) under column (row) i of an image resampled to scene pixels; a
// rectangle reaching past the image repeats its edge.
int SourceIndex(int i, int scene, int source) {
    // The product is taken in 64 bits so that large sizes cannot overflow. Column 3 of a 50-pixel
    // scene over a 100-pixel source gives 3 * 100 / 50 = 6. Both sizes must be at least 1: scene
    // divides, and the clamp needs a range that is not empty.
    const int64_t index = (int64_t{i} * source) / scene;
    return static_cast<int>(std::clamp<int64_t>(index, 0, source - 1));
}

}  // namespace

int32_t HostTextureStore::Add(const std::string& name, RgbaImage image) {
    std::lock_guard lock(mLock);
    // One past the largest id in use, which is the map's last key, so the emplace below never
    // meets an existing entry.
    const int32_t id = mTextures.empty() ? 1 : mTextures.rbegin()->first + 1;
    mTextures.emplace(id, Texture{name, std::move(image)});
    return id;
}

const std::string* HostTextureStore::NameOf(int32_t id) const {
    std::lock_guard lock(mLock);
    const auto found = mTextures.find(id);
    // The pointer outlives the lock: inserting into a std::map moves no existing node, so a later
    // Add leaves it valid.
    return found != mTextures.end() ? &found->second.name : nullptr;
}

const RgbaImage* HostTextureStore::ImageOf(int32_t id) const {
    std::lock_guard lock(mLock);
    const auto found = mTextures.find(id);
    return found != mTextures.end() ? &found->second.image : nullptr;
}

int64_t HostTextureStore::PixelRequests() const {
    std::lock_guard lock(mLock);
    return mPixelRequests;
}

int16_t HostTextureStore::SizeCallback(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer,
                                       void* context) {
    if (buffer == nullptr || context == nullptr) return kBadRequest;
    const auto* store = static_cast<const HostTextureStore*>(context);
    // Size, Pixels and Find take no lock themselves and rely on this one; mLock is not recursive,
    // so locking again inside them would hang or worse.
    std::lock_guard lock(store->mLock);
    return store->Size(key, *buffer);
}

int16_t HostTextureStore::PixelsCallback(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer,
                                         void* context) {
    if (buffer == nullptr || context == nullptr) return kBadRequest;
    auto* store = static_cast<HostTextureStore*>(context);
    std::lock_guard lock(store->mLock);
    // The engine calls from its worker threads too: nothing may be thrown back into it.
    try {
        return store->Pixels(key, *buffer);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

const HostTextureStore::Texture* HostTextureStore::Find(const KivMarvaneTextureKey& key) const {
    const auto found = mTextures.find(key.layerID);
    return found != mTextures.end() ? &found->second : nullptr;
}

int16_t HostTextureStore::Size(const KivMarvaneTextureKey& key, RenderDrawBuffer& buffer) const {
    const Texture* texture = Find(key);
    if (texture == nullptr) {
        buffer.imageWidth = buffer.imageHeight = 0;
        return kUnknownTexture;
    }
    buffer.imageWidth = texture->image.width;
    buffer.imageHeight = texture->image.height;
    buffer.bitsPerChannel = kHostBitsPerChannel;
    // Tightly packed rows of four 8-bit channels: a texture 100 pixels wide reports 400 bytes.
    buffer.rowBytes = texture->image.width * 4 * kHostBitsPerChannel / 8;
    return 0;
}

int16_t HostTextureStore::Pixels(const KivMarvaneTextureKey& key, RenderDrawBuffer& buffer) {
    // Counted before any check, so a request that fails further down counts too.
    ++mPixelRequests;
    const Texture* texture = Find(key);
    if (texture == nullptr) return kUnknownTexture;
    const RgbaImage& source = texture->image;
    if (source.width < 1 || source.height < 1) return kUnknownTexture;
    // The size the engine gives is that of the image it wants to see, and the rectangle is
    // measured in those pixels; without one the texture's own size is used.
    const int sceneWidth = buffer.imageWidth > 0 ? buffer.imageWidth : source.width;
    const int sceneHeight = buffer.imageHeight > 0 ? buffer.imageHeight : source.height;

    KivVRect tile = buffer.tileRect;
    // An all-zero rectangle stands for the whole image. Bottom and right are exclusive, as the
    // width and height below show.
    if (tile.top == 0 && tile.left == 0 && tile.bottom == 0 && tile.right == 0)
        tile = KivVRect{0, 0, sceneHeight, sceneWidth};
    const int width = tile.right - tile.left;
    const int height = tile.bottom - tile.top;
    if (width < 1 || height < 1) return kBadRequest;

    const int bits = BitsOf(buffer);
    const int channelBytes = bits / 8;
    int64_t rowBytes = buffer.rowBytes;
    int channels = 4;
    // Zero row bytes means that the layout is left to the store: four channels without padding,
    // with the result written back for the engine to step by.
    if (rowBytes == 0) {
        rowBytes = int64_t{width} * 4 * channelBytes;
        buffer.rowBytes = static_cast<int32_t>(rowBytes);
    } else {
        // The channel count follows from the row bytes, whose sign only gives the direction. Ten
        // 16-bit pixels in rows of -60 bytes give 60 / 20 = 3 channels.
        channels = static_cast<int>(std::clamp<int64_t>(
            std::abs(rowBytes) / (int64_t{width} * channelBytes), int64_t{1}, int64_t{4}));
    }
    const int64_t stride = std::abs(rowBytes);
    // Catches rows too short for even one channel, which the clamp above raised to 1.
    if (stride < int64_t{width} * channels * channelBytes) return kBadRequest;

    int16_t positions[4] = {0, 1, 2, 3};
    // All-zero positions would put every channel in the same place, so they are taken as not given
    // and the natural order stays.
    const bool unset = std::all_of(buffer.channelPositions, buffer.channelPositions + channels,
                                   [](int16_t p) { return p == 0; });
    if (!unset || channels == 1)
        for (int c = 0; c < channels; ++c)
            positions[c] = std::clamp<int16_t>(buffer.channelPositions[c], 0,
                                               static_cast<int16_t>(channels - 1));

    if (buffer.pixelsLent == 0 || buffer.pixels == nullptr) {
        // Later insertions by other threads do not move this vector, and assign reuses its memory
        // when it is large enough. An allocation failure here is what PixelsCallback turns into
        // kOutOfMemory.
        std::vector<uint8_t>& scratch = mScratch[std::this_thread::get_id()];
        scratch.assign(static_cast<std::size_t>(stride * height), 0);
        buffer.pixels = scratch.data();
    }
    // The pixel pointer is the first byte of the block whichever way the rows run: a
    // bottom-up buffer holds the tile's bottom row there.
    const int pixelBytes = channels * channelBytes;
    for (int y = 0; y < height; ++y) {
        const int sy = SourceIndex(tile.top + y, sceneHeight, source.height);
        // With negative row bytes the rows are mirrored: in a tile four rows high, the top row y =
        // 0 goes to memory row 3.
        const int memoryRow = rowBytes >= 0 ? y : height - 1 - y;
        uint8_t* row = buffer.pixels + memoryRow * stride;
        for (int x = 0; x < width; ++x) {
            const int sx = SourceIndex(tile.left + x, sceneWidth, source.width);
            uint8_t values[4];
            ChannelValues(source.At(sx, sy), channels, values);
            for (int c = 0; c < channels; ++c)
                WriteChannel(row + x * pixelBytes, positions[c], bits, values[c]);
        }
    }
    return 0;
}

}  // namespace marvane_host
