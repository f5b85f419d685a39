#include "engine/imageinterpolator/KivIISourceImage.h"

#include <cmath>
#include <cstring>

KivIISourceImage& KivIISourceImage::operator=(const KivIISourceImage& other) {
    if (this == &other) return *this;
    fPool = other.fPool;
    fTexture = other.fTexture;
    fReplace = other.fReplace;
    fOffset = other.fOffset;
    fDrawBuffer = other.fDrawBuffer;
    fLevel = other.fLevel;
    return *this;
}

bool KivIISourceImage::operator==(const KivIISourceImage& other) const {
    return fTexture == other.fTexture && TulTextureKeysMatch(fTextureKey, other.fTextureKey) &&
           fLevel == other.fLevel && BitsPerChannel() == other.BitsPerChannel();
}

bool KivIISourceImage::MatchesTextureKey(const TulAbstractTextureKey& key) const {
    return TulTextureKeysMatch(fTextureKey, key);
}

bool KivIISourceImage::MatchesTextureKeyAndLODLevel(const TulAbstractTextureKey& key, int16_t level,
                                                    int16_t bits) const {
    return MatchesTextureKey(key) && fLevel == level && BitsPerChannel() == bits;
}

bool KivIISourceImage::SameHorizontalOffsetf(float offset) const {
    return std::fabs(fOffset - offset) < kOffsetTolerance;
}

bool KivIISourceImage::AllocateForCopyOf(const RenderDrawBuffer& buffer, bool copy) {
    uint8_t* const ownPixels = fDrawBuffer.pixels;
    fDrawBuffer = buffer;
    fDrawBuffer.pixels = ownPixels;
    const int64_t size =
        int64_t{buffer.imageHeight} * buffer.imageWidth * PixelBytesOf(buffer.bitsPerChannel);
    // Sizes are taken as 32-bit numbers: negative dimensions and blocks of 2 GiB or more fail.
    if (static_cast<int32_t>(size) < 1 || size > INT32_MAX) return false;
    const uint64_t bytes = static_cast<uint64_t>(size);
    if (bytes > fAllocatedBytes || fDrawBuffer.pixels == nullptr) {
        if (fPool != nullptr) fPool->DeallocateMemoryBuffer(fDrawBuffer.pixels);
        fDrawBuffer.pixels = nullptr;
        fAllocatedBytes = 0;
        void* block = fPool != nullptr ? fPool->AllocateMemoryBuffer(bytes) : nullptr;
        if (block == nullptr) return false;
        fDrawBuffer.pixels = static_cast<uint8_t*>(block);
        fAllocatedBytes = bytes;
    }
    if (copy && buffer.pixels != nullptr)
        std::memcpy(fDrawBuffer.pixels, buffer.pixels, bytes);
    else
        std::memset(fDrawBuffer.pixels, 0, bytes);
    return true;
}

bool KivIISourceImage::AllocateForCopyOf(const KivIISourceImage& other, bool copy) {
    fLevel = other.fLevel;
    return AllocateForCopyOf(other.fDrawBuffer, copy);
}

void KivIISourceImage::DeallocateRAMBuffer() {
    if (fPool != nullptr) fPool->DeallocateMemoryBuffer(fDrawBuffer.pixels);
    fDrawBuffer.pixels = nullptr;
    fAllocatedBytes = 0;
}
