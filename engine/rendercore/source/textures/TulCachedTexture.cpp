/*
 * Keeps a texture key with its GL name and, on demand, a copy of the texture's pixels in main
 * memory. A load runs from the request in DoCacheTexturePixels through StoreDeliveredPixels, which
 * packs the rows, to ReallocatePixelCacheFor, which supplies the memory. The block, its capacity
 * and the pixel pointer in mPreservedPixels describe the same memory and must change together.
 * Copying an object hands the block over instead of duplicating it, so one object at a time holds
 * the pixels.
 */
#include "engine/rendercore/source/textures/TulCachedTexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "engine/rendercore/source/textures/TulHostTextureLoad.h"

namespace {

constexpr int32_t kPreservedChannels = 4;
constexpr int16_t kPixelCacheMaximumBits = 32;

// Bytes of one row without padding: 3 columns at 8 bits take 1 * 4 * 3 = 12, at 32 bits 48.
// Negative column counts give 0, and depths below 8 bits do too.
uint64_t PackedRowBytes(int32_t bitsPerChannel, int32_t columns) {
    return static_cast<uint64_t>(bitsPerChannel / 8) * kPreservedChannels *
           static_cast<uint64_t>(std::max(columns, 0));
}

// The stand-in of a texture the source cannot deliver: 2 × 2 transparent black.
RenderDrawBuffer TransparentBlackFallback() {
    // Static, because the returned description only points at these pixels and is read after this
    // function has ended.
    static uint8_t pixels[2 * 2 * kPreservedChannels] = {};
    RenderDrawBuffer fallback;
    fallback.pixels = pixels;
    fallback.rowBytes = 2 * kPreservedChannels;
    fallback.imageHeight = 2;
    fallback.imageWidth = 2;
    fallback.tileRect = KivVRect{0, 0, 2, 2};
    fallback.bitsPerChannel = 8;
    return fallback;
}

}  // namespace

// The block comes from KIV_ALLOC, so it has to go back through KivMemoryFree and not through
// delete.
void TulCachedTexture::FreeBlock::operator()(uint8_t* block) const {
    KivMemoryFree(block);
}

TulCachedTexture::TulCachedTexture(const TulCachedTexture& source) {
    CopyFrom(source);
}

TulCachedTexture& TulCachedTexture::operator=(const TulCachedTexture& source) {
    CopyFrom(source);
    return *this;
}

// Takes the pixel block away from source, which is const but holds these members as mutable.
// Afterwards source keeps its key, name and sizes but has no pixels, and must load them again
// before they are read.
void TulCachedTexture::CopyFrom(const TulCachedTexture& source) {
    if (this == &source) return;
    mKey = source.mKey;
    mGLName = source.mGLName;
    mPurpose = source.mPurpose;
    mPreservedPixels = source.mPreservedPixels;
    mCachedWidth = source.mCachedWidth;
    mCachedHeight = source.mCachedHeight;
    // Moving the owner does not move the block, so the pixel pointer copied above stays valid.
    mPixelCache = std::move(source.mPixelCache);
    mPixelCacheCapacity = source.mPixelCacheCapacity;
    source.mPixelCacheCapacity = 0;
    source.mPreservedPixels.pixels = nullptr;
}

// An empty key and a null key are separate states, and either one means there is nothing to ask
// for.
bool TulCachedTexture::HasMarvaneKey() const {
    return !mKey.IsEmpty() && !mKey.IsNullKey();
}

bool TulCachedTexture::MatchesMarvaneKey(const TulAbstractTextureKey& key) const {
    return TulTextureKeysMatch(mKey, key);
}

bool TulCachedTexture::MatchesMarvaneKey(const TulCachedTexture& other) const {
    return TulTextureKeysMatch(mKey, other.mKey);
}

void TulCachedTexture::SetTextureKey(const TulAbstractTextureKey& key) {
    if (&key != &mKey) mKey = key;
}

void TulCachedTexture::SetTextureKeyNoNULLCheck(const TulAbstractTextureKey& key) {
    if (&key != &mKey) mKey = key;
}

// The ids are compared with the hash of the key. An empty list is tested first, which saves
// computing the hash in that case.
bool TulCachedTexture::IsTextureDisabled(const std::vector<int>& disabledIds) const {
    if (disabledIds.empty() || mKey.IsEmpty()) return false;
    return std::find(disabledIds.begin(), disabledIds.end(), mKey.ComputeHash()) !=
           disabledIds.end();
}

// True means that pixels were stored, not that the host delivered them: a null key or a failed
// load stores the 2 × 2 fallback and still succeeds. False comes only from a failed allocation.
bool TulCachedTexture::DoCacheTexturePixels(int maxSize) {
    KivMVTextureRequest request;
    request.purpose = mPurpose;
    request.key = mKey;
    request.powersOfTwo = false;
    request.forceFourChannels = true;
    request.wholeImage = true;
    request.maxBitsPerChannel = kPixelCacheMaximumBits;
    request.maxWidth = maxSize;
    request.maxHeight = maxSize;
    request.xDivisor = 1;
    request.yDivisor = 1;
    request.specialDelivery = true;  // the pixels are data, not colour
    request.uStart = 0.0f;
    request.uEnd = 1.0f;
    request.vStart = 0.0f;
    request.vEnd = 1.0f;

    KivMVTextureResponse response;
    const bool delivered = !mKey.IsNullKey() && TulLoadHostTexture(request, response);
    return StoreDeliveredPixels(delivered ? response.buffer : TransparentBlackFallback());
}

bool TulCachedTexture::StoreDeliveredPixels(const RenderDrawBuffer& source) {
    if (!ReallocatePixelCacheFor(source, nullptr)) return false;
    const int32_t columns = TulTileWidth(source);
    const int32_t rows = TulTileHeight(source);
    const uint64_t rowBytes = PackedRowBytes(source.bitsPerChannel, columns);
    // A tile without bytes has nothing to copy and counts as stored.
    if (rowBytes == 0 || rows < 1 || mPreservedPixels.pixels == nullptr) return true;
    // Source rows may be padded, so reading steps by the delivered stride while writing steps by
    // the packed row.
    const size_t stride = static_cast<size_t>(std::llabs(int64_t{source.rowBytes}));
    for (int32_t row = 0; row < rows; ++row)
        std::memcpy(mPreservedPixels.pixels + row * rowBytes, source.pixels + row * stride,
                    rowBytes);
    // Rows keep their delivered order in memory, so the sign must survive for readers to know
    // which way up they are. Three columns at 8 bits delivered with -16 bytes a row are recorded
    // as -12.
    mPreservedPixels.rowBytes =
        source.rowBytes < 0 ? -static_cast<int32_t>(rowBytes) : static_cast<int32_t>(rowBytes);
    return true;
}

// Describes the cache after buffer and makes room for its pixels, but copies none. A given size
// replaces the tile's own and starts the rectangle at the origin with packed, positive row bytes.
bool TulCachedTexture::ReallocatePixelCacheFor(const RenderDrawBuffer& buffer,
                                               const KivVPoint* size) {
    mPreservedPixels = buffer;
    int32_t rows = TulTileHeight(buffer);
    int32_t columns = TulTileWidth(buffer);
    if (size != nullptr) {
        rows = size->v;
        columns = size->h;
        mPreservedPixels.imageHeight = rows;
        mPreservedPixels.imageWidth = columns;
        mPreservedPixels.tileRect = KivVRect{0, 0, rows, columns};
        mPreservedPixels.rowBytes =
            static_cast<int32_t>(PackedRowBytes(buffer.bitsPerChannel, columns));
    }
    const uint64_t needed =
        PackedRowBytes(buffer.bitsPerChannel, columns) * static_cast<uint64_t>(std::max(rows, 0));
    // The block only ever grows here; a smaller image reuses it, and the capacity keeps the larger
    // value.
    if (mPixelCacheCapacity < needed) {
        // The old block goes first, so both are never held at once. Its contents are lost, and the
        // capacity is zeroed so that a failed allocation leaves a consistent empty cache.
        mPixelCache.reset();
        mPixelCacheCapacity = 0;
        mPixelCache.reset(static_cast<uint8_t*>(KIV_ALLOC(needed, false)));
        if (!mPixelCache) {
            mPreservedPixels.pixels = nullptr;
            return false;
        }
        mPixelCacheCapacity = needed;
    }
    // Replaces the pointer copied from buffer, which belongs to the caller's memory.
    mPreservedPixels.pixels = mPixelCache.get();
    return true;
}

// The sizes and depth in mPreservedPixels remain, so a null pixel pointer is the sign that no
// pixels are held.
void TulCachedTexture::DestroyPreservedPixelsCache() {
    mPixelCache.reset();
    mPixelCacheCapacity = 0;
    mPreservedPixels.pixels = nullptr;
}
