// The reference host's textures reach the GPU whole and upright: a texture of the host's
// store, loaded through the cached texture as the renderer's materials load theirs, reads
// back texel for texel as the host's image, bottom row first.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "host/HostTextures.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"

namespace storekey {

// A texture key that asks the host's store directly.
struct StoreKey {
    marvane_host::HostTextureStore* store = nullptr;
    int32_t id = 0;

    KivMarvaneTextureKey Key() const {
        KivMarvaneTextureKey key;
        key.layerID = id;
        return key;
    }
};

inline bool MatchesKey(const StoreKey& a, const StoreKey& b) {
    return a.store == b.store && a.id == b.id;
}
inline int ComputeHash(const StoreKey& key) {
    return key.id;
}
inline bool IsNullKey(const StoreKey& key) {
    return key.store == nullptr;
}
inline int DoGetTextureSizeFunction(const StoreKey& key, RenderDrawBuffer* buffer) {
    return marvane_host::HostTextureStore::SizeCallback(key.Key(), buffer, key.store->Context());
}
inline int DoGetTexturePixels(const StoreKey& key, RenderDrawBuffer* buffer) {
    return marvane_host::HostTextureStore::PixelsCallback(key.Key(), buffer, key.store->Context());
}
inline void SetSubRect(StoreKey&, const gml::Vector4f&) {}
inline gml::Vector4f GetSubRectUVFrame(const StoreKey&) {
    return gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
}

}  // namespace storekey

namespace {

// Every texel differs from its neighbours in some channel, so that a shifted, flipped or
// misread row shows.
marvane_host::RgbaImage Pattern(int width, int height) {
    marvane_host::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 5 + x / 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 3);
            p[3] = static_cast<uint8_t>(255 - (x + y) % 64);
        }
    return image;
}

class HostTextureUpload : public GLTestContext {};

TEST_F(HostTextureUpload, HostTexturesArriveWholeWithTheirRowsUpright) {
    // The demo scene's size, and one of no power of two.
    for (const std::array<int, 2> size : {std::array{1024, 1024}, std::array{300, 170}}) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        marvane_host::HostTextureStore store;
        const marvane_host::RgbaImage source = Pattern(size[0], size[1]);
        const int32_t id = store.Add("pattern", source);
        TulGLCachedTexture texture;
        texture.SetTextureKey(TulAbstractTextureKey(storekey::StoreKey{&store, id}));
        texture.SetTexturePurpose(KivTexturePurpose::Diffuse);
        ASSERT_TRUE(texture.CacheTexture(nullptr, true, false));

        const kivtest::TextureImage image = kivtest::ReadTexture(GL_TEXTURE_2D, texture.GetGLID());
        ASSERT_EQ(image.width, size[0]);
        ASSERT_EQ(image.height, size[1]);
        int wrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* s = source.At(x, image.height - 1 - y);
                const std::array<uint8_t, 4> expected{s[2], s[1], s[0], s[3]};  // BGRA
                if (image.Texel(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        texture.DeallocateGLTexture(true);
        ExpectNoGLError();
    }
}

}  // namespace
