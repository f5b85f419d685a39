#pragma once
// One view of a multi-view image sequence held by the image interpolator: its pixels, the
// host texture it was loaded from, its level of detail, bit depth and normalised horizontal
// offset (0 = first view, 1 = last view).
//
// Pixels are 4 channels interleaved in the host's channel order, 8-bit or 32-bit float per
// channel, rows tightly packed top row first. The pixel block belongs to the pool, not to
// the view: copying a view copies the pointer, and the pixels live until the pool releases
// them, after which every copy dangles. An 8-bit view may be given a GL texture of its
// pixels for the GL background (PushToTheGPU); the pool records it and deletes it on
// release. 32-bit views never get one.

#include <cstdint>

#include "engine/imageinterpolator/KivImageInterpolationResourcePool.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

class GlobalRendererContextStateSingleton;

class KivIISourceImage {
  public:
    static constexpr int kNoTexture = 47789;
    // Offsets closer than this are one view; smaller than the spacing of the densest
    // sequence (1 / 1022 for 1023 views).
    static constexpr float kOffsetTolerance = 0.00097560976f;  // 1 / 1025

    explicit KivIISourceImage(KivMasterImageInterpolationResourcePool* pool) : fPool(pool) {}
    KivIISourceImage(const KivIISourceImage&) = default;
    // Takes the other view's pool, texture, replace flag, offset, pixels and level; keeps
    // its own texture key and allocated byte count.
    KivIISourceImage& operator=(const KivIISourceImage& other);
    ~KivIISourceImage() = default;

    // Same texture name, matching texture keys, same level and bit depth.
    bool operator==(const KivIISourceImage& other) const;
    bool MatchesTextureKey(const TulAbstractTextureKey& key) const;
    bool MatchesTextureKeyAndLODLevel(const TulAbstractTextureKey& key, int16_t level,
                                      int16_t bits) const;
    bool SameHorizontalOffset(const KivIISourceImage& other) const {
        return SameHorizontalOffsetf(other.fOffset);
    }
    bool SameHorizontalOffsetf(float offset) const;

    // Takes the buffer's description (not its pixel pointer) and gives the view a pool block
    // of rows x columns x pixel size bytes, copied from the buffer or zeroed. A block large
    // enough is reused. False when the size, taken in checked 64-bit arithmetic, is below 1
    // or overflows, or memory is short.
    bool AllocateForCopyOf(const RenderDrawBuffer& buffer, bool copy);
    // The same with another view's pixels, taking its level too; the view's own texture is
    // deleted through the pool first.
    bool AllocateForCopyOf(const KivIISourceImage& other, bool copy);
    // Gives an 8-bit view a GL texture (RGBA8, from BGRA bytes, nearest, clamped) holding
    // its pixels. True when the view ends with a valid texture or is a 32-bit view; on
    // failure the view has none (kNoTexture). Needs the engine's GL context current.
    bool PushToTheGPU();
    // Textures go with the pool; nothing to do here.
    void DeallocateGPUTexture() {}
    // Gives the block back to the pool.
    void DeallocateRAMBuffer();

    int32_t Width() const { return fDrawBuffer.imageWidth; }
    int32_t Height() const { return fDrawBuffer.imageHeight; }
    int32_t BitsPerChannel() const { return fDrawBuffer.bitsPerChannel; }
    int32_t PixelBytes() const { return PixelBytesOf(fDrawBuffer.bitsPerChannel); }
    static int32_t PixelBytesOf(int32_t bits) { return 4 * (bits / 8); }

    KivMasterImageInterpolationResourcePool* fPool = nullptr;
    int fTexture = kNoTexture;
    RenderDrawBuffer fDrawBuffer{};
    uint64_t fAllocatedBytes = 0;
    bool fReplace = true;
    float fOffset = 0.0f;
    TulAbstractTextureKey fTextureKey;
    int16_t fLevel = 0;

  private:
    // Makes, binds and fills the texture; false or a throw on failure.
    bool UploadTexture(GlobalRendererContextStateSingleton& gl);
};
