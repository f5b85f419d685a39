/*
 * Checks how the sketch pattern texture is chosen, loaded and kept. A loaded custom ground-plane
 * texture is served first; otherwise the host is asked for its pen image, and a generated grey
 * pattern takes over if that is missing or unusable. The result lives in a shared pointer owned by
 * the caller, here the fixture, and is reused until its GL texture is deallocated. The fake host's
 * answer and call list are static, so the fixture resets them before each test.
 */
#include "engine/gl/cache/KivSketchPatternTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

enum class PenAnswer { Missing, Image, FewerRows };

// The host's provider with or without "SketchPen.png": a 2 × 2 image of red, green, blue
// and white texels (red, green, blue, alpha rows, top row first), or one that claims fewer
// rows than its tile.
struct PenHost {
    static PenAnswer& Answer() {
        static PenAnswer answer = PenAnswer::Missing;
        return answer;
    }
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }
    static int16_t Provide(const char* name, char* destination, int32_t size) {
        // Recorded before the answer is chosen, so refused requests are counted too.
        Calls().emplace_back(name);
        if (Answer() == PenAnswer::Missing ||
            size != static_cast<int32_t>(sizeof(RenderDrawBuffer)))
            return -43;
        static const uint8_t texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                           0,   0, 255, 255, 255, 255, 255, 255};
        auto& image = *reinterpret_cast<RenderDrawBuffer*>(destination);
        image.pixels = static_cast<uint8_t*>(KIV_ALLOC(sizeof texels, true));
        std::memcpy(image.pixels, texels, sizeof texels);
        image.rowBytes = 8;
        image.imageWidth = 2;
        // FewerRows claims one row for a tile of two, which makes the record contradict itself
        // while its pixel block remains complete.
        image.imageHeight = Answer() == PenAnswer::FewerRows ? 1 : 2;
        image.tileRect = KivVRect{0, 0, 2, 2};
        const int16_t rgba[4] = {0, 1, 2, 3};
        std::memcpy(image.channelPositions, rgba, sizeof rgba);
        image.bitsPerChannel = 8;
        return 0;
    }
};

// The pattern is a 4 x 4 grid of blocks, 64 texels wide and high, in grey steps of 17. The bottom
// row holds steps 0 to 3 (0 to 51) and the top row steps 12 to 15 (204 to 255). The samples sit at
// block edges, where a shift by one texel would show.
TEST(SketchPatternFallback, SixteenGreyBlocksBrightestTopRight) {
    RenderDrawBuffer image;
    ASSERT_TRUE(KivMakeSketchPatternFallback(image));
    EXPECT_EQ(image.rowBytes, 1024);
    EXPECT_EQ(image.imageWidth, 256);
    EXPECT_EQ(image.imageHeight, 256);
    EXPECT_EQ(image.bitsPerChannel, 8);
    const auto texel = [&](int row, int column) {
        const uint8_t* t = image.pixels + row * 1024 + column * 4;
        return std::array<uint8_t, 4>{t[0], t[1], t[2], t[3]};
    };
    EXPECT_EQ(texel(0, 255), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(texel(255, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    const int firstRow[4] = {204, 221, 238, 255};
    const int lastRow[4] = {0, 17, 34, 51};
    for (int block = 0; block < 4; ++block) {
        EXPECT_EQ(texel(63, block * 64 + 63)[0], firstRow[block]);
        EXPECT_EQ(texel(192, block * 64)[1], lastRow[block]);
    }
    EXPECT_EQ(texel(64, 0)[2], 136);  // second row of blocks starts at 17 x 8
    // The generator leaves the pixel block to its caller, who must return it to the engine
    // allocator.
    KivMemoryFree(image.pixels);
}

class SketchPatternTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        PenHost::Calls().clear();
        PenHost::Answer() = PenAnswer::Missing;
    }
    void TearDown() override {
        // Some tests end without a pattern having been made, hence the null check.
        if (mPattern != nullptr) mPattern->DeallocateGLTexture(true);
    }
    // The function returns a weak pointer. Locking it gives the tests a null pointer for no
    // pattern and otherwise a reference of their own; mPattern or the custom argument keeps the
    // texture alive until then.
    boost::shared_ptr<const TulGLCachedTexture> Get(
        int groundPlane = 1, const boost::shared_ptr<const TulGLCachedTexture>& custom = nullptr,
        KivResourceProviderCallback provider = &PenHost::Provide) {
        return KivGetCachedSketchPatternTexture(mPattern, groundPlane, custom, provider).lock();
    }

    boost::shared_ptr<TulGLCachedTexture> mPattern;
};

TEST_F(SketchPatternTest, WithoutTheHostsPenTheFallbackIsLoadedOnceAndServed) {
    CountingAllocatorHooks hooks;
    const auto texture = Get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, mPattern);
    ASSERT_TRUE(texture->HasGLTexture());
    EXPECT_EQ(PenHost::Calls(), (std::vector<std::string>{"SketchPen.png"}));
    const kivtest::TextureImage image = kivtest::ReadTexture(GL_TEXTURE_2D, texture->GetGLID());
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 256);
    // The strides of 21 and 19 do not divide the block size, so the 13 x 14 = 182 samples fall at
    // varying places in all the blocks without a comparison of all 65536 texels.
    for (int y = 0; y < 256; y += 21)
        for (int x = 0; x < 256; x += 19) {
            const uint8_t grey = KivSketchPatternFallbackGrey(y, x);
            ASSERT_EQ(image.Texel(x, y), (std::array<uint8_t, 4>{grey, grey, grey, 255}))
                << x << ", " << y;
        }
    EXPECT_EQ(hooks.LiveBlocks(), 0u);  // the fallback's pixels went back

    // As long as the GL texture exists, the second request is served from mPattern without asking
    // the host.
    EXPECT_EQ(Get(), texture);
    EXPECT_EQ(PenHost::Calls().size(), 1u);

    // Deallocating removes the GL texture but leaves mPattern set. The next request must therefore
    // test for a loaded texture and not just for a non-null pointer, and it asks the host again.
    mPattern->DeallocateGLTexture(true);  // the cacher's release
    const auto reloaded = Get();
    ASSERT_NE(reloaded, nullptr);
    EXPECT_TRUE(reloaded->HasGLTexture());
    EXPECT_EQ(PenHost::Calls().size(), 2u);
    ExpectNoGLError();
}

TEST_F(SketchPatternTest, TheHostsPenIsUploadedInItsOwnColours) {
    PenHost::Answer() = PenAnswer::Image;
    CountingAllocatorHooks hooks;
    const auto texture = Get();
    ASSERT_NE(texture, nullptr);
    const kivtest::TextureImage image = kivtest::ReadTexture(GL_TEXTURE_2D, texture->GetGLID());
    ASSERT_EQ(image.width, 2);
    // Read back as blue, green, red, alpha: red, green, blue, white.
    EXPECT_EQ(image.Texel(0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(image.Texel(1, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(image.Texel(0, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(hooks.LiveBlocks(), 0u);

    // The changed answer has no effect while a texture is loaded, so the pen must be deallocated
    // before the next request.
    PenHost::Answer() = PenAnswer::FewerRows;
    mPattern->DeallocateGLTexture(true);
    const auto fallback = Get();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->CachedWidth(), 256);  // an unreadable pen gives the fallback
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    ExpectNoGLError();
}

TEST_F(SketchPatternTest, GroundPlanePatternWinsAndNoGroundPlaneOrProviderGivesNone) {
    auto custom = boost::make_shared<TulGLCachedTexture>();
    custom->SetGLID(123);  // a name stands for a loaded self-illumination texture
    // The custom texture is returned as it is, without a host request and without filling the
    // caller's cache pointer.
    EXPECT_EQ(Get(1, custom), custom);
    EXPECT_TRUE(PenHost::Calls().empty());
    EXPECT_EQ(mPattern, nullptr);

    // A negative ground plane index yields no pattern at all, not even the fallback, and the host
    // is not consulted.
    EXPECT_EQ(Get(-1), nullptr);
    EXPECT_TRUE(PenHost::Calls().empty());

    // A missing provider differs from a provider without the image: the fallback is not used and
    // the result is null.
    EXPECT_EQ(Get(0, nullptr, nullptr), nullptr);
    ASSERT_NE(mPattern, nullptr);  // replaced by a new, unloaded texture
    EXPECT_FALSE(mPattern->HasGLTexture());
}

}  // namespace
