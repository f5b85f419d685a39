#pragma once
// Images, a tile callback and a plain bilinear reference for the texture tests. The image keeps
// its rows bottom-up in memory, as the host does, so the callback hands over every rectangle
// with a negative row stride.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/quor/src/textures/QuorTexture2DFormats.h"
#include "engine/quor/src/textures/QuorTextureCache.h"

namespace quor_test {

struct TextureFormat {
    const char* name;
    int channels;  // delivered per pixel
    bool floats;
    Quor::Texture2D* (*make)();
};

template <class T>
Quor::Texture2D* MakeTextureOf() {
    return new T;
}

inline const TextureFormat kTextureFormats[] = {
    {"Texture2D1ub", 1, false, &MakeTextureOf<Quor::Texture2D1ub>},
    {"Texture2D2ub", 2, false, &MakeTextureOf<Quor::Texture2D2ub>},
    {"Texture2D4ub", 4, false, &MakeTextureOf<Quor::Texture2D4ub>},
    {"Texture2D1f", 1, true, &MakeTextureOf<Quor::Texture2D1f>},
    {"Texture2D2f", 2, true, &MakeTextureOf<Quor::Texture2D2f>},
    {"Texture2D4f", 4, true, &MakeTextureOf<Quor::Texture2D4f>},
};

class TestImage {
  public:
    TestImage(int width, int height, const TextureFormat& format)
        : mnWidth(width),
          mnHeight(height),
          mFormat(format),
          mBytes(static_cast<std::size_t>(width) * height * pixelStride()) {}

    int width() const { return mnWidth; }
    int height() const { return mnHeight; }
    const TextureFormat& format() const { return mFormat; }
    int pixelStride() const { return mFormat.channels * (mFormat.floats ? 4 : 1); }
    int rowBytes() const { return mnWidth * pixelStride(); }

    unsigned char* pixel(int x, int y) {
        return mBytes.data() + static_cast<std::size_t>(mnHeight - 1 - y) * rowBytes() +
               static_cast<std::size_t>(x) * pixelStride();
    }
    const unsigned char* pixel(int x, int y) const {
        return const_cast<TestImage*>(this)->pixel(x, y);
    }

    // Channel c of texel (x, y) as the texture's lookup reads it (bytes scaled by 1/255).
    float channel(int x, int y, int c) const {
        const unsigned char* p = pixel(x, y);
        if (!mFormat.floats) return p[c] * (1.0f / 255.0f);
        float v;
        std::memcpy(&v, p + 4 * c, 4);
        return v;
    }
    void setChannel(int x, int y, int c, float value) {
        unsigned char* p = pixel(x, y);
        if (!mFormat.floats)
            p[c] = static_cast<unsigned char>(std::lround(value * 255.0f));
        else
            std::memcpy(p + 4 * c, &value, 4);
    }
    // The expected lookup result of one texel: the kept channels expanded like the format.
    Quor::float4 texel(int x, int y) const {
        if (mFormat.channels < 4) {
            const float v = channel(x, y, 0);
            return Quor::float4(v, v, v, 1.0f);
        }
        return Quor::float4(channel(x, y, 0), channel(x, y, 1), channel(x, y, 2), channel(x, y, 3));
    }

    void fillRandom(unsigned seed) {
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int y = 0; y < mnHeight; ++y)
            for (int x = 0; x < mnWidth; ++x)
                for (int c = 0; c < mFormat.channels; ++c)
                    setChannel(x, y, c, unit(generator));
    }

  private:
    int mnWidth;
    int mnHeight;
    TextureFormat mFormat;
    std::vector<unsigned char> mBytes;
};

// Plain bilinear filtering of the image at texel position (px, py), wrapping at every edge.
inline Quor::float4 ReferenceBilinear(const TestImage& image, double px, double py) {
    const double qx = px - 0.5;
    const double qy = py - 0.5;
    const double x0 = std::floor(qx);
    const double y0 = std::floor(qy);
    const double f = qx - x0;
    const double g = qy - y0;
    auto wrap = [](long long t, int n) { return static_cast<int>(((t % n) + n) % n); };
    const int i0 = wrap(static_cast<long long>(x0), image.width());
    const int i1 = wrap(static_cast<long long>(x0) + 1, image.width());
    const int j0 = wrap(static_cast<long long>(y0), image.height());
    const int j1 = wrap(static_cast<long long>(y0) + 1, image.height());
    Quor::float4 out;
    for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<float>(
            (1 - f) * (1 - g) * image.texel(i0, j0)[c] + (1 - f) * g * image.texel(i0, j1)[c] +
            f * (1 - g) * image.texel(i1, j0)[c] + f * g * image.texel(i1, j1)[c]);
    }
    return out;
}

// Delivers rectangles of a TestImage, bottom row last in memory, with a negative row stride,
// and records every request. Called under the texture cache's lock.
class ImageCallback : public Quor::ITexture2D::ICallback {
  public:
    explicit ImageCallback(const TestImage& image) : mImage(&image) {}

    int loadTile(Quor::ITexture2D::Rect* rect, Quor::ITexture2D::ICallbackHandler* handler,
                 int flags) override {
        if ((flags & 1) != 0) return 0;
        mRequests.push_back(*rect);
        handler->submitData(mImage->pixelStride(), -mImage->rowBytes(),
                            const_cast<unsigned char*>(mImage->pixel(rect->x, rect->y)));
        return 0;
    }

    void setImage(const TestImage& image) { mImage = &image; }
    std::vector<Quor::ITexture2D::Rect> mRequests;

  private:
    const TestImage* mImage;
};

// A texture of the image's format on the cache, sized and connected to a callback.
inline Quor::Ref<Quor::Texture2D> MakeTexture(const TestImage& image,
                                              const Quor::Ref<Quor::TextureCache>& cache,
                                              Quor::Ref<ImageCallback>* callbackOut = nullptr) {
    Quor::Ref<Quor::Texture2D> texture(image.format().make());
    texture->setTextureCache(cache);
    texture->setSize(image.width(), image.height());
    Quor::Ref<ImageCallback> callback(new ImageCallback(image));
    texture->setCallback(callback);
    if (callbackOut != nullptr) *callbackOut = callback;
    return texture;
}

// The plain lookup with repeat in both directions.
inline Quor::float4 SamplePlain(const Quor::Texture2D& texture, const Quor::float4& uv,
                                float footprint) {
    return texture.sample<true, Quor::Texture2D::kRepeatRepeat>(uv, footprint);
}

inline Quor::Ref<Quor::TextureCache> MakeCache(unsigned long budget) {
    Quor::Ref<Quor::TextureCache> cache(
        static_cast<Quor::TextureCache*>(Quor::CreateTextureCache()));
    cache->setTextureCacheSize(budget);
    return cache;
}

}  // namespace quor_test
