// The example texture host serves its checkerboard by name as a host does (the buffer
// pointed at the host's pixels, whole images only, sizes must agree), its key follows the
// key rules, and the GL texture cache uploads the checkerboard through the key.

#include "engine/rendercore/example/texture_adapters/TulExampleTextureHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/rendercore/source/textures/TulGLTextureCache.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

// The checkerboard as described: light where row / 32 + column / 32 is even.
uint8_t ExpectedGrey(int32_t row, int32_t column) {
    // Integer division gives the number of the square: row 33, column 70 is square (1, 2), whose
    // sum 3 is odd, so the grey is 10.
    return (row / 32 + column / 32) % 2 == 0 ? 200 : 10;
}

// The host keeps its pixels in a global holder, so these tests empty it on both sides; otherwise
// the entry counts they check would depend on which tests ran before.
class ExampleTextureHost : public ::testing::Test {
  protected:
    void SetUp() override { ExampleTextureHostDestroy(); }
    void TearDown() override { ExampleTextureHostDestroy(); }

    // Builds a pixel request. The fields not set here are zero, so pixels stays null until the
    // host fills it in, and the refused cases rely on that. Without a rectangle the request
    // carries an all-zero one, which means the whole image.
    static RenderDrawBuffer Asking(int32_t side, const KivVRect& rect = {}) {
        RenderDrawBuffer buffer{};
        buffer.imageWidth = side;
        buffer.imageHeight = side;
        buffer.tileRect = rect;
        return buffer;
    }
};

TEST_F(ExampleTextureHost, NoiseIsTheCheckerboardOfOpaqueGreys) {
    ExampleTextureHostInitialize();
    ASSERT_EQ(gExampleTexturePixelHolder.size(), 1u);
    const RenderDrawBuffer& noise = *gExampleTexturePixelHolder.front().second;
    EXPECT_EQ(gExampleTexturePixelHolder.front().first, "Noise1");
    ASSERT_EQ(noise.imageWidth, 256);
    ASSERT_EQ(noise.imageHeight, 256);
    ASSERT_EQ(noise.rowBytes, 1024);
    ASSERT_EQ(noise.bitsPerChannel, 8);
    // The steps 5 and 3 share no factor with 32, so the samples drift through the squares and also
    // fall close to their edges, at a fraction of the cost of reading all pixels.
    for (int32_t row = 0; row < 256; row += 5)
        for (int32_t column = 0; column < 256; column += 3) {
            // A pixel takes 4 bytes and a row 256 · 4 = 1024, so there is no padding between rows.
            const uint8_t* px = noise.pixels + row * 1024 + column * 4;
            const uint8_t grey = ExpectedGrey(row, column);
            ASSERT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}),
                      (std::array<uint8_t, 4>{grey, grey, grey, 255}))
                << "row " << row << " column " << column;
        }
    // The corners of the description.
    EXPECT_EQ(noise.pixels[0], 200);
    // Column 32 opens the second square of the first row, 0 + 1 odd and so dark; one square
    // further down the sum is 1 + 1, light again.
    EXPECT_EQ(noise.pixels[32 * 4], 10);
    EXPECT_EQ(noise.pixels[32 * 1024 + 32 * 4], 200);
}

TEST_F(ExampleTextureHost, PixelRequestsAnswerWholeImagesOfTheRightSizeOnly) {
    const TulExampleTextureKey noise{"Noise1"};
    // The size call fills in the dimensions and still returns the failure code, so a caller has to
    // judge by the dimensions: a known name gives 256, an unknown one leaves the width at zero.
    RenderDrawBuffer size{};
    EXPECT_EQ(ExampleHostGetTextureSize(noise, &size), kTulExampleHostFailure);  // never read
    EXPECT_EQ(size.imageWidth, 256);
    EXPECT_EQ(size.imageHeight, 256);
    EXPECT_EQ(gExampleTexturePixelHolder.size(), 1u);  // created by the first request

    // The refused cases each break one rule: a rectangle covering part of the image, a requested
    // size that is not the image's, and a name the host does not hold.
    const struct {
        const char* what;
        const char* name;
        RenderDrawBuffer buffer;
        bool served;
    } cases[] = {
        {"all-zero rectangle", "Noise1", Asking(256), true},
        {"whole rectangle", "Noise1", Asking(256, KivVRect{0, 0, 256, 256}), true},
        {"part", "Noise1", Asking(256, KivVRect{0, 0, 128, 128}), false},
        {"other size", "Noise1", Asking(128), false},
        {"unknown name", "Noise2", Asking(256), false},
    };
    for (const auto& c : cases) {
        // The host writes into the buffer it is given, so each case works on a copy of its
        // constant entry.
        RenderDrawBuffer buffer = c.buffer;
        const int result = ExampleHostGetTexturePixels(TulExampleTextureKey{c.name}, &buffer);
        if (c.served) {
            EXPECT_EQ(result, 0) << c.what;
            // A host's answer: the buffer points at the host's own block, nothing copied.
            EXPECT_EQ(buffer.pixels, gExampleTexturePixelHolder.front().second->pixels) << c.what;
            EXPECT_EQ(buffer.rowBytes, 1024) << c.what;
            EXPECT_EQ(buffer.bitsPerChannel, 8) << c.what;
        } else {
            EXPECT_EQ(result, kTulExampleHostFailure) << c.what;
            EXPECT_EQ(buffer.pixels, nullptr) << c.what;
        }
    }
    RenderDrawBuffer unknownSize{};
    ExampleHostGetTextureSize(TulExampleTextureKey{"Noise2"}, &unknownSize);
    EXPECT_EQ(unknownSize.imageWidth, 0);
}

TEST_F(ExampleTextureHost, DestroyFreesAndTheNextRequestCreatesAgain) {
    // Initialising does not look for an existing entry: two calls leave two. Destroy then has to
    // empty the holder completely, not remove one entry.
    ExampleTextureHostInitialize();
    ExampleTextureHostInitialize();
    EXPECT_EQ(gExampleTexturePixelHolder.size(), 2u);
    ExampleTextureHostDestroy();
    EXPECT_TRUE(gExampleTexturePixelHolder.empty());
    RenderDrawBuffer size{};
    // With the holder empty, a size request is enough to build the image again, so no explicit
    // initialisation is needed after a destroy.
    ExampleHostGetTextureSize(TulExampleTextureKey{"Noise1"}, &size);
    EXPECT_EQ(gExampleTexturePixelHolder.size(), 1u);
    EXPECT_EQ(size.imageWidth, 256);
}

TEST(ExampleTextureKey, NamesMatchTheEmptyNameIsNullAndEveryKeyHashesToMinusOne) {
    const TulAbstractTextureKey a(TulExampleTextureKey{"Noise1"});
    const TulAbstractTextureKey b(TulExampleTextureKey{"Noise1"});
    const TulAbstractTextureKey other(TulExampleTextureKey{"Other"});
    const TulAbstractTextureKey empty(TulExampleTextureKey{""});
    EXPECT_TRUE(TulTextureKeysMatch(a, b));
    EXPECT_FALSE(TulTextureKeysMatch(a, other));
    EXPECT_TRUE(empty.IsNullKey());
    EXPECT_FALSE(a.IsNullKey());
    // All keys share one hash, so the hash can never tell two textures apart; that is left
    // entirely to TulTextureKeysMatch.
    for (const auto* key : {&a, &other, &empty})
        EXPECT_EQ(key->ComputeHash(), -1);
    const gml::Vector4f frame = a.GetSubRectUVFrame();
    EXPECT_EQ(frame.x() + frame.y() + frame.z() + frame.w(), 0.0f);
}

// Uploading needs a GL context, hence a fixture apart from the one above. The host creates its
// pixels when the cache asks for them, so they are freed here.
class ExampleTextureUpload : public GLTestContext {
  protected:
    void TearDown() override { ExampleTextureHostDestroy(); }
};

TEST_F(ExampleTextureUpload, TextureCacheUploadsTheCheckerboardThroughTheKey) {
    TulGLTextureCache cache;
    const auto record =
        cache.CreateOrGetCachedTexture(TulAbstractTextureKey(TulExampleTextureKey{"Noise1"}), 0)
            .lock();
    const auto missing =
        cache.CreateOrGetCachedTexture(TulAbstractTextureKey(TulExampleTextureKey{"Noise2"}), 0)
            .lock();
    // Both keys are registered before this call, so a single pass meets a texture the host serves
    // and one it refuses; the refused record stays without a GL texture.
    cache.CacheAllUncachedTextures();
    ASSERT_TRUE(record->HasGLTexture());
    EXPECT_FALSE(missing->HasGLTexture());  // the host has no such texture

    const kivtest::TextureImage image = kivtest::ReadTexture(GL_TEXTURE_2D, record->GetGLID());
    // The sizes are asserted first because the loops below read texels up to row and column 255.
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 256);
    // The host's first row in memory is texture row 0 (v = 0), as the upload reads forward.
    for (int32_t y = 0; y < 256; y += 7)
        for (int32_t x = 0; x < 256; x += 11) {
            // The test would notice an upside-down upload: with eight squares per side, row square
            // r would become 7 - r, which flips the parity, so texel (0, 0) would read 10 and not
            // 200.
            const uint8_t grey = ExpectedGrey(y, x);
            ASSERT_EQ(image.Texel(x, y), (std::array<uint8_t, 4>{grey, grey, grey, 255}))
                << x << ", " << y;
        }
    // Clearing while the test still runs brings any GL error from deleting textures before the
    // check that follows.
    cache.ClearCache();
    ExpectNoGLError();
}

}  // namespace
