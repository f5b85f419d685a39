/*
 * Checks the wrappers that create, bind, upload to and delete GL objects, both by the GL state
 * they leave and by the lines they log. The deletion tests save each object's GL name first,
 * because the wrapper object is gone by the time GL is asked about it. The 3D upload tests share a
 * fixture that keeps one texture bound, and look at success, a GL error turned into an exception,
 * and an exception forced by a marker file. Many tests end by requiring that no GL error is
 * pending.
 */
#include "engine/gl/cache/KivGLGPUMemoryTracker.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "base/source/KivPaths.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLNames.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using kivtest::CacheLogCapture;

// The marker file exists for the scope's lifetime.
class GPUMemoryWrappersTest : public GLTestContext {};

TEST_F(GPUMemoryWrappersTest, DeleteTexturesResetsEveryNameAndDeletesOnlyLiveOnes) {
    GLuint live = 0, gone = 0;
    glGenTextures(1, &live);
    glBindTexture(GL_TEXTURE_2D, live);  // a name becomes a texture when first bound
    glGenTextures(1, &gone);
    glBindTexture(GL_TEXTURE_2D, gone);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &gone);
    // Covers three cases in one call: a texture that exists, the sentinel, and a name whose
    // texture has already been deleted.
    std::array<uint32_t, 3> names = {live, kInvalidGLName, gone};
    CacheLogCapture log;
    KivGLDeleteTextures(3, names.data());
    EXPECT_EQ(names, (std::array<uint32_t, 3>{kInvalidGLName, kInvalidGLName, kInvalidGLName}));
    EXPECT_EQ(glIsTexture(live), GL_FALSE);
    // The sentinel was never bound, so GL still does not know it.
    EXPECT_EQ(glIsTexture(kInvalidGLName), GL_FALSE);
    // One message is logged for each name, including the two that have nothing to delete.
    ASSERT_EQ(log.Messages().size(), 3u);
    EXPECT_EQ(log.Messages()[0], "Deleting texture # " + std::to_string(live) + " ... ");
    EXPECT_EQ(log.Messages()[1], "Deleting texture # 47789 ... ");
    ExpectNoGLError();

    // A count of zero or below returns before logging, and with -2 the null array must not be
    // read.
    KivGLDeleteTextures(0, names.data());
    KivGLDeleteTextures(-2, nullptr);
    EXPECT_EQ(log.Messages().size(), 3u);
}

TEST_F(GPUMemoryWrappersTest, DeallocationDeletesOnceAndNullsThePointer) {
    Texture2D* texture = OGLTextureAllocate(0, 16, 8);
    ASSERT_NE(texture, nullptr);
    const GLuint name = texture->objectID();
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    OGLTextureDeallocate(&texture);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    OGLTextureDeallocate(&texture);  // a second call does nothing
    OGLTextureDeallocate(nullptr);

    Framebuffer* framebuffer = OGLFBOAllocate();
    // The attachment point follows from the format: a depth format such as GL_DEPTH_COMPONENT24
    // yields GL_DEPTH_ATTACHMENT.
    Renderbuffer* depth = OGLRenderbufferAllocate(GL_DEPTH_COMPONENT24, 16, 8);
    const GLuint framebufferName = framebuffer->objectID();
    const GLuint depthName = depth->objectID();
    EXPECT_EQ(depth->attachment(), static_cast<unsigned>(GL_DEPTH_ATTACHMENT));
    OGLRenderbufferDeallocate(&depth);
    OGLFBODeallocate(&framebuffer);
    EXPECT_EQ(depth, nullptr);
    EXPECT_EQ(framebuffer, nullptr);
    EXPECT_EQ(glIsRenderbuffer(depthName), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(framebufferName), GL_FALSE);
    ExpectNoGLError();
}

TEST_F(GPUMemoryWrappersTest, RectangleTextureReportsItsFormatAndLeavesNothingBound) {
    CacheLogCapture log;
    TextureRECT* texture = OGLTextureRECTAllocate(0, 12, 5);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(glIsTexture(texture->objectID()), GL_TRUE);
    // Starting from -1 keeps a query that writes nothing from passing as "nothing bound", which is
    // 0.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_TRUE(log.Contains(
        "+TextureRECT load: RGBAbits: 8 8 8 8, Luminance bits: 0, OpenGL Format 0x8058\n"));
    const GLuint name = texture->objectID();
    OGLTextureRECTDeallocate(&texture);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    ExpectNoGLError();
}

TEST_F(GPUMemoryWrappersTest, BindingTheSentinelBindsNothingAndCreatesNoTexture) {
    // Handing an unused name straight to glBindTexture could create a texture under it, so the
    // wrapper has to bind 0 for the sentinel.
    KivGLBindTexture(GL_TEXTURE_2D, kInvalidGLName);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glIsTexture(kInvalidGLName), GL_FALSE);
    ExpectNoGLError();
}

class Texture3DUploadTest : public GPUMemoryWrappersTest {
  protected:
    // The base setup comes first because the calls after it need a current GL context.
    void SetUp() override {
        GPUMemoryWrappersTest::SetUp();
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_3D, mName);
    }
    void TearDown() override {
        glBindTexture(GL_TEXTURE_3D, 0);
        glDeleteTextures(1, &mName);
    }
    // The texture is width x 2 x 2 texels of 4 bytes, so a width of 2 reads 2 * 2 * 2 * 4 = 32
    // bytes, the size of the arrays in the tests.
    void Upload(int32_t width, const uint8_t* texels) {
        KivGLTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        texels);
    }
    GLuint mName = 0;
};

TEST_F(Texture3DUploadTest, GoodUploadLogsItsFormat) {
    CacheLogCapture log;
    const std::array<uint8_t, 32> texels{};
    EXPECT_NO_THROW(Upload(2, texels.data()));
    EXPECT_TRUE(log.Contains(
        "+Texture3D load: RGBAbits: 8 8 8 8, Luminance bits: 0, OpenGL Format 0x8058\n"));
    ExpectNoGLError();
}

TEST_F(Texture3DUploadTest, FailedUploadThrowsWithTheErrorTextAndLeavesNoErrorPending) {
    CacheLogCapture log;
    try {
        // A negative width makes GL raise GL_INVALID_VALUE; the wrapper must consume that error
        // before throwing, or the final check would find it.
        Upload(-1, nullptr);
        FAIL() << "no exception";
    } catch (const ExceptionOGL& e) {
        EXPECT_STREQ(e.message, "invalid value");
        EXPECT_EQ(e.code, 0u);
    }
    EXPECT_TRUE(log.Contains("Texture 3D ERROR invalid value!\n"));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), mName);  // left bound as the caller had it
    ExpectNoGLError();
}

TEST_F(Texture3DUploadTest, MarkerFileMakesSuccessfulUploadsThrowWithTheirDataInPlace) {
    const ScopedMarkerFile marker(kKivRandom3DTextureThrowFile);
    // The pattern runs from 1 to 7 * 31 + 1 = 218, so no two bytes are equal and a shifted or
    // partial upload would show.
    std::array<uint8_t, 32> texels{};
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(7 * i + 1);
    try {
        // The exception comes after the data has reached GL, which the read-back below proves.
        Upload(2, texels.data());
        FAIL() << "no exception";
    } catch (const ExceptionOGL& e) {
        EXPECT_STREQ(e.message, kKivOGLRandom3DTextureThrow);
    }
    std::array<uint8_t, 32> back{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    // Puts back GL's default pack alignment, so the change does not leak into later reads on this
    // context.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(back, texels);
    ExpectNoGLError();
}

}  // namespace
