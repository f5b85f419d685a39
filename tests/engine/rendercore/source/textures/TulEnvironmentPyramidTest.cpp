/*
 * An environment texture gets a second GL texture, a 3D volume whose slices are filled from a
 * series of host requests at different sizes. The fixture binds a host, caches the record and
 * reads the volume back, and the tests compare its texels with the host's pattern. They cover the
 * number of requests, the wrap-around of images smaller than their slice, and sources smaller than
 * the usual slice. The last test calls the 3D texture functions directly, without a host.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "engine/rendercore/source/textures/Kiv3DTexture.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "opengl_core/KivGLNames.h"
#include "tests/engine/rendercore/source/textures/FakeTextureHost.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

using kivtest::FakeTextureHost;
using kivtest::KeyOf;

class EnvironmentPyramidTest : public GLTestContext {
  protected:
    void TearDown() override { mTexture.DeallocateGLTexture(true); }

    // Key and purpose must be set before caching, since the purpose is what asks for the pyramid.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    kivtest::TextureImage BuildPyramid(FakeTextureHost& host) {
        mTexture.SetTextureKey(KeyOf(host));
        mTexture.SetTexturePurpose(KivTexturePurpose::SphereEnvironment);
        EXPECT_TRUE(mTexture.CacheTexture(nullptr, true, false));
        EXPECT_NE(mTexture.GetDiscreteShininess3DGLID(), kInvalidGLName);
        return kivtest::ReadTexture(GL_TEXTURE_3D, mTexture.GetDiscreteShininess3DGLID());
    }

    TulGLCachedTexture mTexture;
};

// Allows a difference of 1 per channel for rounding. The bytes are promoted to int before
// subtracting, so a negative difference does not wrap.
bool Near(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > 1) return false;
    return true;
}

TEST_F(EnvironmentPyramidTest, ThirteenRequestsFillEverySlice) {
    FakeTextureHost host;
    host.width = 144;
    host.height = 72;
    host.uniform = true;
    const int before = host.pixelRequests;
    const auto volume = BuildPyramid(host);
    EXPECT_EQ(host.pixelRequests - before, 1 + 13);  // the texture itself, then the pyramid
    // The source is twice this size in each direction; the slices stay at 72 × 36.
    ASSERT_EQ(volume.width, 72);
    ASSERT_EQ(volume.height, 36);
    ASSERT_EQ(volume.depth, kTulEnvironmentSlices);
    const std::array<uint8_t, 4> black = {0, 0, 0, 0};
    for (int32_t z = 0; z < volume.depth; ++z) {
        SCOPED_TRACE(z);
        // Slices 1 and 2 hold a small image in their lower-left corner, black elsewhere.
        const bool corner = z == 1 || z == 2;
        EXPECT_TRUE(Near(volume.Texel(0, 0, z), host.colour));
        EXPECT_TRUE(Near(volume.Texel(36, 18, z), corner ? black : host.colour));
        // The far corner has the host's colour even in slices 1 and 2, because the small image
        // wraps around the slice edges and leaves the middle black.
        EXPECT_TRUE(Near(volume.Texel(71, 35, z), host.colour));
    }
    ExpectNoGLError();
}

TEST_F(EnvironmentPyramidTest, SmallImagesWrapAroundTheirSlice) {
    FakeTextureHost host;
    host.width = 72;
    host.height = 36;
    const auto volume = BuildPyramid(host);
    // Slice 1 holds the 24 × 12 delivery, rows bottom-up: its memory row 0 is the host's
    // bottom row. The column after it repeats its first column, the slice's last column
    // its last one.
    const auto smallPixel = [&](int32_t x, int32_t memoryRow) {
        // The delivery takes every third host pixel each way and counts rows from the top, so
        // small pixel (5, 0) is host pixel (15, 33).
        return host.Pixel(x * 72 / 24, (11 - memoryRow) * 36 / 12);
    };
    EXPECT_EQ(volume.Texel(0, 0, 1), smallPixel(0, 0));
    EXPECT_EQ(volume.Texel(24, 0, 1), smallPixel(0, 0));
    EXPECT_EQ(volume.Texel(71, 0, 1), smallPixel(23, 0));
    EXPECT_EQ(volume.Texel(5, 12, 1), smallPixel(5, 0));   // the row after: the first row
    EXPECT_EQ(volume.Texel(5, 35, 1), smallPixel(5, 11));  // the slice's last: the last row
    // In the far corner the wrap gives the image's first texel, not its last.
    EXPECT_EQ(volume.Texel(71, 35, 1), smallPixel(0, 0));
}

TEST_F(EnvironmentPyramidTest, SmallSourceStillDefinesEverySliceAndStripsStayInside) {
    // Both sizes are below 72 × 36, and the volume then takes the source's size.
    for (const auto& [width, height] : {std::pair{64, 32}, std::pair{8, 4}}) {
        SCOPED_TRACE(width);
        FakeTextureHost host;
        host.width = width;
        host.height = height;
        host.uniform = true;
        const auto volume = BuildPyramid(host);
        ASSERT_EQ(volume.width, width);
        ASSERT_EQ(volume.height, height);
        // Slices 1 and 2 are left out because their middle may be black.
        for (int32_t z = 3; z < volume.depth; ++z)
            EXPECT_TRUE(Near(volume.Texel(width / 2, height / 2, z), host.colour)) << z;
        ExpectNoGLError();
        // The key points at a host that ends with this pass, so the textures go now and the next
        // pass binds a new host before caching.
        mTexture.DeallocateGLTexture(true);
    }
}

TEST_F(EnvironmentPyramidTest, OversizedSliceImageIsNotWritten) {
    uint8_t pixels[4 * 4 * 4];
    std::fill(std::begin(pixels), std::end(pixels), 200);
    RenderDrawBuffer image;
    image.pixels = pixels;
    image.rowBytes = 16;
    image.imageWidth = image.imageHeight = 4;
    image.tileRect = KivVRect{0, 0, 4, 4};
    image.bitsPerChannel = 8;
    unsigned name = KivCreate3DTexture(image, 2);
    // A 4 × 4 image does not fit a slice size of 3 × 3, so the update must leave slice 1 as it
    // was.
    KivUpdate3DTexture(name, 1, image, false, KivVPoint{3, 3});
    const auto volume = kivtest::ReadTexture(GL_TEXTURE_3D, name);
    EXPECT_EQ(volume.Texel(1, 1, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // An image exactly as large as the slice size is accepted.
    KivUpdate3DTexture(name, 1, image, true, KivVPoint{4, 4});
    EXPECT_EQ(kivtest::ReadTexture(GL_TEXTURE_3D, name).Texel(3, 3, 1),
              (std::array<uint8_t, 4>{200, 200, 200, 200}));
    ExpectNoGLError();
    // No record owns this name, so the fixture's TearDown would not release it.
    glDeleteTextures(1, &name);
}

}  // namespace
