// A view's GL texture on the real offscreen context: its texels are the view's bytes, the
// pool deletes it on release, and views that cannot have one end without.
#include <GL/glew.h>

#include <vector>

#include "engine/imageinterpolator/KivIISourceImage.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

class KivIISourceImageGLTest : public GLTestContext {};

// Fields not set here are zero. The buffer only points at the caller's pixels, which must outlive
// its use.
RenderDrawBuffer Buffer(int rows, int columns, int bits, uint8_t* pixels) {
    RenderDrawBuffer buffer{};
    buffer.imageHeight = rows;
    buffer.imageWidth = columns;
    buffer.bitsPerChannel = bits;
    buffer.pixels = pixels;
    return buffer;
}

TEST_F(KivIISourceImageGLTest, AnEightBitViewsTextureHoldsItsBytesUntilThePoolIsReleased) {
    std::vector<uint8_t> bytes(3 * 2 * 4);
    // The factor 17 is odd, so the 24 values differ even after wrapping at 256 (i = 15 gives 258,
    // stored as 2). A swapped channel or row would therefore show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(17 * i + 3);
    KivMasterImageInterpolationResourcePool pool;
    KivIISourceImage view(&pool);
    ASSERT_TRUE(view.AllocateForCopyOf(Buffer(2, 3, 8, bytes.data()), true));
    ASSERT_TRUE(view.PushToTheGPU());
    // The name is copied so that it can still be queried after the release.
    const GLuint name = static_cast<GLuint>(view.fTexture);
    ASSERT_EQ(glIsTexture(name), GL_TRUE);
    std::vector<uint8_t> texels(bytes.size(), 0);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reading as BGRA returns the channels in the order of the view's bytes, so the two vectors
    // compare directly. The alignment then goes back to 4, GL's default.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(texels, bytes);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    pool.ReleaseResources();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_TRUE(pool.TextureSlots().empty());
}

TEST_F(KivIISourceImageGLTest, CopyingAnotherViewDeletesTheOwnTexture) {
    std::vector<uint8_t> bytes(4 * 4, 200);
    KivMasterImageInterpolationResourcePool pool;
    KivIISourceImage view(&pool);
    KivIISourceImage other(&pool);
    ASSERT_TRUE(view.AllocateForCopyOf(Buffer(2, 2, 8, bytes.data()), true));
    ASSERT_TRUE(other.AllocateForCopyOf(Buffer(2, 2, 8, bytes.data()), true));
    ASSERT_TRUE(view.PushToTheGPU());
    const GLuint name = static_cast<GLuint>(view.fTexture);
    // This overload copies from a view. The texture must be gone right after the call, without
    // waiting for the pool's release.
    ASSERT_TRUE(view.AllocateForCopyOf(other, true));
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    pool.ReleaseResources();
}

TEST_F(KivIISourceImageGLTest, FloatViewsNeedNoTextureAndOtherDepthsGetNone) {
    KivMasterImageInterpolationResourcePool pool;
    // 16 bytes per pixel hold four 32-bit channels; the 16-bit view below needs only half of them.
    std::vector<uint8_t> bytes(2 * 2 * 16, 0);
    KivIISourceImage floats(&pool);
    ASSERT_TRUE(floats.AllocateForCopyOf(Buffer(2, 2, 32, bytes.data()), true));
    // Success here means that nothing had to be uploaded, whereas the 16-bit view's push fails.
    // Neither may leave a slot in the pool.
    EXPECT_TRUE(floats.PushToTheGPU());
    EXPECT_EQ(floats.fTexture, KivIISourceImage::kNoTexture);

    KivIISourceImage shorts(&pool);
    ASSERT_TRUE(shorts.AllocateForCopyOf(Buffer(2, 2, 16, bytes.data()), true));
    EXPECT_FALSE(shorts.PushToTheGPU());
    EXPECT_EQ(shorts.fTexture, KivIISourceImage::kNoTexture);
    EXPECT_TRUE(pool.TextureSlots().empty());
    pool.ReleaseResources();
}

}  // namespace
