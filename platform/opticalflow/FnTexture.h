#pragma once
// The optical-flow kit's image: a width x height block of interleaved pixels of one channel
// type, addressed through its base address and its row stride in bytes, with the method
// by which samples beyond each edge are answered.
//
// Three layouts exist: 8-bit RGB and 8-bit RGBA (values 0..255) and float RGBA (values
// nominally 0..1; the kit never clamps them). Channels carry whatever order the caller
// uses; the kit treats the first three alike and never reorders them.
//
// A texture owns its pixel block. Not locked: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Foundry::Wrapper {

// How a sample beyond an edge is answered.
enum FnEdgeMethod : int {
    kFnEdgeZero = 0,   // every channel 0
    kFnEdgeWrap = 1,   // from the opposite edge
    kFnEdgeClamp = 2,  // from the nearest edge pixel
};

class FnTexIndexer {
  public:
    void SetEdgeMethod(int methodX, int methodY) {
        fEdgeMethodX = methodX;
        fEdgeMethodY = methodY;
    }
    int EdgeMethodX() const { return fEdgeMethodX; }
    int EdgeMethodY() const { return fEdgeMethodY; }

  private:
    int fEdgeMethodX = kFnEdgeClamp;
    int fEdgeMethodY = kFnEdgeClamp;
};

template <typename ChannelT, int kChannelCount>
class FnTexture : public FnTexIndexer {
  public:
    using Channel = ChannelT;
    static constexpr int kChannels = kChannelCount;
    static constexpr int kPixelBytes = kChannelCount * static_cast<int>(sizeof(ChannelT));

    FnTexture() = default;
    // A texture of width x height with its pixel block allocated and zeroed.
    FnTexture(int width, int height) { Allocate(width, height); }

    // Replaces the pixel block by a zeroed one of width x height, rows packed. Sizes below
    // 1 leave the texture empty.
    void Allocate(int width, int height) {
        fPixels.reset();
        fWidth = fHeight = fRowStride = 0;
        if (width < 1 || height < 1) return;
        const size_t stride = static_cast<size_t>(width) * kPixelBytes;
        fPixels = std::make_unique<uint8_t[]>(stride * static_cast<size_t>(height));
        fWidth = width;
        fHeight = height;
        fRowStride = static_cast<ptrdiff_t>(stride);
    }

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    // Bytes from one row to the next.
    ptrdiff_t RowStride() const { return fRowStride; }
    uint8_t* Base() { return fPixels.get(); }
    const uint8_t* Base() const { return fPixels.get(); }

    ChannelT* Row(int y) { return reinterpret_cast<ChannelT*>(Base() + y * fRowStride); }
    const ChannelT* Row(int y) const {
        return reinterpret_cast<const ChannelT*>(Base() + y * fRowStride);
    }

  private:
    std::unique_ptr<uint8_t[]> fPixels;
    int fWidth = 0;
    int fHeight = 0;
    ptrdiff_t fRowStride = 0;
};

using FnTextureRGB8 = FnTexture<uint8_t, 3>;
using FnTextureRGBA8 = FnTexture<uint8_t, 4>;
using FnTextureRGBA32F = FnTexture<float, 4>;

}  // namespace Foundry::Wrapper
