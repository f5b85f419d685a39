/*
 * Copies pixels between caller-owned rows or planes and kit textures, and widens one-channel masks
 * into four-channel records. The public functions and record methods are thin: they gather
 * pointers and strides, then pass them to a few templates in the unnamed namespace that do the
 * copying. Those templates first cut the size to what the texture holds, so only the record
 * methods that fill a texture reallocate it beforehand. Nothing is kept between calls.
 */
#include "kronos/stereokronoslibrary/KronosImages.h"

#include <algorithm>
#include <cstring>

namespace {

// The stride counts bytes, so the step is taken on a byte pointer and cast back; adding it to a
// float pointer would go four times too far. With a stride of 1600, row 2 of a float image starts
// 3200 bytes, or 800 floats, in. Widening y first keeps the product from overflowing int on large
// images.
template <typename T>
const T* RowOf(const T* base, int stride, int y) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) +
                                      static_cast<ptrdiff_t>(y) * stride);
}
// The same step for writable rows, chosen by overload when the base pointer is not const.
template <typename T>
T* RowOf(T* base, int stride, int y) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) +
                                static_cast<ptrdiff_t>(y) * stride);
}

// The part of height x width that the texture holds.
template <class Texture>
void FitToTexture(const Texture& texture, int& height, int& width) {
    // Both sizes are changed in the caller, so its loops and copy lengths shrink with them. A 100
    // x 50 request on an 80 x 60 texture becomes 80 x 50; the rest of the larger side is left as
    // it was.
    height = std::min(height, texture.Height());
    width = std::min(width, texture.Width());
}

template <typename T>
void InterleavedToTexture(int height, int width, const T* pixels, int stride,
                          Foundry::Wrapper::FnTexture<T, 4>& texture) {
    FitToTexture(texture, height, width);
    // Rows are copied one at a time because the two sides may have different strides. Only the
    // pixel bytes move, 16 per float pixel and 4 per 8-bit one, so row padding is neither read nor
    // written.
    for (int y = 0; y < height; ++y)
        std::memcpy(texture.Row(y), RowOf(pixels, stride, y), sizeof(T) * 4 * width);
}

template <typename T>
void TextureToInterleaved(int height, int width, const Foundry::Wrapper::FnTexture<T, 4>& texture,
                          T* pixels, int stride) {
    FitToTexture(texture, height, width);
    for (int y = 0; y < height; ++y)
        std::memcpy(RowOf(pixels, stride, y), texture.Row(y), sizeof(T) * 4 * width);
}

// Planes into a texture of kChannels: the planes given fill the first channels, a missing
// alpha is opaque.
template <int kChannels>
void PlanesToTexture(int height, int width, const uint8_t* const* planes, const int* strides,
                     int planeCount, Foundry::Wrapper::FnTexture<uint8_t, kChannels>& texture) {
    FitToTexture(texture, height, width);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = texture.Row(y);
        // The test on c comes before planes[c] and strides[c] are read, which matters since those
        // arrays hold only planeCount entries. With three planes and four channels, pixel x = 2
        // fills bytes 8, 9 and 10 from the planes and sets byte 11 to 255.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < kChannels; ++c)
                row[kChannels * x + c] = c < planeCount ? RowOf(planes[c], strides[c], y)[x] : 255;
    }
}

// Needs planeCount no greater than kChannels, or the last planes would receive bytes of the next
// pixel.
template <int kChannels>
void TextureToPlanes(int height, int width,
                     const Foundry::Wrapper::FnTexture<uint8_t, kChannels>& texture,
                     uint8_t* const* planes, const int* strides, int planeCount) {
    FitToTexture(texture, height, width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = texture.Row(y);
        // The step between pixels is kChannels, not planeCount: with four channels and three
        // planes, pixel x = 2 gives bytes 8, 9 and 10, and byte 11 is skipped.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < planeCount; ++c)
                RowOf(planes[c], strides[c], y)[x] = row[kChannels * x + c];
    }
}

template <typename T>
KronosImageInterleaved<T> Widened(int height, int width, const T* mask, int strideInValues,
                                  T opaque) {
    KronosImageInterleaved<T> record;
    record.height = height;
    record.width = width;
    // A null mask or an empty size gives a record that keeps the size but has null pixels and owns
    // nothing, so test pixels before using it.
    if (mask == nullptr || height < 1 || width < 1) return record;
    // The size_t cast comes first so that the whole product is computed in that type rather than
    // in int.
    record.ownedPixels = std::make_unique<T[]>(4 * static_cast<size_t>(width) * height);
    // This raw pointer stays good when the record is moved, because moving the unique_ptr does not
    // move the buffer.
    record.pixels = record.ownedPixels.get();
    // Rows are packed, and the stride is in bytes as the converters expect: 10 float pixels give
    // 160, 10 8-bit pixels give 40.
    record.rowStride = static_cast<int>(4 * sizeof(T) * width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The mask stride counts values here, so it indexes the mask directly instead of going
            // through RowOf.
            const T value = mask[static_cast<ptrdiff_t>(y) * strideInValues + x];
            T* pixel = record.pixels + 4 * (static_cast<size_t>(y) * width + x);
            pixel[0] = pixel[1] = pixel[2] = value;
            pixel[3] = opaque;
        }
    return record;
}

}  // namespace

void PlanarRGB8ToFnTexture(int height, int width, const uint8_t* red, int redStride,
                           const uint8_t* green, int greenStride, const uint8_t* blue,
                           int blueStride, FnTextureRGB8& texture) {
    // The order in this array decides the channels: entry 0 becomes channel 0, and strides must
    // follow the same order.
    const uint8_t* planes[] = {red, green, blue};
    const int strides[] = {redStride, greenStride, blueStride};
    PlanesToTexture(height, width, planes, strides, 3, texture);
}

void PlanarRGB8ToFnTexture(int height, int width, const uint8_t* red, int redStride,
                           const uint8_t* green, int greenStride, const uint8_t* blue,
                           int blueStride, FnTextureRGBA8& texture) {
    const uint8_t* planes[] = {red, green, blue};
    const int strides[] = {redStride, greenStride, blueStride};
    PlanesToTexture(height, width, planes, strides, 3, texture);
}

void PlanarRGB8AToFnTexture(int height, int width, const uint8_t* red, int redStride,
                            const uint8_t* green, int greenStride, const uint8_t* blue,
                            int blueStride, const uint8_t* alpha, int alphaStride,
                            FnTextureRGBA8& texture) {
    const uint8_t* planes[] = {red, green, blue, alpha};
    const int strides[] = {redStride, greenStride, blueStride, alphaStride};
    PlanesToTexture(height, width, planes, strides, 4, texture);
}

void FnTextureToPlanarRGB8(int height, int width, const FnTextureRGB8& texture, uint8_t* red,
                           int redStride, uint8_t* green, int greenStride, uint8_t* blue,
                           int blueStride) {
    uint8_t* planes[] = {red, green, blue};
    const int strides[] = {redStride, greenStride, blueStride};
    TextureToPlanes(height, width, texture, planes, strides, 3);
}

void FnTextureToPlanarRGB8(int height, int width, const FnTextureRGBA8& texture, uint8_t* red,
                           int redStride, uint8_t* green, int greenStride, uint8_t* blue,
                           int blueStride) {
    uint8_t* planes[] = {red, green, blue};
    const int strides[] = {redStride, greenStride, blueStride};
    TextureToPlanes(height, width, texture, planes, strides, 3);
}

void FnTextureToPlanarRGBA8(int height, int width, const FnTextureRGBA8& texture, uint8_t* red,
                            int redStride, uint8_t* green, int greenStride, uint8_t* blue,
                            int blueStride, uint8_t* alpha, int alphaStride) {
    uint8_t* planes[] = {red, green, blue, alpha};
    const int strides[] = {redStride, greenStride, blueStride, alphaStride};
    TextureToPlanes(height, width, texture, planes, strides, 4);
}

void InterleavedRGBA8ToFnTexture(int height, int width, const uint8_t* pixels, int stride,
                                 FnTextureRGBA8& texture) {
    InterleavedToTexture(height, width, pixels, stride, texture);
}

void FnTextureToInterleavedRGBA8(int height, int width, const FnTextureRGBA8& texture,
                                 uint8_t* pixels, int stride) {
    TextureToInterleaved(height, width, texture, pixels, stride);
}

void InterleavedRGBA32FToFnTexture(int height, int width, const float* pixels, int stride,
                                   FnTextureRGBA32F& texture) {
    InterleavedToTexture(height, width, pixels, stride, texture);
}

void FnTextureToInterleavedRGBA32F(int height, int width, const FnTextureRGBA32F& texture,
                                   float* pixels, int stride) {
    TextureToInterleaved(height, width, texture, pixels, stride);
}

// The class template declares these conversions without a body, so each channel type needs its own
// specialization here and a matching declaration in the header.
template <>
void KronosImageInterleavedRGBA8::ConvertToFnTexture(FnTextureRGBA8& texture) const {
    // Without this, a smaller texture would crop the image and a larger one would keep old pixels
    // around it. A texture of the right size is reused. Allocate takes width first, while the
    // converters take height first.
    if (texture.Width() != width || texture.Height() != height) texture.Allocate(width, height);
    InterleavedRGBA8ToFnTexture(height, width, pixels, rowStride, texture);
}
template <>
void KronosImageInterleavedRGBA8::ConvertFromFnTexture(const FnTextureRGBA8& texture) {
    // The texture is const and cannot be resized, so if it is smaller than the record, the pixels
    // outside it keep their old values.
    FnTextureToInterleavedRGBA8(height, width, texture, pixels, rowStride);
}
template <>
void KronosImageInterleavedRGBA32F::ConvertToFnTexture(FnTextureRGBA32F& texture) const {
    if (texture.Width() != width || texture.Height() != height) texture.Allocate(width, height);
    InterleavedRGBA32FToFnTexture(height, width, pixels, rowStride, texture);
}
template <>
void KronosImageInterleavedRGBA32F::ConvertFromFnTexture(const FnTextureRGBA32F& texture) {
    FnTextureToInterleavedRGBA32F(height, width, texture, pixels, rowStride);
}

void KronosImagePlanarRGB8::ConvertToFnTexture(FnTextureRGB8& texture) const {
    if (texture.Width() != width || texture.Height() != height) texture.Allocate(width, height);
    PlanarRGB8ToFnTexture(height, width, red, redStride, green, greenStride, blue, blueStride,
                          texture);
}

void KronosImagePlanarRGB8::ConvertFromFnTexture(const FnTextureRGB8& texture) {
    FnTextureToPlanarRGB8(height, width, texture, red, redStride, green, greenStride, blue,
                          blueStride);
}

KronosImageInterleavedRGBA8 WidenedMask(int height, int width, const uint8_t* mask, int stride) {
    // The mask's byte stride serves as a value stride, since an 8-bit value is one byte.
    return Widened<uint8_t>(height, width, mask, stride, 255);
}

KronosImageInterleavedRGBA32F WidenedMask(int height, int width, const float* mask, int stride) {
    return Widened<float>(height, width, mask, stride, 1.0f);
}
