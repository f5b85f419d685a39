#pragma once
// The pixel layouts that the wrappers hand to the optical-flow kit, and the converters
// between them and the kit's textures.
//
// Interleaved records hold four channels per pixel (8-bit or float) in the caller's order;
// planar records hold red, green and blue in three planes. Strides are in bytes. A record
// either borrows its pixels (views, output) or owns them (widened masks). Converters take
// the height and width first, walk rows then columns, reorder no channel, and do nothing
// for a height below 1; they touch no pixel beyond the texture's size.

#include <cstdint>
#include <memory>

#include "platform/opticalflow/FnTexture.h"

using Foundry::Wrapper::FnTextureRGB8;
using Foundry::Wrapper::FnTextureRGBA32F;
using Foundry::Wrapper::FnTextureRGBA8;

void PlanarRGB8ToFnTexture(int height, int width, const uint8_t* red, int redStride,
                           const uint8_t* green, int greenStride, const uint8_t* blue,
                           int blueStride, FnTextureRGB8& texture);
// Alpha 255.
void PlanarRGB8ToFnTexture(int height, int width, const uint8_t* red, int redStride,
                           const uint8_t* green, int greenStride, const uint8_t* blue,
                           int blueStride, FnTextureRGBA8& texture);
void PlanarRGB8AToFnTexture(int height, int width, const uint8_t* red, int redStride,
                            const uint8_t* green, int greenStride, const uint8_t* blue,
                            int blueStride, const uint8_t* alpha, int alphaStride,
                            FnTextureRGBA8& texture);
void FnTextureToPlanarRGB8(int height, int width, const FnTextureRGB8& texture, uint8_t* red,
                           int redStride, uint8_t* green, int greenStride, uint8_t* blue,
                           int blueStride);
// Alpha dropped.
void FnTextureToPlanarRGB8(int height, int width, const FnTextureRGBA8& texture, uint8_t* red,
                           int redStride, uint8_t* green, int greenStride, uint8_t* blue,
                           int blueStride);
void FnTextureToPlanarRGBA8(int height, int width, const FnTextureRGBA8& texture, uint8_t* red,
                            int redStride, uint8_t* green, int greenStride, uint8_t* blue,
                            int blueStride, uint8_t* alpha, int alphaStride);
void InterleavedRGBA8ToFnTexture(int height, int width, const uint8_t* pixels, int stride,
                                 FnTextureRGBA8& texture);
void FnTextureToInterleavedRGBA8(int height, int width, const FnTextureRGBA8& texture,
                                 uint8_t* pixels, int stride);
void InterleavedRGBA32FToFnTexture(int height, int width, const float* pixels, int stride,
                                   FnTextureRGBA32F& texture);
void FnTextureToInterleavedRGBA32F(int height, int width, const FnTextureRGBA32F& texture,
                                   float* pixels, int stride);

// Four interleaved channels of T per pixel.
template <typename T>
struct KronosImageInterleaved {
    using Channel = T;
    int height = 0;
    int width = 0;
    T* pixels = nullptr;
    int rowStride = 0;                 // bytes
    std::unique_ptr<T[]> ownedPixels;  // set when the record owns pixels

    KronosImageInterleaved() = default;
    KronosImageInterleaved(int h, int w, T* p, int stride)
        : height(h), width(w), pixels(p), rowStride(stride) {}

    // The texture takes the image's size.
    void ConvertToFnTexture(Foundry::Wrapper::FnTexture<T, 4>& texture) const;
    void ConvertFromFnTexture(const Foundry::Wrapper::FnTexture<T, 4>& texture);
};

using KronosImageInterleavedRGBA8 = KronosImageInterleaved<uint8_t>;
using KronosImageInterleavedRGBA32F = KronosImageInterleaved<float>;

template <>
void KronosImageInterleavedRGBA8::ConvertToFnTexture(FnTextureRGBA8& texture) const;
template <>
void KronosImageInterleavedRGBA8::ConvertFromFnTexture(const FnTextureRGBA8& texture);
template <>
void KronosImageInterleavedRGBA32F::ConvertToFnTexture(FnTextureRGBA32F& texture) const;
template <>
void KronosImageInterleavedRGBA32F::ConvertFromFnTexture(const FnTextureRGBA32F& texture);

// Three 8-bit planes, each with its own stride in bytes. Never owns its planes.
struct KronosImagePlanarRGB8 {
    using Channel = uint8_t;
    int height = 0;
    int width = 0;
    uint8_t* red = nullptr;
    int redStride = 0;
    uint8_t* green = nullptr;
    int greenStride = 0;
    uint8_t* blue = nullptr;
    int blueStride = 0;

    void ConvertToFnTexture(FnTextureRGB8& texture) const;
    void ConvertFromFnTexture(const FnTextureRGB8& texture);
};

// A mask of one channel widened into an owned interleaved record: the value in the first
// three channels, alpha opaque (255 or 1.0). The 8-bit mask's stride is in bytes, the
// float mask's in floats.
KronosImageInterleavedRGBA8 WidenedMask(int height, int width, const uint8_t* mask, int stride);
KronosImageInterleavedRGBA32F WidenedMask(int height, int width, const float* mask, int stride);
