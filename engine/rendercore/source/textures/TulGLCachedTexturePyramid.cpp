// The blurred-levels pyramid of environment maps: slice 0 holds the environment at the
// size of the first delivery (normally 72 × 36), slices 1 and 2 small deliveries with
// wrapped borders in their lower-left corner, slices 3 to 12 ever smaller deliveries
// enlarged again to the slice size, and slices 13 to 15 repeat the most blurred level, so
// that a shader can pick the slice that fits a surface's shininess.

#include <algorithm>
#include <cstdlib>

#include "engine/rendercore/source/textures/Kiv3DTexture.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/rendercore/source/textures/TulHostTextureLoad.h"

namespace {

constexpr int32_t kPixelBytes = 4;
constexpr int32_t kFirstLevelWidth = 72;
constexpr int32_t kFirstLevelHeight = 36;
struct SmallLevel {
    int32_t slice, width, height;
};
constexpr SmallLevel kSmallLevels[] = {{1, 24, 12}, {2, 8, 4}};
constexpr int32_t kFirstBlurredSlice = 3;
constexpr int32_t kBlurredLevels = 10;  // divisors 1 to 10 of the first level's size

}  // namespace

bool TulGLCachedTexture::CacheImagePyramidFromMarvane(KivMVTextureRequest& request) {
    request.xDivisor = 1;
    request.yDivisor = 1;
    request.wholeImage = true;
    request.subRect = nullptr;
    KivMVTextureResponse response;
    const auto load = [&](int32_t width, int32_t height) {
        request.maxWidth = width;
        request.maxHeight = height;
        return TulLoadHostTexture(request, response);
    };

    if (!load(kFirstLevelWidth, kFirstLevelHeight)) return false;
    DeleteTextureID(&mBlurredLevelsTexture);
    mBlurredLevelsTexture = KivCreate3DTexture(response.buffer, kTulEnvironmentSlices);
    const KivVPoint sliceSize{TulTileHeight(response.buffer), TulTileWidth(response.buffer)};
    KivUpdate3DTexture(mBlurredLevelsTexture, 0, response.buffer, false, sliceSize);

    for (const SmallLevel& level : kSmallLevels) {
        if (!load(level.width, level.height)) return false;
        KivUpdate3DTexture(mBlurredLevelsTexture, level.slice, response.buffer, true, sliceSize);
    }

    // Enlarged to the slice actually made, so that a source smaller than the first level
    // still fills every slice.
    int32_t slice = kFirstBlurredSlice;
    for (int32_t k = 1; k <= kBlurredLevels; ++k, ++slice) {
        if (!load(kFirstLevelWidth / k, kFirstLevelHeight / k)) return false;
        ResizePixelBufferIntoCache(sliceSize, response.buffer);
        KivUpdate3DTexture(mBlurredLevelsTexture, slice, mPreservedPixels, false, sliceSize);
    }
    for (; slice < kTulEnvironmentSlices; ++slice)
        KivUpdate3DTexture(mBlurredLevelsTexture, slice, mPreservedPixels, false, sliceSize);
    DestroyPreservedPixelsCache();
    return true;
}

void TulGLCachedTexture::ResizePixelBufferIntoCache(const KivVPoint& size,
                                                    const RenderDrawBuffer& source) {
    if (!ReallocatePixelCacheFor(source, &size)) return;
    if (mPreservedPixels.pixels == nullptr || source.pixels == nullptr || size.v < 1 || size.h < 1)
        return;
    if (source.bitsPerChannel != 8 || !TulDeliveredTileIsReadable(source, kPixelBytes)) return;
    const int32_t rows = TulTileHeight(source);
    const int32_t columns = TulTileWidth(source);
    const float sy = static_cast<float>(rows) / static_cast<float>(size.v);
    const float sx = static_cast<float>(columns) / static_cast<float>(size.h);
    const size_t stride = static_cast<size_t>(std::llabs(int64_t{source.rowBytes}));
    const auto pixel = [&](int32_t y, int32_t x) {
        return source.pixels + static_cast<size_t>(y) * stride +
               static_cast<size_t>(x) * kPixelBytes;
    };
    uint8_t* out = mPreservedPixels.pixels;
    for (int32_t i = 0; i < size.v; ++i) {
        const float y = static_cast<float>(i) * sy;
        const int32_t iy = std::min(static_cast<int32_t>(y), rows - 1);
        const float fy = y - static_cast<float>(iy);
        const int32_t iy1 = iy + 1 < rows ? iy + 1 : iy;
        for (int32_t j = 0; j < size.h; ++j) {
            const float x = static_cast<float>(j) * sx;
            const int32_t ix = std::min(static_cast<int32_t>(x), columns - 1);
            const float fx = x - static_cast<float>(ix);
            const int32_t ix1 = ix + 1 < columns ? ix + 1 : ix;
            const uint8_t* p00 = pixel(iy, ix);
            const uint8_t* p01 = pixel(iy, ix1);
            const uint8_t* p10 = pixel(iy1, ix);
            const uint8_t* p11 = pixel(iy1, ix1);
            for (int32_t c = 0; c < kPixelBytes; ++c) {
                // (1 − f) a + f b written as a + f (b − a): exact where a = b, so that
                // truncation never takes one off a repeated value.
                const float upper = p00[c] + fx * (static_cast<float>(p01[c]) - p00[c]);
                const float lower = p10[c] + fx * (static_cast<float>(p11[c]) - p10[c]);
                *out++ = static_cast<uint8_t>(upper + fy * (lower - upper));
            }
        }
    }
}
