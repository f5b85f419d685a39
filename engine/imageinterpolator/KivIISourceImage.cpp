#include "engine/imageinterpolator/KivIISourceImage.h"

#include <cmath>
#include <cstring>
#include <limits>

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
    // rows x columns x pixel size in checked 64-bit arithmetic: negative, zero or
    // overflowing sizes allocate nothing.
    uint64_t bytes = 0;
    if (buffer.imageHeight < 1 || buffer.imageWidth < 1 ||
        PixelBytesOf(buffer.bitsPerChannel) < 1 ||
        __builtin_mul_overflow(static_cast<uint64_t>(buffer.imageHeight),
                               static_cast<uint64_t>(buffer.imageWidth), &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<uint64_t>(PixelBytesOf(buffer.bitsPerChannel)),
                               &bytes) ||
        bytes > std::numeric_limits<size_t>::max())
        return false;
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
