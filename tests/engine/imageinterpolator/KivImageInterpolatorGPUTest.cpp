// The image interpolator's GL side on the real offscreen context: the GPU blend of its two
// views against the linear mix, the views it cannot blend, the multi-pass renderer fetched
// at each use, and the textures of 8-bit results deleted on the GL thread only.

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

constexpr int32_t kWidth = 12, kHeight = 7;

class ImageInterpolatorGPU : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mPreviousProvider = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
        interpolator.SetMultiPassRendererSource([this] { return master.get(); });
    }
    void TearDown() override {
        interpolator.ReleaseGPUResources();
        interpolator.SourceImagesChanged();
        glUseProgram(0);
        KivSetShaderSourceProvider(mPreviousProvider);
    }

    // View v of a two-view sequence at `bits`: bytes that differ by pixel, channel and view.
    static uint8_t Byte(int v, int32_t x, int32_t y, int c) {
        return static_cast<uint8_t>(v == 0 ? 20 * x + 30 * c + y : 250 - 15 * y - 40 * c + x);
    }
    void AddViews(int bits) {
        for (int v = 0; v < 2; ++v) {
            std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 16, 0);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 4; ++c)
                        bytes[(static_cast<size_t>(y) * kWidth + x) * 4 + c] = Byte(v, x, y, c);
            RenderDrawBuffer buffer{};
            buffer.imageHeight = kHeight;
            buffer.imageWidth = kWidth;
            buffer.tileRect = KivVRect{0, 0, kHeight, kWidth};
            buffer.bitsPerChannel = bits;
            buffer.pixels = bytes.data();
            KivIISourceImage view(&interpolator.Pool());
            ASSERT_TRUE(view.AllocateForCopyOf(buffer, true));
            view.fOffset = static_cast<float>(v);
            KivMarvaneTextureKey key;
            key.MakeDefaultMarvaneTextureKey(7 + v, "views");
            view.fTextureKey = TulAbstractTextureKey(key);
            ASSERT_TRUE(interpolator.AddImageToSourceSequence(view));
        }
    }
    static std::vector<uint8_t> Texels(GLuint texture) {
        std::vector<uint8_t> texels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }
    static void ExpectMix(GLuint texture, float t) {
        const std::vector<uint8_t> texels = Texels(texture);
        int off = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float expected = (1.0f - t) * Byte(0, x, y, c) + t * Byte(1, x, y, c);
                    const uint8_t got = texels[(static_cast<size_t>(y) * kWidth + x) * 4 + c];
                    if (std::abs(got - expected) > 1.01f) ++off;
                }
        EXPECT_EQ(off, 0) << "at t = " << t;
    }

    std::unique_ptr<KivMasterRenderer> master = std::make_unique<KivMasterRenderer>();
    RenderState* state = nullptr;
    KivImageInterpolator interpolator{&state};

  private:
    KivResourceProviderCallback mPreviousProvider = nullptr;
};

TEST_F(ImageInterpolatorGPU, BlendOfTwoViewsIsTheirLinearMixRowForRow) {
    AddViews(8);
    unsigned texture = 0;
    ASSERT_TRUE(interpolator.InterpolateBetweenImagesGPU(&texture, 0.25f));
    EXPECT_EQ(texture, interpolator.BlendRenderTarget().colorTexture);
    ExpectMix(texture, 0.25f);
    // The renderer is fetched at each use: a new one, after the old is gone, serves.
    master = std::make_unique<KivMasterRenderer>();
    ASSERT_TRUE(interpolator.InterpolateBetweenImagesGPU(&texture, 0.75f));
    ExpectMix(texture, 0.75f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Outside the views' range, or without a renderer, nothing is drawn.
    EXPECT_FALSE(interpolator.InterpolateBetweenImagesGPU(&texture, 1.5f));
    master.reset();
    EXPECT_FALSE(interpolator.InterpolateBetweenImagesGPU(&texture, 0.5f));

    const GLuint framebuffer = static_cast<GLuint>(interpolator.BlendFramebuffer());
    interpolator.ReleaseGPUResources();
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_FALSE);
    interpolator.SourceImagesChanged();
}

TEST_F(ImageInterpolatorGPU, FloatViewsHaveNoTexturesAndAreNotBlended) {
    AddViews(32);
    unsigned texture = 47789;
    EXPECT_FALSE(interpolator.InterpolateBetweenImagesGPU(&texture, 0.5f));
    EXPECT_EQ(texture, 47789u);
}

// An 8-bit result gets a texture; dropping the sequence on a worker thread (a ray-trace
// tile load) keeps it for the GL thread, whose next release deletes it.
TEST_F(ImageInterpolatorGPU, EightBitResultTexturesAreDeletedOnTheGLThreadOnly) {
    AddViews(8);
    KivIISourceImage result(nullptr);
    ASSERT_TRUE(interpolator.InterpolateBetweenImages(result, 0.5f, 8, 0));
    const GLuint texture = static_cast<GLuint>(result.fTexture);
    ASSERT_EQ(glIsTexture(texture), GL_TRUE);
    std::thread([this] { interpolator.SourceImagesChanged(); }).join();
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    EXPECT_EQ(interpolator.Pool().PendingTextures().size(), 1u);
    EXPECT_EQ(interpolator.Pool().LiveChunkCount(), 0u);
    interpolator.ReleaseGPUResources();
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_TRUE(interpolator.Pool().PendingTextures().empty());
}

}  // namespace
