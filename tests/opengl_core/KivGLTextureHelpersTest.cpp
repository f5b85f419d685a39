/*
 * Checks the loading of host pixel buffers into 2D textures by uploading small images and reading
 * texels, sizes and parameters back from GL. A HostBuffer owns the bytes and describes them, the
 * fixture's Load passes them on with common arguments, and the returned name, error code and
 * coverage are compared. The tests go through padding to powers of two, sampling settings, refused
 * buffers and a failed allocation. That last case swaps a global allocation hook, which TearDown
 * clears again.
 */
#include "opengl_core/KivGLTextureHelpers.h"

#include <vector>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "opengl_core/KivGLNames.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

// A host buffer over its own bytes, origin at the top left.
struct HostBuffer {
    // Rows are packed tightly: 5 by 5 with 4 channels gives 100 bytes and rowBytes 20. The pixel
    // pointer refers to the vector's storage, so the vector must not be resized, and a copy of the
    // struct would still point at the original's bytes.
    HostBuffer(int32_t width, int32_t height, int32_t channels)
        : bytes(static_cast<size_t>(width) * height * channels) {
        buffer.pixels = bytes.data();
        buffer.rowBytes = width * channels;
        buffer.imageWidth = width;
        buffer.imageHeight = height;
        buffer.tileRect = {0, 0, height, width};
        buffer.bitsPerChannel = 8;
    }
    std::vector<uint8_t> bytes;
    RenderDrawBuffer buffer;
};

GLint Integer(GLenum query) {
    GLint v = 0;
    glGetIntegerv(query, &v);
    return v;
}

// Needs the texture bound on the active unit. A level that was never defined reports a width of 0,
// which is how missing mipmaps would show.
GLint Level(GLenum parameter, GLint level = 0) {
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &v);
    return v;
}

GLint Parameter(GLenum parameter) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &v);
    return v;
}

// The texture's level 0 in the given format, rows bottom-up as GL stores them.
std::vector<uint8_t> TextureBytes(GLuint texture, GLenum format, int32_t channels) {
    // The binding comes first because the size queries below read from the bound texture.
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint8_t> bytes(static_cast<size_t>(Level(GL_TEXTURE_WIDTH)) *
                               Level(GL_TEXTURE_HEIGHT) * channels);
    // With alignment 1 each row takes exactly width times channels bytes, as the vector's size
    // assumes. The default of 4 is set again after the read, and the function leaves no 2D texture
    // bound.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

void* RefuseAllocation(uint64_t, const char*, int32_t, bool) {
    return nullptr;
}

class GLTextureLoadTest : public GLTestContext {
  protected:
    void TearDown() override {
        glBindTexture(GL_TEXTURE_2D, 0);
        // The hook is global, so it is cleared here as well in case a failed ASSERT ended the test
        // while allocations were still refused.
        g3DMallocFunction = nullptr;
    }

    // By default no existing texture is passed, filtering is nearest, no mipmaps are made and both
    // axes repeat. The coverage pointer may be null.
    static unsigned Load(RenderDrawBuffer& buffer, int& error, float* coverage,
                         unsigned existing = kInvalidGLName, bool nearest = true,
                         bool mipmaps = false, unsigned wrap = GL_REPEAT) {
        return KivLoadOpenGLTexture(error, buffer, nearest, mipmaps, false, coverage, existing,
                                    wrap, wrap);
    }
};

}  // namespace

// Both sides grow from 5 to 8, so the image covers 5/8 = 0.625 of each axis. Column 5 repeats
// column 4, column 6 is zero and column 7 holds column 0; rows follow the same pattern. A linear
// sample at either image edge thus blends with a matching texel, also when it wraps from 0 to the
// far side.
TEST_F(GLTextureLoadTest, FiveByFiveIsPaddedToEightByEightWithWrapAroundTexels) {
    HostBuffer host(5, 5, 4);
    auto pixel = [&](int x, int y) { return &host.bytes[static_cast<size_t>((y * 5 + x) * 4)]; };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Red is different for every pixel, from 100 to 124, so a misplaced texel cannot pass.
            // Pixel (4, 2) is blue 14, green 52, red 114, alpha 200.
            uint8_t* p = pixel(x, y);  // blue, green, red, alpha
            p[0] = static_cast<uint8_t>(10 + x);
            p[1] = static_cast<uint8_t>(50 + y);
            p[2] = static_cast<uint8_t>(100 + x + 5 * y);
            p[3] = 200;
        }
    int error = -1;
    float coverage[2] = {0.0f, 0.0f};
    const unsigned texture = Load(host.buffer, error, coverage);
    ASSERT_NE(texture, kInvalidGLName);
    EXPECT_EQ(error, kKivNoError);
    EXPECT_FLOAT_EQ(coverage[0], 0.625f);
    EXPECT_FLOAT_EQ(coverage[1], 0.625f);

    const std::vector<uint8_t> texels = TextureBytes(texture, GL_BGRA, 4);
    ASSERT_EQ(texels.size(), 8u * 8u * 4u);
    // A null pointer stands for four zero bytes. Texel (7, 2) is read at byte (2 * 8 + 7) * 4 =
    // 92.
    auto expectTexel = [&](int x, int y, const uint8_t* want) {
        const uint8_t* got = &texels[static_cast<size_t>((y * 8 + x) * 4)];
        const uint8_t zero[4] = {0, 0, 0, 0};
        if (want == nullptr) want = zero;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], want[i]) << "texel (" << x << ", " << y << ") byte " << i;
    };
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x)
            expectTexel(x, y, pixel(x, y));
        expectTexel(5, y, pixel(4, y));  // repeats the last column
        expectTexel(6, y, nullptr);
        expectTexel(7, y, pixel(0, y));  // wraps to the first column
    }
    for (int x = 0; x < 5; ++x) {
        expectTexel(x, 5, pixel(x, 4));  // repeats the last row
        expectTexel(x, 6, nullptr);
        expectTexel(x, 7, pixel(x, 0));  // wraps to the first row
    }
    // Of the nine texels where the extra rows and columns meet, only these two carry pixels. The
    // other seven are zero, including (7, 5) and (5, 7).
    expectTexel(5, 5, pixel(4, 4));
    expectTexel(7, 7, pixel(0, 0));
    for (auto [x, y] : {std::pair{7, 5}, {5, 7}, {6, 5}, {5, 6}, {6, 6}, {6, 7}, {7, 6}})
        expectTexel(x, y, nullptr);
    glDeleteTextures(1, &texture);
    ExpectNoGLError();
}

// Only the width grows, from 3 to 4, so coverage is 0.75 and 1. The single extra column is both
// the one after the image and the last, and the wrapped pixel wins over a repeat of 12. In the
// second row the corner rule applies, giving 10 and not that row's first pixel, 13.
TEST_F(GLTextureLoadTest, SingleChannelThreeByTwoBecomesFourByTwo) {
    HostBuffer host(3, 2, 1);
    for (int i = 0; i < 6; ++i)
        host.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(10 + i);
    int error = -1;
    float coverage[2] = {0.0f, 0.0f};
    const unsigned texture = Load(host.buffer, error, coverage);
    ASSERT_NE(texture, kInvalidGLName);
    EXPECT_FLOAT_EQ(coverage[0], 0.75f);
    EXPECT_FLOAT_EQ(coverage[1], 1.0f);
    const std::vector<uint8_t> red = TextureBytes(texture, GL_RED, 1);
    const std::vector<uint8_t> expected = {10, 11, 12, 10,   // (3, 0) wraps to pixel (0, 0)
                                           13, 14, 15, 10};  // the last texel is pixel (0, 0)
    EXPECT_EQ(red, expected);
    glDeleteTextures(1, &texture);
}

TEST_F(GLTextureLoadTest, PowerOfTwoImageIsUploadedAsItIs) {
    HostBuffer host(4, 4, 2);
    for (size_t i = 0; i < host.bytes.size(); ++i)
        host.bytes[i] = static_cast<uint8_t>(i * 3);
    int error = -1;
    float coverage[2] = {0.0f, 0.0f};
    const unsigned texture = Load(host.buffer, error, coverage);
    ASSERT_NE(texture, kInvalidGLName);
    EXPECT_FLOAT_EQ(coverage[0], 1.0f);
    EXPECT_FLOAT_EQ(coverage[1], 1.0f);
    const std::vector<uint8_t> luminanceAlpha = TextureBytes(texture, GL_LUMINANCE_ALPHA, 2);
    EXPECT_EQ(luminanceAlpha, host.bytes);
    glDeleteTextures(1, &texture);
}

// The two wrap arguments differ on purpose: all three axes end up with the first one. Nearest
// filtering also wins over mipmaps for the minifying filter, even though the levels are generated.
TEST_F(GLTextureLoadTest, SamplingMipmapsAndPixelStoreFollowTheArguments) {
    HostBuffer host(8, 8, 4);
    GLuint previous = KivGenGLName(KivGLNameKind::Texture);
    glBindTexture(GL_TEXTURE_2D, previous);
    // A leftover row length of 3 would skew the upload of 8-pixel rows. The load sets it to 0 and
    // leaves it there, while the texture binding is put back.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    int error = -1;
    const unsigned texture = KivLoadOpenGLTexture(error, host.buffer, true, true, false, nullptr,
                                                  kInvalidGLName, GL_CLAMP_TO_EDGE, GL_REPEAT);
    ASSERT_NE(texture, kInvalidGLName);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(previous));
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(Integer(GL_UNPACK_ROW_LENGTH), 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(Parameter(wrap), GL_CLAMP_TO_EDGE);
    // Level 3 of an 8-texel side is 8 / 2 / 2 / 2 = 1 texel wide.
    EXPECT_EQ(Level(GL_TEXTURE_WIDTH, 3), 1) << "mipmaps were generated";

    int again = -1;
    EXPECT_EQ(KivLoadOpenGLTexture(again, host.buffer, false, true, false, nullptr, texture,
                                   GL_REPEAT, GL_CLAMP_TO_EDGE),
              texture)
        << "an existing texture is reused";
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLuint names[2] = {previous, texture};
    glDeleteTextures(2, names);
    ExpectNoGLError();
}

// With 4 pixels per row, 12 bytes make 3 bytes per pixel, which is refused, and 2 bytes make less
// than one. Each case must return the invalid name, set the error and leave no texture bound.
TEST_F(GLTextureLoadTest, RefusesBuffersWithoutAWholeChannelCountOrPixels) {
    struct Case {
        const char* name;
        int32_t channels, rowBytes, bitsPerChannel;
        bool noPixels;
        int expectedError;
    };
    const Case cases[] = {
        {"three channels", 3, 4 * 3, 8, false, kKivErrBadInput},
        {"rows shorter than a byte per pixel", 1, 2, 8, false, kKivErrBadInput},
        {"under eight bits per channel", 1, 4, 4, false, kKivErrBadInput},
        {"no pixels", 4, 16, 8, true, kKivErrBadInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostBuffer host(4, 4, c.channels);
        host.buffer.rowBytes = c.rowBytes;
        host.buffer.bitsPerChannel = c.bitsPerChannel;
        if (c.noPixels) host.buffer.pixels = nullptr;
        glBindTexture(GL_TEXTURE_2D, 0);
        int error = -1;
        EXPECT_EQ(Load(host.buffer, error, nullptr), kInvalidGLName);
        EXPECT_EQ(error, c.expectedError);
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    }
    HostBuffer empty(4, 4, 4);
    // An image of zero width yields the invalid name together with kKivNoError, so a caller has to
    // check the name and not just the error.
    empty.buffer.tileRect.right = empty.buffer.tileRect.left;
    int error = -1;
    EXPECT_EQ(Load(empty.buffer, error, nullptr), kInvalidGLName);
    EXPECT_EQ(error, kKivNoError) << "an empty image is no error";
    ExpectNoGLError();
}

// A 5 by 3 image needs padding to 8 by 4 and therefore a temporary allocation, which the hook
// refuses.
TEST_F(GLTextureLoadTest, FailedPaddingReportsOutOfMemoryDeletesAndRebinds) {
    HostBuffer host(5, 3, 4);
    GLuint previous = KivGenGLName(KivGLNameKind::Texture);
    glBindTexture(GL_TEXTURE_2D, previous);
    GLuint probe = 0;
    glGenTextures(1, &probe);  // names rise: the upload gets the next one
    g3DMallocFunction = RefuseAllocation;
    int error = -1;
    EXPECT_EQ(Load(host.buffer, error, nullptr), kInvalidGLName);
    EXPECT_EQ(error, kKivErrOutOfMemory);
    EXPECT_FALSE(glIsTexture(probe + 1)) << "the texture made for the upload is deleted";
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(previous));

    GLuint mine = KivGenGLName(KivGLNameKind::Texture);
    // A generated name becomes a texture object only when first bound. Without this bind
    // glIsTexture would be false below whether or not the load had deleted it.
    glBindTexture(GL_TEXTURE_2D, mine);
    glBindTexture(GL_TEXTURE_2D, previous);
    // Passing an existing texture changes who cleans up: on failure the load deletes only a
    // texture it made itself.
    EXPECT_EQ(Load(host.buffer, error, nullptr, mine), kInvalidGLName);
    EXPECT_EQ(error, kKivErrOutOfMemory);
    EXPECT_TRUE(glIsTexture(mine)) << "the caller's texture stays the caller's";
    g3DMallocFunction = nullptr;
    const GLuint names[3] = {previous, probe, mine};
    glDeleteTextures(3, names);
    ExpectNoGLError();
}
