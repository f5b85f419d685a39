// The textured triangle cache: its extra per-vertex arrays (zeroed frames, growth all or
// none), texture drawing through the default program where KivProjectVertex predicts, the
// uniforms its own program receives, mipmap sampling of images uploaded without mipmaps,
// and the same triangles through the software rasterizer and its texture shader.

#include "ui/source/gldraw/KivGLTexturedTriangleCache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "softraster/KivSimpleRasterizer.h"
#include "softraster/KivSoftwareRasterizerShaderPack.h"
#include "tests/opengl_core/GLDrawingFixture.h"
#include "tests/softraster/RasterTestBuffer.h"

namespace {

const gml::Vector4f kWhite(1, 1, 1, 1);

// The clip-space square (-1, -1) to (1, 1) with texture coordinates 0 to 1.
struct UnitQuad {
    gml::Vector4f corners[4] = {gml::Point(-1, -1, 0), gml::Point(1, -1, 0), gml::Point(1, 1, 0),
                                gml::Point(-1, 1, 0)};
    gml::Vector4f uvs[4] = {gml::Vector4f(0, 0, 0, 0), gml::Vector4f(1, 0, 0, 0),
                            gml::Vector4f(1, 1, 0, 0), gml::Vector4f(0, 1, 0, 0)};
};

// An RGBA8 texture of width × height texels, given row by row from the bottom, with
// level 0 only and GL's default (mipmap) minification filter.
unsigned MakeTexture(int width, int height, const std::vector<uint8_t>& rgba) {
    const unsigned texture = KivGenGLName(KivGLNameKind::Texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The vector holds its rows without padding, so GL must not assume any.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    // Nothing stays bound, so a test only sees this texture if the cache binds it itself.
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Starts from -1, which no test expects: if the name has no location, GL raises an error and
// leaves the array as it is, and the comparison fails. The array has room for four floats, so it
// must not be used for a matrix uniform.
std::array<float, 4> UniformVector(unsigned program, const char* name) {
    std::array<float, 4> v = {-1, -1, -1, -1};
    glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
    return v;
}

// For a sampler uniform the value is the texture unit it reads from, not a texture name. As above,
// -1 remains if the query fails.
GLint UniformInt(unsigned program, const char* name) {
    GLint v = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
}

// A program that uses every uniform the cache may pass, so that none is optimised away.
unsigned MakeUniformProbeProgram() {
    // A linker may drop a uniform that does not affect the output, and its location would then be
    // -1. Hence the fragment colour sums all of them; the tests read the uniforms back and don't
    // look at the colour.
    return CreateGLSLProgram(
        "#version 120\n"
        "attribute vec4 kiv_position;\nattribute vec4 kiv_uv;\nuniform mat4 kiv_mvp_matrix;\n"
        "varying vec2 uv;\n"
        "void main() { uv = kiv_uv.xy; gl_Position = kiv_mvp_matrix * kiv_position; }\n",
        "#version 120\n"
        "uniform sampler2D bumpMap;\nuniform sampler2D normalMap;\n"
        "uniform sampler2D objectSpaceNormalMap;\nuniform vec4 bumpFloats;\n"
        "uniform vec4 iBaseColor;\nuniform vec4 iBlendMode;\n"
        "uniform mat4 bump_gradient_texture_matrix;\nuniform mat4 normal_map_texture_matrix;\n"
        "uniform mat4 objectSpaceNormalMapTextureMatrix;\nvarying vec2 uv;\n"
        "void main() {\n"
        "  vec4 p = vec4(uv, 0.0, 1.0);\n"
        "  gl_FragColor = 0.001 * (texture2D(bumpMap, uv) + texture2D(normalMap, uv) +\n"
        "      texture2D(objectSpaceNormalMap, uv) + bumpFloats + iBaseColor + iBlendMode +\n"
        "      bump_gradient_texture_matrix * p + normal_map_texture_matrix * p +\n"
        "      objectSpaceNormalMapTextureMatrix * p);\n"
        "}\n");
}

// The cached textures of a test: plain host buffers.
class BufferList : public KivSoftwareTextureList {
  public:
    // Only the pointers are stored, so the buffers must outlive the list.
    explicit BufferList(std::vector<const RenderDrawBuffer*> buffers)
        : mBuffers(std::move(buffers)) {}
    std::size_t Count() const override { return mBuffers.size(); }
    // The index is not checked here. Whoever draws has to compare it with Count() first, which the
    // software test tries with an index equal to the size.
    const RenderDrawBuffer* PreservedPixels(std::size_t i) const override { return mBuffers[i]; }

  private:
    std::vector<const RenderDrawBuffer*> mBuffers;
};

}  // namespace

TEST(GLTexturedTriangleCache, TexturedQuadIsWhiteUntaggedWithZeroFramesEvenOverStaleData) {
    GLTexturedTriangleCache cache;
    const gml::Vector4f corners[3] = {gml::Point(0, 0, 0), gml::Point(1, 0, 0),
                                      gml::Point(0, 1, 0)};
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    // Sevens are easy to recognise: a later vertex that still shows one was not written.
    const float frame[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // Two triangles fill six vertices, just as many as the quad added later, so each of the quad's
    // slots holds stale frame data beforehand.
    cache.AddTexturedTriangle(corners, uvs, nullptr, frame, frame);
    cache.AddTexturedTriangle(corners, uvs, nullptr, frame, frame);
    cache.ReleaseGPUResources();  // empties the cache, the arrays keep their old content
    ASSERT_EQ(cache.mVertexCount, 0u);

    const UnitQuad quad;
    cache.AddTexturedQuad(quad.corners, quad.uvs);
    ASSERT_EQ(cache.mVertexCount, 6u);
    // The quad is split along the diagonal from corner 0 to corner 2, into the triangles 0, 1, 2
    // and 0, 2, 3.
    const int cornerOfVertex[6] = {0, 1, 2, 0, 2, 3};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(cache.mColors[v], kWhite);
        EXPECT_EQ(cache.mTags[v], 0);
        EXPECT_EQ(cache.mVertices[v], quad.corners[cornerOfVertex[v]]);
        EXPECT_EQ(cache.mUVs[v],
                  gml::Vector2f(quad.uvs[cornerOfVertex[v]].x(), quad.uvs[cornerOfVertex[v]].y()));
        // AddTexturedQuad takes no tangents or binormals, so it has to write zeros itself;
        // otherwise the sevens from above would show through.
        EXPECT_EQ(cache.mTangents[v], gml::Vector3f(0, 0, 0)) << "vertex " << v;
        EXPECT_EQ(cache.mBinormals[v], gml::Vector3f(0, 0, 0)) << "vertex " << v;
    }
}

TEST(GLTexturedTriangleCache, ExtraArraysFollowEveryGrowthAndKeepTheirEntries) {
    GLTexturedTriangleCache cache;
    const gml::Vector4f colours[3] = {gml::Vector4f(1, 0, 0, 1), gml::Vector4f(0, 1, 0, 1),
                                      gml::Vector4f(0, 0, 1, 1)};
    // Each vertex encodes its position in the sequence: u and the tangent's x carry the triangle
    // number, v the corner. The next test sees a capacity of 16 after one quad, so 120 vertices
    // cannot fit without the arrays growing.
    for (int t = 0; t < 40; ++t) {
        const float f = static_cast<float>(t);
        const gml::Vector4f corners[3] = {gml::Point(f, 0, 0), gml::Point(f, 1, 0),
                                          gml::Point(f, 2, 0)};
        const float uvs[6] = {f, 0, f, 1, f, 2};
        const float tangents[9] = {f, 1, 0, f, 1, 0, f, 1, 0};
        cache.AddTexturedTriangle(corners, uvs, colours, tangents, nullptr);
    }
    ASSERT_EQ(cache.mVertexCount, 120u);
    EXPECT_GE(cache.mCapacity, 126u);
    for (std::size_t v = 0; v < cache.mVertexCount; ++v) {
        // Works the number back from the index: vertex 7 belongs to triangle 2, corner 1, so its
        // texture coordinates must be (2, 1). An entry lost or shifted while growing breaks this.
        const float f = static_cast<float>(v / 3);
        EXPECT_EQ(cache.mUVs[v], gml::Vector2f(f, static_cast<float>(v % 3)));
        EXPECT_EQ(cache.mTangents[v], gml::Vector3f(f, 1, 0));
        EXPECT_EQ(cache.mColors[v], colours[v % 3]);
    }
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer aborts on impossible sizes
TEST(GLTexturedTriangleCache, FailedGrowthOfTheExtraArraysChangesNothing) {
    GLTexturedTriangleCache cache;
    const UnitQuad quad;
    cache.AddTexturedQuad(quad.corners, quad.uvs);
    // The raw address is kept to prove that the position array was not swapped for another one.
    const gml::Vector4f* vertices = cache.mVertices.get();
    // 2^52 texture coordinates of two floats each would alone take 2^55 bytes, which no allocator
    // can supply, so the call must report failure and leave capacity and arrays alone.
    EXPECT_FALSE(cache.ReallocateForSize(std::size_t{1} << 52));
    EXPECT_EQ(cache.mCapacity, 16u);
    EXPECT_EQ(cache.mVertices.get(), vertices);
    // The next adds still grow both storages together.
    for (int i = 0; i < 4; ++i)
        cache.AddTexturedQuad(quad.corners, quad.uvs);
    // One quad before and four after the failed call make 30 vertices, more than the capacity of
    // 16, so a real growth has happened since.
    EXPECT_EQ(cache.mVertexCount, 30u);
    // Vertex 29 is the last one of the fifth quad, which is corner 3 with coordinates (0, 1).
    EXPECT_EQ(cache.mUVs[29], gml::Vector2f(0, 1));
}
#endif

class GLTexturedTriangleCacheDrawing : public GLDrawing {};

TEST_F(GLTexturedTriangleCacheDrawing, TextureTexelsLandWhereKivProjectVertexPredicts) {
    // Red, green along the bottom row; blue, white along the top.
    const unsigned texture =
        MakeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    // Halves the quad, so that it fills only the middle of the viewport and leaves room around it
    // for a pixel that must stay clear.
    KivMultiplyCurrentModelviewMatrixByScale(0.5f, 0.5f, 1.0f);
    GLTexturedTriangleCache cache;
    const UnitQuad quad;
    cache.AddTexturedQuad(quad.corners, quad.uvs);
    cache.AssignTextureID(texture);
    // Without blending between neighbouring texels, each quarter of the quad shows one pure
    // colour.
    cache.AssignTextureNearestNeighborSampling(true);
    cache.PushOntoGPU();
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    // White keeps the texel colours unchanged, so they can be compared directly.
    KivSetConstantColor4f(1, 1, 1, 1);
    cache.DrawTexturedTriangles();

    // The point (-0.5, -0.5) has texture coordinates (0.25, 0.25), the centre of the first texel,
    // so rounding at a texel border cannot matter. The other three points are the centres of the
    // other texels.
    ExpectColor(PixelAt(Landing(-0.5f, -0.5f, 0)), 1, 0, 0, 1);
    ExpectColor(PixelAt(Landing(0.5f, -0.5f, 0)), 0, 1, 0, 1);
    ExpectColor(PixelAt(Landing(-0.5f, 0.5f, 0)), 0, 0, 1, 1);
    ExpectColor(PixelAt(Landing(0.5f, 0.5f, 0)), 1, 1, 1, 1);
    // 1.2 is beyond the quad's edge at 1 but, after the halving, lands at 0.6 and so is still
    // inside the viewport.
    ExpectCleared(PixelAt(Landing(1.2f, 0.0f, 0)));
    // Texturing is off again afterwards.
    EXPECT_FLOAT_EQ(UniformVector(DefaultShader(), "kiv_defaultUseTexture")[0], 0.0f);
    cache.ReleaseGPUResources();
    EXPECT_EQ(cache.mUVStream.mBufferID, kInvalidGLName);
    int32_t name = static_cast<int32_t>(texture);
    DeleteTexture(name);
    ExpectNoGLError();
}

TEST_F(GLTexturedTriangleCacheDrawing, NonTexturesAreRefusedUnlessASoftwareRasterizerIsBound) {
    GLTexturedTriangleCache cache;
    cache.AssignTextureNearestNeighborSampling(true);
    // No texture was created under this number. The refusal must also reset the sampling choice
    // made just before, not just the name.
    cache.AssignTextureID(123456);
    EXPECT_EQ(cache.mTextureID, kInvalidGLName);
    EXPECT_FALSE(cache.mNearestSampling);
    KivSimpleRasterizer rasterizer;
    cache.BindSoftwareRasterizer(&rasterizer);
    // With a rasterizer bound, the ID is an index into a list of software textures rather than a
    // GL name, so GL cannot be asked about it and 3 is taken as it stands.
    cache.AssignTextureID(3);
    EXPECT_EQ(cache.mTextureID, 3u);
}

TEST_F(GLTexturedTriangleCacheDrawing, OwnProgramReceivesBlendModeBaseColourAndBumpParameters) {
    const unsigned program = MakeUniformProbeProgram();
    ASSERT_NE(program, kInvalidGLName);
    GLTexturedTriangleCache cache;
    const UnitQuad quad;
    cache.AddTexturedQuad(quad.corners, quad.uvs);
    cache.PushOntoGPU();
    cache.mShaderID = program;
    // The alpha of 0.1 does not reach the program: the uniform is expected to hold 1 in its fourth
    // component.
    cache.AssignBaseColor(gml::Vector4f(0.25f, 0.5f, 0.75f, 0.1f));
    cache.AssignBlendMode(kTexturedBlendAlphaMask, true, true);
    BumpMapUVRenderingParams bump;
    bump.fBumpStrength = 2.0f;
    bump.fBumpStepU = 0.125f;
    bump.fBumpStepV = 0.0625f;
    bump.fBumpGradientTextureMatrix = gml::Matrix4f::Identity();
    // The parameters arrive packed into one vector: enabled flag, strength, step in u, step in v.
    // fEnabled has not been set yet, so the first component is 0 while the other three are passed
    // all the same.
    cache.AssignBumpMapUVRenderingParams(bump);
    cache.DrawTexturedTriangles();
    auto expect4 = [&](const char* name, std::array<float, 4> expected) {
        EXPECT_EQ(UniformVector(program, name), expected) << name;
    };
    expect4("iBlendMode", {0, 1, 1, 1});
    expect4("iBaseColor", {0.25f, 0.5f, 0.75f, 1});
    expect4("bumpFloats", {0, 2, 0.125f, 0.0625f});

    // Compared with the draw before, x turns from 0 to 1 and y and z from 1 to 0, while w stays 1
    // because the last argument is still true.
    cache.AssignBlendMode(kTexturedBlendFirstSwitch, false, true);
    cache.DrawTexturedTriangles();
    expect4("iBlendMode", {1, 0, 0, 1});

    // Object-space normal maps stay on after bump rendering is switched off: only their
    // sampler and matrix are passed.
    bump.fEnabled = true;
    bump.fObjectSpaceNormalMap = true;
    bump.fUseBaseNormalMap = true;
    cache.AssignBumpMapUVRenderingParams(bump);
    cache.DrawTexturedTriangles();
    // Only the first component differs from the earlier check, as fEnabled is now true.
    expect4("bumpFloats", {1, 2, 0.125f, 0.0625f});
    EXPECT_EQ(UniformInt(program, "normalMap"), 1);
    // glUniform writes to the program in use, so it has to be made current first. The nines and
    // the 5 are markers: whatever the next draw does not pass keeps them.
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "bumpFloats"), 9, 9, 9, 9);
    glUniform1i(glGetUniformLocation(program, "objectSpaceNormalMap"), 5);
    cache.DisableBumpMapUVRendering();
    cache.DrawTexturedTriangles();
    // The marker 5 was overwritten with unit 1, so the sampler was passed, while the nines below
    // survived, so the bump parameters were not.
    EXPECT_EQ(UniformInt(program, "objectSpaceNormalMap"), 1);
    expect4("bumpFloats", {9, 9, 9, 9});

    // Without a program of its own the cache passes nothing to the current one.
    cache.mShaderID = kInvalidGLName;
    // The program stays current although the cache no longer knows it, so a stray upload would
    // land in it and replace the sevens.
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "iBlendMode"), 7, 7, 7, 7);
    cache.AssignBlendMode(kTexturedBlendAlphaMask, false, false);
    cache.DrawTexturedTriangles();
    expect4("iBlendMode", {7, 7, 7, 7});
    cache.ReleaseGPUResources();
    unsigned doomed = program;
    DeleteGLSLProgram(doomed);
    ExpectNoGLError();
}

TEST_F(GLTexturedTriangleCacheDrawing, MipmapSwitchSamplesAnImageUploadedWithoutMipmaps) {
    const std::vector<uint8_t> red = [] {
        std::vector<uint8_t> texels;
        for (int i = 0; i < 16 * 16; ++i)
            texels.insert(texels.end(), {255, 0, 0, 255});
        return texels;
    }();
    const unsigned texture = MakeTexture(16, 16, red);
    // Drawn 4 pixels wide, so that minification picks a coarser level.
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    GLTexturedTriangleCache cache;
    // The quad is 4 units wide under a projection of one unit per pixel, so 16 texels fall on 4
    // pixels. That is 4 texels per pixel, which selects level 2, and at this point the texture has
    // no such level.
    const gml::Vector4f corners[4] = {gml::Point(8, 8, 0), gml::Point(12, 8, 0),
                                      gml::Point(12, 12, 0), gml::Point(8, 12, 0)};
    const UnitQuad quad;
    cache.AddTexturedQuad(corners, quad.uvs);
    cache.AssignTextureID(texture);
    cache.PushOntoGPU();
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    KivSetConstantColor4f(1, 1, 1, 1);
    // A global switch, so it is turned off right after the draw to keep it from reaching later
    // draws and tests.
    gMipMap = true;
    cache.DrawTexturedTriangles();
    gMipMap = false;
    ExpectColor(PixelAt(Landing(10, 10, 0)), 1, 0, 0, 1);
    // The queries below answer for the texture bound at that moment, so it is bound again instead
    // of relying on what the draw left behind.
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint filter = 0, levelWidth = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levelWidth);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
    // Level 2 of a 16 texel wide image is 16 / 4 = 4 wide. A width of 0 would mean that no levels
    // were built.
    EXPECT_EQ(levelWidth, 4);

    cache.DrawTexturedTriangles();
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    // With the switch off, the same texture goes back to a filter without mipmaps, even though its
    // levels now exist.
    EXPECT_EQ(filter, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    cache.ReleaseGPUResources();
    int32_t name = static_cast<int32_t>(texture);
    DeleteTexture(name);
    ExpectNoGLError();
}

TEST(GLTexturedTriangleCacheSoftware, SoftwareDrawingSamplesTheListedTextureOrFallsBackToBase) {
    RasterTestBuffer texture(4, 4, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texture.SetWord(y, x, 0xFFC86432u);  // red 200, green 100, blue 50
    const BufferList textures({&texture.buffer});
    RasterTestBuffer target(17, 17, 8);
    KivSimpleRasterizer rasterizer;
    rasterizer.SetTargetDrawBuffer(&target.buffer);
    KivSoftwareRasterizerShaderPack pack;
    pack.SetShaders(ShadeTextureWithBaseColor, ShadeTextureWithBaseColorFloat4);

    GLTexturedTriangleCache cache;
    cache.BindSoftwareRasterizer(&rasterizer);
    // The software path takes positions as fractions of the image from 0 to 1, not as clip
    // coordinates from -1 to 1, so UnitQuad's own corners would not fit here.
    const gml::Vector4f corners[4] = {gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(1, 1, 0),
                                      gml::Point(0, 1, 0)};
    const UnitQuad quad;
    cache.AddTexturedQuad(corners, quad.uvs);
    cache.PushOntoGPU();
    // With a rasterizer bound, pushing makes no GL buffer, which lets this test do without the
    // drawing fixture.
    EXPECT_EQ(cache.mUVStream.mBufferID, kInvalidGLName);
    cache.AssignSoftwareRenderShader(&pack, &textures);
    // Clearly different from the texture's colour, so the pixel tells which of the two was used.
    cache.AssignBaseColor(gml::Vector4f(0.2f, 0.4f, 0.6f, 1.0f));
    // Index 0 in the list above, not a GL name.
    cache.AssignTextureID(0);
    cache.DrawTexturedTriangles();
    const uint32_t sampled = target.Word(8, 8);
    EXPECT_NEAR(Channel(sampled, 16), 200, 1);
    EXPECT_NEAR(Channel(sampled, 8), 100, 1);
    EXPECT_NEAR(Channel(sampled, 0), 50, 1);

    // An index equal to the list's size leaves the sampler unset: the base colour shows.
    cache.AssignTextureID(1);
    rasterizer.SetTargetDrawBuffer(&target.buffer);
    cache.DrawTexturedTriangles();
    EXPECT_EQ(pack.ModifyShaderParameters()->fTextureSamplers[0].buffer, nullptr);
    // The base colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
    const uint32_t base = target.Word(8, 8);
    EXPECT_NEAR(Channel(base, 16), 51, 1);
    EXPECT_NEAR(Channel(base, 8), 102, 1);
    EXPECT_NEAR(Channel(base, 0), 153, 1);
    EXPECT_TRUE(target.GuardIntact());

    cache.AssignBlendMode(kTexturedBlendAlphaMask, true, true);
    cache.DrawTexturedTriangles();
    // Read after the draw, which is what carries the cache's blend settings over to the pack.
    const KivSimpleRasterizerShaderParameters& p = *pack.ModifyShaderParameters();
    // Unlike the GL uniform, w stays 0 here. The two flags arrive as the separate booleans checked
    // below.
    EXPECT_EQ(p.fModeSwitches, gml::Vector4f(0, 1, 1, 0));
    EXPECT_TRUE(p.fUseVertexColors);
    EXPECT_TRUE(p.fIgnoreTextureAlpha);
}
