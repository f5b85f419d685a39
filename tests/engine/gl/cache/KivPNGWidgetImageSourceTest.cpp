// The PNG cache as the widgets' image source: an image the host gives comes with its
// texture, its size and its quad, once per name; one it does not give is no image.

#include "engine/gl/cache/KivPNGWidgetImageSource.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/source/KivAlloc.h"
#include "engine/gl/cache/KivPNGResourceManager.h"
#include "state/source/RenderDrawBuffer.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

constexpr int32_t kImageWidth = 6;
constexpr int32_t kImageHeight = 3;

// The host's decoded "handle.png": opaque white RGBA rows; every other name is missing.
int16_t ProvideHandle(const char* name, char* destination, int32_t size) {
    if (std::strcmp(name, "handle.png") != 0 ||
        size != static_cast<int32_t>(sizeof(RenderDrawBuffer)))
        return -43;
    auto& record = *reinterpret_cast<RenderDrawBuffer*>(destination);
    auto* pixels = static_cast<uint8_t*>(KIV_ALLOC(4 * kImageWidth * kImageHeight, true));
    std::memset(pixels, 255, 4 * kImageWidth * kImageHeight);
    record = RenderDrawBuffer{};
    record.pixels = pixels;
    record.rowBytes = 4 * kImageWidth;
    record.imageWidth = kImageWidth;
    record.imageHeight = kImageHeight;
    record.tileRect = KivVRect{0, 0, kImageHeight, kImageWidth};
    const int16_t rgba[4] = {0, 1, 2, 3};
    std::memcpy(record.channelPositions, rgba, sizeof rgba);
    record.bitsPerChannel = 8;
    return 0;
}

}  // namespace

class PNGWidgetImageSource : public GLTestContext {
  protected:
    void TearDown() override { mCache.ReleaseGPUResources(); }
    KivPNGResourceManager mCache{&ProvideHandle};
};

TEST_F(PNGWidgetImageSource, GivesTheHostsImageWithItsSizeAndQuad) {
    KivPNGWidgetImageSource source(&mCache);
    KivWidgetImage image;
    ASSERT_TRUE(source.GetWidgetImage("handle.png", 1.0f, image));
    EXPECT_EQ(image.width, kImageWidth);
    EXPECT_EQ(image.height, kImageHeight);
    EXPECT_EQ(glIsTexture(image.texture), GL_TRUE);
    ASSERT_NE(image.quad, nullptr);
    EXPECT_EQ(image.quad->mVertexCount, 6u);
    KivWidgetImage again;
    ASSERT_TRUE(source.GetWidgetImage("handle.png", 1.0f, again));
    EXPECT_EQ(again.quad, image.quad);
    EXPECT_EQ(mCache.CachedCount(), 1u);

    KivWidgetImage missing;
    EXPECT_FALSE(source.GetWidgetImage("other.png", 1.0f, missing));
    EXPECT_EQ(missing.quad, nullptr);
    KivPNGWidgetImageSource none(nullptr);
    EXPECT_FALSE(none.GetWidgetImage("handle.png", 1.0f, missing));
}
