#pragma once
// The render core's record of one texture taken from a texture source: its key, the
// material map slot it serves (its purpose), the OpenGL texture that holds it and,
// optionally, a copy of its pixels in main memory (the preserved-pixels cache).
//
// The preserved pixels always have four channels: (bits per channel / 8) × 4 × rows ×
// columns bytes, rows in the order the source delivered them. The record owns its pixel
// cache (engine allocator); the GL texture belongs to whoever created it through the
// record. Copying moves the pixel cache: the copy takes the source's block and the source,
// even a const one, is left without one, so that shifting records inside a container
// moves each block exactly once. Both copies share the GL texture name and neither
// deletes it. Threads: the engine's calling thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "opengl_core/KivGLNames.h"
#include "state/source/RenderDrawBuffer.h"

class TulCachedTexture {
  public:
    // The most a host texture may be asked for when the caller lends no scratch memory.
    static constexpr int kDefaultPixelCacheMaximumSize = 1024;

    TulCachedTexture() = default;
    TulCachedTexture(const TulCachedTexture& source);
    TulCachedTexture& operator=(const TulCachedTexture& source);
    virtual ~TulCachedTexture() = default;
    void CopyFrom(const TulCachedTexture& source);

    const TulAbstractTextureKey& TextureKey() const { return mKey; }
    // The key is present and not null.
    bool HasMarvaneKey() const;
    // The key-matching rule of the texture caches, this record's key as the stored key.
    bool MatchesMarvaneKey(const TulAbstractTextureKey& key) const;
    bool MatchesMarvaneKey(const TulCachedTexture& other) const;
    // Callers pass a non-empty key.
    void SetTextureKey(const TulAbstractTextureKey& key);
    void SetTextureKeyNoNULLCheck(const TulAbstractTextureKey& key);

    unsigned GetGLID() const { return mGLName; }
    void SetGLID(unsigned name) { mGLName = name; }
    bool HasGLTexture() const { return mGLName != kInvalidGLName; }
    int32_t TexturePurpose() const { return mPurpose; }
    void SetTexturePurpose(int32_t purpose) { mPurpose = purpose; }
    int32_t CachedWidth() const { return mCachedWidth; }
    int32_t CachedHeight() const { return mCachedHeight; }

    // The key's hash is in the list; never for an empty list or an empty key.
    bool IsTextureDisabled(const std::vector<int>& disabledIds) const;

    // Loads the whole texture, at most maxSize a side, into the pixel cache. A texture the
    // source cannot deliver (a null key, a failed load, no pixels or fewer than announced)
    // is cached as a 2 × 2 transparent-black image of 8 bits per channel. False only when
    // the cache cannot grow.
    bool DoCacheTexturePixels(int maxSize);
    // Makes the cache hold buffer's description (at size when given: vertical = rows,
    // horizontal = columns, packed rows) and enough bytes for it; the caller copies the
    // pixels. False, with an empty cache, when it cannot grow.
    bool ReallocatePixelCacheFor(const RenderDrawBuffer& buffer, const KivVPoint* size);
    void DestroyPreservedPixelsCache();

    // Describes the preserved pixels; its pixel pointer points into the cache or is null.
    const RenderDrawBuffer& PreservedPixels() const { return mPreservedPixels; }
    uint64_t PixelCacheCapacity() const { return mPixelCacheCapacity; }

  protected:
    struct FreeBlock {
        void operator()(uint8_t* block) const;
    };
    using PixelBlock = std::unique_ptr<uint8_t, FreeBlock>;

    // Copies the tile of source (read forward, |row bytes| apart) into the cache as packed
    // four-channel rows, after ReallocatePixelCacheFor(source, null).
    bool StoreDeliveredPixels(const RenderDrawBuffer& source);

    TulAbstractTextureKey mKey;
    // Mutable because copying moves the block out of a const source.
    mutable PixelBlock mPixelCache;
    mutable uint64_t mPixelCacheCapacity = 0;
    unsigned mGLName = kInvalidGLName;
    int32_t mPurpose = -1;
    mutable RenderDrawBuffer mPreservedPixels;
    int32_t mCachedWidth = -1;
    int32_t mCachedHeight = -1;
};

// A request record that nothing in the engine fills or reads yet.
class TulHostTextureRequestData {
  public:
    virtual ~TulHostTextureRequestData() = default;

    uint64_t first = 0;
    uint64_t second = 0;
    uint64_t third = 0;
    bool flag = false;
};
