/*
 * Implements texel storage and lookup for the four tile classes. Writes convert a value to the
 * stored element and go through storeRaw; lookups limit the position, fetch raw channels with
 * loadRaw and scale them once in Expand. Both sides use the same Z-order index and per-element
 * atomics, so a lookup may overlap a rewrite without a data race. Such a lookup can still mix old
 * and new texels, which is why tryBilinear checks the stamp around it.
 */
#include "engine/quor/src/textures/QuorTextureTile2D.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

// atomic_ref needs a non-const object here, hence the const_cast; the value is only loaded, never
// modified.
template <class T>
T LoadAcquire(const T& value) {
    return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_acquire);
}

template <class T>
void StoreRelease(T& slot, T value) {
    std::atomic_ref<T>(slot).store(value, std::memory_order_release);
}

// The set-texel rule for bytes: value x 255 limited to [0, 255], truncated; NaN stores 0.
uint8_t ToByte(float value) {
    const float scaled = value * 255.0f;
    // Both limits are tested before the cast, since converting an out-of-range float to an integer
    // is undefined. For example, 0.5 gives 127.5 and stores 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

constexpr float kSuspiciousMagnitude = 1e10f;

// Infinities count as suspicious, while a NaN compares false and is not reported.
bool AnyChannelSuspicious(const float4& value) {
    for (int c = 0; c < 4; ++c)
        if (std::fabs(value[c]) > kSuspiciousMagnitude) return true;
    return false;
}

// Stored coordinates outside the tile are reported and the texel is skipped, so nothing is
// written anywhere else.
bool InsideTile(int x, int y) {
    const bool inside =
        x >= 0 && y >= 0 && x < TextureTile2D::kStoredSize && y < TextureTile2D::kStoredSize;
    if (!inside) QUOR_KIV_REPORT("[ nX<256 && nY<256 ]");
    return inside;
}

// A lookup position limited to the tile's readable range; NaN reads the low end.
float LimitPosition(float value, float low, float high) {
    // The negated comparison is also true for NaN, so the callers' later casts to int stay
    // defined.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// memcpy lets the delivered bytes have any alignment, even for the four-float element that is
// itself aligned to 16.
template <class Texel>
typename Texel::Stored FromDelivered(const unsigned char* bytes) {
    typename Texel::Stored value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

template <class Texel>
typename Texel::Stored FromValue(const float4& value) {
    if constexpr (std::is_same_v<Texel, Texel1ub>) {
        return ToByte(value[0]);
    } else if constexpr (std::is_same_v<Texel, Texel4ub>) {
        // Channel 0 goes into the lowest byte, matching the shifts in RawOf: (1, 0.5, 0, 1)
        // becomes bytes 255, 127, 0, 255, packed as 0xff007fff.
        uint32_t packed = 0;
        for (int c = 0; c < 4; ++c)
            packed |= static_cast<uint32_t>(ToByte(value[c])) << (8 * c);
        return packed;
    } else if constexpr (std::is_same_v<Texel, Texel1f>) {
        return value[0];
    } else {
        return typename Texel::Stored{{value[0], value[1], value[2], value[3]}};
    }
}

// Raw channels (bytes as 0 ... 255) to the lookup result.
template <class Texel>
float4 Expand(const float4& raw) {
    // A single channel is repeated in the first three lanes with a fourth lane of 1, so a stored
    // byte 51 yields (0.2, 0.2, 0.2, 1). Four-channel texels scale every lane, the fourth
    // included.
    if constexpr (Texel::kChannels == 1) {
        const float v = raw[0] * Texel::kScale;
        return float4(v, v, v, 1.0f);
    } else {
        return raw * Texel::kScale;
    }
}

template <class Texel>
float4 RawOf(const typename Texel::Stored& value) {
    if constexpr (std::is_same_v<Texel, Texel4ub>) {
        return float4(static_cast<float>(value & 0xffu), static_cast<float>((value >> 8) & 0xffu),
                      static_cast<float>((value >> 16) & 0xffu), static_cast<float>(value >> 24));
    } else if constexpr (std::is_same_v<Texel, Texel4f>) {
        return float4(value.c[0], value.c[1], value.c[2], value.c[3]);
    } else {
        return float4(static_cast<float>(value), 0.0f, 0.0f, 0.0f);
    }
}

}  // namespace

template <class Texel>
inline float4 TextureTile2DOf<Texel>::loadRaw(int x, int y) const {
    const Stored& slot = mTexels[ZOrderIndex(static_cast<uint32_t>(x), static_cast<uint32_t>(y))];
    // Each channel is loaded separately, so one texel can combine channels of two fillings; only
    // the stamp check discards such a result.
    if constexpr (std::is_same_v<Texel, Texel4f>) {
        return float4(LoadAcquire(slot.c[0]), LoadAcquire(slot.c[1]), LoadAcquire(slot.c[2]),
                      LoadAcquire(slot.c[3]));
    } else {
        return RawOf<Texel>(LoadAcquire(slot));
    }
}

template <class Texel>
inline void TextureTile2DOf<Texel>::storeRaw(int x, int y, const Stored& value) {
    Stored& slot = mTexels[ZOrderIndex(static_cast<uint32_t>(x), static_cast<uint32_t>(y))];
    if constexpr (std::is_same_v<Texel, Texel4f>) {
        for (int c = 0; c < 4; ++c)
            StoreRelease(slot.c[c], value.c[c]);
    } else {
        StoreRelease(slot, value);
    }
}

template <class Texel>
float4 TextureTile2DOf<Texel>::nearest(const float4& position) const {
    // The limit is 254 and 1 is added for the border, so the index stays in 1 ... 255. Position
    // 0.5 reads stored texel 1, 253.9 reads 254, and 254 itself reads the border texel 255.
    const float high = static_cast<float>(kStoredSize - 2);
    const int i = static_cast<int>(LimitPosition(position[0], 0.0f, high)) + 1;
    const int j = static_cast<int>(LimitPosition(position[1], 0.0f, high)) + 1;
    return Expand<Texel>(loadRaw(i, j));
}

template <class Texel>
float4 TextureTile2DOf<Texel>::bilinear(const float4& position) const {
    // q = position - 0.5 lies in [-0.5, 253.5] for positions inside the area, so the four
    // stored texels (floor(q) + 1 and its neighbour) stay within 0 ... 255.
    const float high = static_cast<float>(kAreaSize) - 0.5f;
    const float qx = LimitPosition(position[0] - 0.5f, -0.5f, high);
    const float qy = LimitPosition(position[1] - 0.5f, -0.5f, high);
    // floor is required because q can be negative: position 0 gives q = -0.5, floor -1, stored
    // index 0 and f = 0.5, half border and half first texel. A plain cast would round towards zero
    // and pick index 1.
    const float fx = std::floor(qx);
    const float fy = std::floor(qy);
    const int i = static_cast<int>(fx) + 1;
    const int j = static_cast<int>(fy) + 1;
    const float f = qx - fx;
    const float g = qy - fy;

    const float4 a = loadRaw(i, j);
    if constexpr (std::is_same_v<Texel, Texel4f>) {
        // Compares squared length with the squared limit to avoid a root. It only reports; the
        // lookup continues with the value.
        if (LengthSquared(a) > kSuspiciousMagnitude * kSuspiciousMagnitude)
            QUOR_KIV_REPORT("[ false ]", "Suspicious value in the grid, not initialized?");
    }
    const float4 b = loadRaw(i, j + 1);
    const float4 c = loadRaw(i + 1, j);
    const float4 d = loadRaw(i + 1, j + 1);
    // b is the neighbour in y and takes g, c the neighbour in x and takes f; the four weights add
    // up to 1. Blending raw channels lets Expand apply the scale once.
    const float4 sum =
        a * ((1.0f - f) * (1.0f - g)) + b * ((1.0f - f) * g) + c * (f * (1.0f - g)) + d * (f * g);
    return Expand<Texel>(sum);
}

template <class Texel>
void TextureTile2DOf<Texel>::copyIn(int x, int y, const ITexture2D::Rect& rect, int pixelStride,
                                    int rowStride, const void* data) {
    if (data == nullptr) return;
    const auto* base = static_cast<const unsigned char*>(data);
    for (int r = 0; r < rect.height; ++r) {
        // The offset is computed in ptrdiff_t, so a large row times stride does not overflow int,
        // and negative strides work too.
        const unsigned char* row = base + static_cast<std::ptrdiff_t>(r) * rowStride;
        for (int c = 0; c < rect.width; ++c) {
            // Clipping is per texel: with x = 250 and width 10, columns 250 ... 255 are stored and
            // the last four of each row are reported and skipped.
            if (!InsideTile(x + c, y + r)) continue;
            const Stored value =
                FromDelivered<Texel>(row + static_cast<std::ptrdiff_t>(c) * pixelStride);
            storeRaw(x + c, y + r, value);
            if constexpr (std::is_same_v<Texel, Texel4f>) {
                // Checked after the store, so a suspicious value is reported but kept.
                if (AnyChannelSuspicious(RawOf<Texel>(value)))
                    QUOR_KIV_REPORT("[ false ]", "Suspicious value in the loadTile");
            }
        }
    }
}

template <class Texel>
void TextureTile2DOf<Texel>::set(int x, int y, const float4& value) {
    if (!InsideTile(x, y)) return;
    if constexpr (std::is_same_v<Texel, Texel4f>) {
        if (AnyChannelSuspicious(value))
            QUOR_KIV_REPORT("[ false ]", "Suspicious value in the set()");
    }
    storeRaw(x, y, FromValue<Texel>(value));
}

// The marker looks mid-grey for one-channel tiles, opaque white for four bytes and opaque green
// for four floats. It goes through storeRaw like any other write, but leaves the stamp alone.
template <class Texel>
void TextureTile2DOf<Texel>::fill() {
    Stored value;
    if constexpr (std::is_same_v<Texel, Texel1ub>) {
        value = 128;
    } else if constexpr (std::is_same_v<Texel, Texel4ub>) {
        value = 0xffffffffu;
    } else if constexpr (std::is_same_v<Texel, Texel1f>) {
        value = 0.5f;
    } else {
        value = Stored{{0.0f, 1.0f, 0.0f, 1.0f}};
    }
    for (int y = 0; y < kStoredSize; ++y)
        for (int x = 0; x < kStoredSize; ++x)
            storeRaw(x, y, value);
}

template <class Texel>
float4 TextureTile2DOf<Texel>::convert(const void* texel) const {
    // A null texel gives a value-initialised float4. Otherwise no stored texel is read, so any
    // tile of the right class can convert, whatever its stamp.
    if (texel == nullptr) return float4{};
    return Expand<Texel>(
        RawOf<Texel>(FromDelivered<Texel>(static_cast<const unsigned char*>(texel))));
}

// The member templates are defined only here and the header declares these instances extern, so a
// new texel layout needs a line in both places.
template class TextureTile2DOf<Texel1ub>;
template class TextureTile2DOf<Texel4ub>;
template class TextureTile2DOf<Texel1f>;
template class TextureTile2DOf<Texel4f>;

}  // namespace Quor
