/*
 * These tests take a GL texture record through its whole path: request to the host, delivery,
 * check, upload, and optional extras such as kept pixels, lighting matrices and the environment
 * pyramid. A test binds a fake host, sets its flags or limits, caches, and then reads the texture
 * back or queries the record. Failed deliveries, null keys and minimal GL are followed to the
 * state they leave behind. The UV padding arithmetic is tested on its own, and the final tests
 * upload draw buffers directly, with no host involved.
 */
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>

#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "tests/engine/rendercore/source/textures/FakeTextureHost.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

using kivtest::Delivery;
using kivtest::FakeTextureHost;
using kivtest::KeyOf;

// Each test gets a fresh record, whose GL textures are released explicitly in TearDown and not
// left to the destructor.
class GLCachedTextureTest : public GLTestContext {
  protected:
    void TearDown() override { mTexture.DeallocateGLTexture(true); }

    // Sets the two things a cache call needs. The key holds a pointer to the host, so later
    // changes to the host show in the next delivery, and the host must outlive the caching calls.
    void Bind(FakeTextureHost& host, int32_t purpose = KivTexturePurpose::Diffuse) {
        mTexture.SetTextureKey(KeyOf(host));
        mTexture.SetTexturePurpose(purpose);
    }
    // Texel (x, y) of the GL texture against the host pixel it must hold: GL rows run
    // bottom-up, host rows top-down.
    static void ExpectTexelsFromHost(const kivtest::TextureImage& image,
                                     const FakeTextureHost& host, int32_t x, int32_t y) {
        // With 5 rows, texel row 0 is compared with host row 4 and texel row 4 with host row 0.
        EXPECT_EQ(image.Texel(x, y), host.Pixel(x, image.height - 1 - y)) << x << ", " << y;
    }

    TulGLCachedTexture mTexture;
};

TEST_F(GLCachedTextureTest, WholeTextureArrivesWithHostRowsFlipped) {
    FakeTextureHost host;
    host.width = 7;
    host.height = 5;
    Bind(host);
    ASSERT_TRUE(mTexture.CacheTexture(nullptr, true, false));
    EXPECT_TRUE(mTexture.IsEnabled());
    EXPECT_EQ(mTexture.ChannelCount(), 4);
    EXPECT_EQ(mTexture.CachedWidth(), 7);
    EXPECT_EQ(mTexture.CachedHeight(), 5);
    EXPECT_FLOAT_EQ(mTexture.UVScale()[0], 1.0f);  // no flags: any size, not rounded
    const auto image = kivtest::ReadTexture(GL_TEXTURE_2D, mTexture.GetGLID());
    ASSERT_EQ(image.width, 7);
    ASSERT_EQ(image.height, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            ExpectTexelsFromHost(image, host, x, y);

    const int requests = host.pixelRequests;
    // The second argument is false here, which lets an existing texture stand; the calls that
    // expect a new delivery pass true.
    EXPECT_TRUE(mTexture.CacheTextureFromMarvane(nullptr, false, false, nullptr, false, false,
                                                 false, nullptr, false));
    EXPECT_EQ(host.pixelRequests, requests);  // cached already: nobody asked
    ExpectNoGLError();
}

TEST_F(GLCachedTextureTest, RectangleUpdateChangesOnlyItsTexels) {
    FakeTextureHost host;
    host.width = 8;
    host.height = 6;
    Bind(host);
    ASSERT_TRUE(mTexture.CacheTexture(nullptr, true, false));
    // A copy by value keeps the old pattern for comparison, since the record reads from host
    // itself.
    const FakeTextureHost before = host;
    // The new generation shifts the blue byte by 50, so a texel from the wrong delivery cannot
    // pass for the right one.
    host.generation = 1;
    const KivVRect changed{1, 2, 4, 6};  // top, left, bottom, right; rows 1 to 3 from the top
    // The rectangle is held until the next cache call, which uploads just that part and clears the
    // pending state.
    mTexture.SetSubrectTextureUpdate(changed);
    ASSERT_TRUE(mTexture.CacheTextureFromMarvane(nullptr, true, false, nullptr, false, false, false,
                                                 nullptr, false));
    EXPECT_FALSE(mTexture.UpdatePending());
    const auto image = kivtest::ReadTexture(GL_TEXTURE_2D, mTexture.GetGLID());
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            // The rectangle lands at y = rows - bottom: texture rows 2 to 4.
            const bool inside = x >= 2 && x < 6 && y >= 6 - 4 && y < 6 - 1;
            ExpectTexelsFromHost(image, inside ? host : before, x, y);
        }
    ExpectNoGLError();
}

TEST_F(GLCachedTextureTest, UnusableDeliveriesFailAndAreNeverRead) {
    // For the 8 × 8 host these mean a null pixel pointer, a 4 × 4 image in place of 8 × 8, and
    // rows of 16 bytes where 32 are needed.
    for (const Delivery delivery : {Delivery::NoPixels, Delivery::Smaller, Delivery::ShortRows}) {
        SCOPED_TRACE(static_cast<int>(delivery));
        FakeTextureHost host;
        host.delivery = delivery;
        TulGLCachedTexture texture;
        texture.SetTextureKey(KeyOf(host));
        texture.SetTexturePurpose(KivTexturePurpose::Diffuse);
        EXPECT_FALSE(texture.CacheTexture(nullptr, true, false));
        // A failed delivery disables the record and leaves no GL texture behind.
        EXPECT_FALSE(texture.IsEnabled());
        EXPECT_FALSE(texture.HasGLTexture());

        // The pixel cache takes the transparent stand-in instead.
        ASSERT_TRUE(texture.DoCacheTexturePixels(TulCachedTexture::kDefaultPixelCacheMaximumSize));
        const RenderDrawBuffer& kept = texture.PreservedPixels();
        EXPECT_EQ(kept.imageWidth, 2);
        EXPECT_EQ(kept.imageHeight, 2);
        ASSERT_NE(kept.pixels, nullptr);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(kept.pixels[i], 0);
    }
}

TEST_F(GLCachedTextureTest, NullKeyDisablesTheRecord) {
    // The wrapper is not empty here, but its key is null because it has no host. The fake's
    // request functions follow that pointer unchecked, so caching has to stop before it asks.
    mTexture.SetTextureKey(TulAbstractTextureKey(kivtest::FakeHostKey{nullptr, 1}));
    mTexture.SetTexturePurpose(KivTexturePurpose::Diffuse);
    EXPECT_FALSE(mTexture.CacheTexture(nullptr, true, false));
    EXPECT_FALSE(mTexture.IsEnabled());
    EXPECT_EQ(mTexture.GetGLID(), kInvalidGLName);
}

TEST_F(GLCachedTextureTest, KeptPixelsAreCopiedBeforeThePyramidReusesTheHostMemory) {
    FakeTextureHost host;
    host.width = 72;
    host.height = 36;
    Bind(host, KivTexturePurpose::SphereEnvironment);
    // The sixth argument asks for the pixels to be kept. The host delivers into one block that the
    // pyramid requests then overwrite, so the record needs its own copy before they start.
    ASSERT_TRUE(mTexture.CacheTextureFromMarvane(nullptr, true, false, nullptr, false, true, false,
                                                 nullptr, false));
    EXPECT_NE(mTexture.GetDiscreteShininess3DGLID(), kInvalidGLName);
    const RenderDrawBuffer& kept = mTexture.PreservedPixels();
    ASSERT_NE(kept.pixels, nullptr);
    ASSERT_EQ(kept.imageWidth, 72);
    ASSERT_EQ(kept.imageHeight, 36);
    // Memory row 0 is the image's bottom row.
    for (int32_t row = 0; row < 36; ++row)
        for (int32_t x = 0; x < 72; x += 7) {
            // Rows are packed at 288 bytes, so row 1, column 7 starts at byte 316.
            const uint8_t* p = kept.pixels + (static_cast<size_t>(row) * 72 + x) * 4;
            const auto expected = host.Pixel(x, 35 - row);
            ASSERT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}), expected)
                << x << ", " << row;
        }
}

TEST_F(GLCachedTextureTest, MinimalModeKeepsPixelsWithoutAnyGLTexture) {
    FakeTextureHost host;
    Bind(host);
    KivHardwareSupportFlags minimal;
    minimal.fMinimalOpenGL = minimal.minimalOpenGLShading = true;
    // With neither a GL texture nor kept pixels there is nothing to show for the call, so it
    // reports failure.
    EXPECT_FALSE(mTexture.CacheTextureFromMarvane(&minimal, true, false, nullptr, false, false,
                                                  false, nullptr, false));
    // Keeping the pixels is enough for success, even though no GL texture is made.
    EXPECT_TRUE(mTexture.CacheTextureFromMarvane(&minimal, true, false, nullptr, false, true, false,
                                                 nullptr, false));
    EXPECT_FALSE(mTexture.HasGLTexture());
    EXPECT_EQ(mTexture.PixelCacheCapacity(), 8u * 8u * 4u);
    // The size counts GL memory, so the 256 bytes in the pixel cache do not appear in it.
    EXPECT_EQ(mTexture.QueryTextureSizeFromMarvane(&minimal), 0u);
}

TEST_F(GLCachedTextureTest, PowerOfTwoHardwareAsksForPowerOfTwoSizes) {
    FakeTextureHost host;
    host.width = 6;
    host.height = 3;
    Bind(host);
    KivHardwareSupportFlags flags;
    // Without support for other sizes, 6 × 3 is requested as 8 × 4.
    flags.fNonPowerOfTwoTextures = false;
    ASSERT_TRUE(mTexture.CacheTexture(&flags, true, false));
    const auto image = kivtest::ReadTexture(GL_TEXTURE_2D, mTexture.GetGLID());
    // The host rounds the request up to powers of two itself, so the image fills it.
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 4);
    // The size is in bytes: 32 texels of 4 bytes make 128.
    EXPECT_EQ(mTexture.QueryTextureSizeFromMarvane(&flags), 8u * 4u * 4u);
}

TEST_F(GLCachedTextureTest, ImageBasedLightGetsLightingMatricesTextureAndPyramid) {
    FakeTextureHost host;
    host.width = 256;
    host.height = 128;
    host.uniform = true;
    host.colour = {255, 255, 255, 255};
    Bind(host, KivTexturePurpose::IBL);
    // The light colour passed is a default KivColor, so matrix values near 1 must come from the
    // host's white pixels and not from this colour.
    KivColor black;
    ASSERT_TRUE(mTexture.CacheTextureFromMarvane(nullptr, true, false, &black, false, false, false,
                                                 nullptr, true));
    // A uniform environment of radiance 1 gives irradiance / pi of about 1.
    ASSERT_TRUE(mTexture.SphericalHarmonicsValid());
    // Element 15 is the last of the 4 × 4 matrix, the constant term, which is what remains when
    // light is equal from all directions.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(mTexture.SphericalHarmonicMatrix(channel)[15], 0.99895f, 0.01f);
    EXPECT_EQ(mTexture.CachedWidth(), 256);  // the lighting image was 128 x 64
    EXPECT_TRUE(mTexture.HasGLTexture());
    EXPECT_NE(mTexture.GetDiscreteShininess3DGLID(), kInvalidGLName);
    // One request is for the lighting image, one for the texture itself and 13 are for the
    // pyramid.
    EXPECT_EQ(host.pixelRequests, 2 + 13);

    // A host that delivers nothing still lights with the light colour.
    FakeTextureHost silent;
    silent.delivery = Delivery::NoPixels;
    TulGLCachedTexture light;
    light.SetTextureKey(KeyOf(silent));
    light.SetTexturePurpose(KivTexturePurpose::IBL);
    KivColor white{1.0f, 1.0f, 1.0f};
    // The call reports failure because there is no texture, yet the lighting matrices must be
    // valid afterwards.
    EXPECT_FALSE(light.CacheTextureFromMarvane(nullptr, true, false, &white, false, false, false,
                                               nullptr, true));
    ASSERT_TRUE(light.SphericalHarmonicsValid());
    // The tolerance is tighter than above because the value comes from the colour, not from
    // summing an image.
    EXPECT_NEAR(light.SphericalHarmonicMatrix(1)[15], 0.99895f, 1e-3f);
    // The lighting-only call can succeed with this host, since it does not need a texture.
    EXPECT_TRUE(light.CacheIBLTextureFromMarvaneSphericalHarmonicsOnly(&white, true));
    EXPECT_FALSE(light.HasGLTexture());
}

TEST(UVPaddingTest, SubRectangleIsWidenedOrRejected) {
    // uv and frame each hold two start and end pairs. When throws is set, frame is not read.
    struct Case {
        float uv[4];
        float frame[4];
        bool throws;
    };
    // Each side moves out by 0.01, so 0.2 to 0.4 becomes 0.19 to 0.41, and an empty range at 0.5
    // opens to 0.49 to 0.51. The full range stays within 0 to 1, and a start beyond its end is
    // refused.
    const Case cases[] = {
        {{0.2f, 0.4f, 0.2f, 0.4f}, {0.19f, 0.41f, 0.19f, 0.41f}, false},
        {{0.5f, 0.5f, 0.2f, 0.4f}, {0.49f, 0.51f, 0.19f, 0.41f}, false},
        {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, false},
        {{0.6f, 0.4f, 0.2f, 0.4f}, {}, true},
    };
    for (const Case& c : cases) {
        TulGLCachedTexture texture;
        const gml::Vector4f uv(c.uv[0], c.uv[1], c.uv[2], c.uv[3]);
        texture.SetUVSubRect(&uv);
        if (c.throws) {
            EXPECT_THROW(texture.UpdateUVPaddingForUVSubRect(), int);
            continue;
        }
        texture.UpdateUVPaddingForUVSubRect();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(texture.PaddedUVFrame()[i], c.frame[i], 1e-6);
    }
    TulGLCachedTexture texture;
    const gml::Vector4f uv(0.2f, 0.4f, 0.2f, 0.4f);
    texture.SetUVSubRect(&uv);
    texture.UpdateUVPaddingForUVSubRect();
    // The ratio is measured against the widened frame: 0.01 of padding over 0.41 - 0.19 = 0.22,
    // about 0.045.
    EXPECT_NEAR(texture.PaddingRatios()[0], 0.01f / 0.22f, 1e-5);
    // EXPECT_THROW checks the type alone, so the error code needs a catch; the failure inside the
    // block covers the case where nothing is thrown.
    try {
        TulGLCachedTexture bad;
        const gml::Vector4f inverted(0.6f, 0.4f, 0.2f, 0.4f);
        bad.SetUVSubRect(&inverted);
        bad.UpdateUVPaddingForUVSubRect();
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, kTulInvalidInputThrown);
    }
}

TEST_F(GLCachedTextureTest, SourceSizeLimitsThePaddingToFortyPixels) {
    FakeTextureHost host;
    host.width = 8000;
    host.height = 8000;
    Bind(host);
    // The limit keeps the delivery tiny, where the full image would take 256 million bytes. The
    // source size remains the announced 8000, and the padding depends on that.
    mTexture.ForceCachedTextureSizeLimits(KivVPoint{4, 4});
    ASSERT_TRUE(mTexture.CacheTexture(nullptr, true, false));
    EXPECT_EQ(mTexture.SourceWidth(), 8000);
    long long width = 0, height = 0;
    mTexture.GetSourceTextureSize(width, height);
    EXPECT_EQ(width, 8000);
    EXPECT_EQ(height, 8000);
    const gml::Vector4f uv(0.2f, 0.4f, 0.2f, 0.4f);
    mTexture.SetUVSubRect(&uv);
    // Padding of 0.01 would be 80 pixels of 8000. Held to 40 pixels it is 0.005, so the frame runs
    // from 0.195 to 0.405. Caching comes first because it is what makes the source size known.
    mTexture.UpdateUVPaddingForUVSubRect();
    EXPECT_NEAR(mTexture.PaddedUVFrame()[0], 0.195f, 1e-6);
    EXPECT_NEAR(mTexture.PaddedUVFrame()[1], 0.405f, 1e-6);
}

TEST_F(GLCachedTextureTest, DrawBufferUploadAndResetToUncached) {
    uint8_t pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    RenderDrawBuffer buffer;
    buffer.pixels = pixels;
    buffer.rowBytes = 8;
    buffer.imageWidth = buffer.imageHeight = 2;
    buffer.tileRect = KivVRect{0, 0, 2, 2};
    buffer.bitsPerChannel = 8;
    // The pixels come straight from the caller, so no key or host is set.
    ASSERT_TRUE(mTexture.CacheTextureFromDrawBuffer(buffer));
    const auto image = kivtest::ReadTexture(GL_TEXTURE_2D, mTexture.GetGLID());
    // Buffer row 0 becomes texture row 0 with no flip, so texel (1, 1) holds the last four bytes.
    EXPECT_EQ(image.Texel(1, 1), (std::array<uint8_t, 4>{13, 14, 15, 16}));

    // Both the tile and the width are empty, which leaves nothing to upload.
    RenderDrawBuffer empty = buffer;
    empty.tileRect = KivVRect{0, 0, 0, 0};
    empty.imageWidth = 0;
    EXPECT_FALSE(mTexture.CacheTextureFromDrawBuffer(empty));
    EXPECT_FALSE(mTexture.HasGLTexture());  // the previous one was released first

    // Reset enables the record again after the failed upload, empties its pixel cache and sets the
    // UV scale to -1, a value that caching replaces.
    mTexture.Reset();
    EXPECT_TRUE(mTexture.IsEnabled());
    EXPECT_FLOAT_EQ(mTexture.UVScale()[0], -1.0f);
    EXPECT_EQ(mTexture.PixelCacheCapacity(), 0u);
}

TEST_F(GLCachedTextureTest, RectangleRefreshUsesTheBuffersChannelsAndDepth) {
    // A luminance-alpha texture refreshed by a two-channel rectangle: L goes to red,
    // green and blue, the second channel to alpha.
    uint8_t pixels[4 * 4 * 4] = {};
    RenderDrawBuffer buffer;
    buffer.pixels = pixels;
    buffer.rowBytes = 16;
    buffer.imageWidth = buffer.imageHeight = 4;
    buffer.tileRect = KivVRect{0, 0, 4, 4};
    buffer.bitsPerChannel = 8;
    ASSERT_TRUE(mTexture.CacheTextureFromDrawBuffer(buffer));
    uint8_t update[2 * 1 * 2] = {200, 100, 50, 25};
    RenderDrawBuffer rect = buffer;
    rect.pixels = update;
    // Four bytes for a tile two columns wide make two channels a pixel.
    rect.rowBytes = 4;
    // Rows in the tile count from the top, so row 0 of 4 lands at texture row 3.
    rect.tileRect = KivVRect{0, 1, 1, 3};  // the top row, columns 1 and 2
    EXPECT_TRUE(KivUpdateOpenGLTexture(mTexture.GetGLID(), rect));
    const auto image = kivtest::ReadTexture(GL_TEXTURE_2D, mTexture.GetGLID());
    EXPECT_EQ(image.Texel(1, 3), (std::array<uint8_t, 4>{200, 200, 200, 100}));
    EXPECT_EQ(image.Texel(2, 3), (std::array<uint8_t, 4>{50, 50, 50, 25}));
    // Column 0 lies outside the rectangle and keeps its zeros.
    EXPECT_EQ(image.Texel(0, 3), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    rect.rowBytes = 6;  // three channels: GL would read four a pixel
    EXPECT_FALSE(KivUpdateOpenGLTexture(mTexture.GetGLID(), rect));
    rect.pixels = nullptr;
    // The row length goes back to a valid one, so the null pixels alone are the reason for
    // refusal.
    rect.rowBytes = 4;
    EXPECT_FALSE(KivUpdateOpenGLTexture(mTexture.GetGLID(), rect));
    EXPECT_FALSE(KivUpdateOpenGLTexture(kInvalidGLName, rect));
    // The refused updates must return before they cause a GL error.
    ExpectNoGLError();
}

}  // namespace
