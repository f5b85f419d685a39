#pragma once
// One cached tile of a texture level: 256 x 256 stored texels, the tile's 254 x 254 area plus
// a one-texel border on every side, so that a bilinear lookup anywhere inside the area reads a
// single tile. Stored index k holds the level texel 254 * tile - 1 + k in each direction.
// Texels are kept in Z order (ZOrderIndex) so that neighbours in both directions share cache
// lines. Four tile classes store one byte, four bytes, one float or four floats per texel.
//
// Positions handed to the lookups are texels from the area's origin, x and y in the first two
// lanes; texel centres lie at half-integers, so x = 0.5 reads the area's first texel exactly.
//
// Threads: tiles are written only under the texture cache's lock, and render workers read
// resident tiles without it while another worker may be rewriting the same tile for a new
// owner. Every texel is therefore read with an acquire load and written with a release store
// (plain moves on x86), and the tile's stamp works as a sequence lock: beginRewrite sets it to
// 0 before the first new texel is stored, finishRewrite gives it a fresh value, and a lock-free
// reader keeps its result only when the stamp is the entry's stamp both before and after the
// read (tryBilinear). The bookkeeping fields (owner, entry, list links, pin) belong to the
// cache's lock.

#include <atomic>
#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/textures/QuorITexture2D.h"

namespace Quor {

class Texture2D;
struct TexTileID;

// The 16-bit index whose even bits are the bits of x and whose odd bits are those of y.
constexpr uint32_t ZOrderIndex(uint32_t x, uint32_t y) {
    uint32_t v = (x & 0xffu) | ((y & 0xffu) << 16);
    v = (v | (v << 4)) & 0x0f0f0f0fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return (v & 0x5555u) | ((v >> 15) & 0xaaaau);
}
static_assert(ZOrderIndex(3, 5) == 39);
static_assert(ZOrderIndex(255, 255) == 0xffff);

class TextureTile2D {
  public:
    static constexpr int kStoredSize = 256;  // stored texels per edge, border included
    static constexpr int kAreaSize = 254;    // interior texels per edge
    static constexpr int kTexelCount = kStoredSize * kStoredSize;

    virtual ~TextureTile2D() = default;

    // The stored texel (floor(x) + 1, floor(y) + 1), expanded to four floats.
    virtual float4 nearest(const float4& position) const = 0;
    // The bilinear blend of the four stored texels around the position.
    virtual float4 bilinear(const float4& position) const = 0;
    // Copies rect.width x rect.height delivered texels to the stored texels from (x, y) on;
    // the texel at column c and row r is read at data + r * rowStride + c * pixelStride bytes.
    virtual void copyIn(int x, int y, const ITexture2D::Rect& rect, int pixelStride, int rowStride,
                        const void* data) = 0;
    // Stores a reconstructed value at stored texel (x, y) (bytes truncated after clamping).
    virtual void set(int x, int y, const float4& value) = 0;
    // Sets every texel to the class's marker value.
    virtual void fill() = 0;
    // One delivered texel expanded to four floats as a lookup would.
    virtual float4 convert(const void* texel) const = 0;
    // Bytes of the whole tile object.
    virtual std::size_t byteSize() const = 0;

    // The lock-free read: the bilinear lookup, kept only when the tile held `stamp` before
    // and after it.
    bool tryBilinear(uint32_t expectedStamp, const float4& position, float4& out) const {
        if (expectedStamp == 0 || mnStamp.load(std::memory_order_acquire) != expectedStamp)
            return false;
        out = bilinear(position);
        return mnStamp.load(std::memory_order_acquire) == expectedStamp;
    }

    uint32_t getStamp() const { return mnStamp.load(std::memory_order_acquire); }
    // Before the first texel of a new filling: readers of the old filling will fail.
    void beginRewrite() { mnStamp.store(0, std::memory_order_release); }
    // After the last texel: the filling is readable under its new stamp.
    void finishRewrite(uint32_t newStamp) { mnStamp.store(newStamp, std::memory_order_release); }

    Texture2D* mpOwner = nullptr;  // the texture holding the tile; null when free
    TexTileID* mpID = nullptr;     // the grid entry that refers to the tile; null when none
    TextureTile2D* mpNext = nullptr;
    TextureTile2D* mpPrev = nullptr;
    bool mbPinned = false;  // under reconstruction: the pool must not hand it out

  private:
    std::atomic<uint32_t> mnStamp{0};
};

// The texel layouts. Each names the stored element, how it is read from the application's
// bytes and stored from a reconstructed value, and how raw channels expand to a result.
struct Texel1ub {
    using Stored = uint8_t;
    static constexpr int kChannels = 1;
    static constexpr float kScale = 1.0f / 255.0f;
};
struct Texel4ub {
    using Stored = uint32_t;  // r, g, b, a bytes in memory order
    static constexpr int kChannels = 4;
    static constexpr float kScale = 1.0f / 255.0f;
};
struct Texel1f {
    using Stored = float;
    static constexpr int kChannels = 1;
    static constexpr float kScale = 1.0f;
};
struct Texel4f {
    struct alignas(16) Stored {
        float c[4];
    };
    static constexpr int kChannels = 4;
    static constexpr float kScale = 1.0f;
};

template <class Texel>
class TextureTile2DOf final : public TextureTile2D {
  public:
    using Stored = typename Texel::Stored;

    float4 nearest(const float4& position) const override;
    float4 bilinear(const float4& position) const override;
    void copyIn(int x, int y, const ITexture2D::Rect& rect, int pixelStride, int rowStride,
                const void* data) override;
    void set(int x, int y, const float4& value) override;
    void fill() override;
    float4 convert(const void* texel) const override;
    std::size_t byteSize() const override { return sizeof(*this); }

  private:
    // Inlined into every lookup: one texel's raw channels.
    [[gnu::always_inline]] inline float4 loadRaw(int x, int y) const;
    [[gnu::always_inline]] inline void storeRaw(int x, int y, const Stored& value);

    alignas(16) Stored mTexels[kTexelCount] = {};
};

using TextureTile2D1ub = TextureTile2DOf<Texel1ub>;
using TextureTile2D4ub = TextureTile2DOf<Texel4ub>;
using TextureTile2D1f = TextureTile2DOf<Texel1f>;
using TextureTile2D4f = TextureTile2DOf<Texel4f>;

extern template class TextureTile2DOf<Texel1ub>;
extern template class TextureTile2DOf<Texel4ub>;
extern template class TextureTile2DOf<Texel1f>;
extern template class TextureTile2DOf<Texel4f>;

}  // namespace Quor
