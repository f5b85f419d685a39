/*
 * Checks texture handling against a live GL context: state is set through the wrapper's unit
 * records, initializers, slot manager and free functions, then read back with glGet queries, so
 * that what the driver holds is compared and not just the wrapper's memory. Bindings and the
 * active unit are context state that outlives a local record, so many checks depend on which unit
 * was activated last, and the fixture unbinds everything it covers after each test. Format mapping
 * is tested apart from the fixture, on constants alone.
 */
#include "opengl_core/KivGLTextureUnitState.h"

#include <vector>

#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

// Use only with queries that return one value, since there is room for one. A rejected query
// leaves v at 0, so an expected 0 means something only if GL raised no error.
GLint Integer(GLenum query) {
    GLint v = 0;
    glGetIntegerv(query, &v);
    return v;
}

// Reads from the texture bound to target on the active unit, so the caller must have the right
// unit selected.
GLint Parameter(GLenum target, GLenum parameter) {
    GLint v = 0;
    glGetTexParameteriv(target, parameter, &v);
    return v;
}

// Asks for level 0 of the bound texture, which shows the size and format GL really stored.
GLint LevelParameter(GLenum target, GLenum parameter) {
    GLint v = 0;
    glGetTexLevelParameteriv(target, 0, parameter, &v);
    return v;
}

class GLTextureUnitTest : public GLTestContext {
  protected:
    // Binding 0 detaches whatever name a test left behind. The walk ends on unit 0, which is GL's
    // initial selection.
    void TearDown() override {
        for (int i = 0; i < KivRTextureUnitState::kUnits; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            for (GLenum target :
                 {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE})
                glBindTexture(target, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
};

}  // namespace

TEST_F(GLTextureUnitTest, TrilinearClampConfiguresTheBoundTextureOfItsUnit) {
    GLuint texture = KivGenGLName(KivGLNameKind::Texture);
    KivRTextureUnitState unit(3);
    unit.Bind2DTexture(static_cast<int32_t>(texture));
    glActiveTexture(GL_TEXTURE0);  // the record activates its own unit
    // Unit 0 is selected at this point, so if the call did not activate unit 3 itself, the filters
    // would go to the wrong unit and the next two checks would fail.
    unit.Set2DTextureUnitState(kKivFilterTrilinear, kKivWrapClampToEdge);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 3);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(Parameter(GL_TEXTURE_2D, wrap), GL_CLAMP_TO_EDGE);

    // A second record for the same unit was never told the texture, so what it holds after Read
    // must have come from GL.
    KivRTextureUnitState read(3);
    read.Read();
    EXPECT_EQ(read.texture, texture);
    EXPECT_EQ(read.minFilter, static_cast<uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(read.wrapT, static_cast<uint32_t>(GL_CLAMP_TO_EDGE));

    unit.SetUnitState(kKivFilterNearest, kKivWrapRepeat);  // records only
    // The record and the driver now disagree on purpose: GL keeps the trilinear filter while the
    // record already says nearest.
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(unit.minFilter, static_cast<uint32_t>(GL_NEAREST));
    int32_t name = static_cast<int32_t>(texture);
    DeleteTexture(name);
    ExpectNoGLError();
}

TEST_F(GLTextureUnitTest, RectangleRecordReadsTheRectangleBinding) {
    GLuint names[2];
    KivGenGLNames(KivGLNameKind::Texture, 2, names);
    glActiveTexture(GL_TEXTURE0 + 2);
    // Two different names sit on two targets of one unit, so reading the wrong binding would
    // return names[0].
    glBindTexture(GL_TEXTURE_2D, names[0]);
    glBindTexture(GL_TEXTURE_RECTANGLE, names[1]);
    KivRTextureUnitState rect(2);
    // The target has to be set before Read, because it selects which binding is queried.
    rect.target = GL_TEXTURE_RECTANGLE;
    rect.Read();
    EXPECT_EQ(rect.texture, names[1]);
    glDeleteTextures(2, names);
}

TEST_F(GLTextureUnitTest, InitializersCreateLoadAndUpdateImages) {
    KivR2DTextureInitializer& initializer = RCONTEXT()->texture2D;
    int32_t name = 0;
    initializer.GenerateNewTextureID(name);
    ASSERT_NE(static_cast<unsigned>(name), kInvalidGLName);
    EXPECT_EQ(initializer.texture(), static_cast<uint32_t>(name));

    std::vector<uint8_t> image(4 * 4 * 4);
    // Each byte equals its index, 0 to 63, so a shifted or swapped texel shows up in the
    // comparison.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    KivRTextureDataDescriptor load;
    load.Initialize2D(kKivFormatRGBA8, 4, 4, kKivPixelRGBA, kKivTypeUnsignedByte, image.data());
    initializer.SetTextureDataDescriptor(load);
    initializer.LoadTexture();
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), name) << "bound on the active unit";

    // Two texels in one row. The values start at 200, above anything in the image, so patched
    // bytes cannot be mistaken for old ones.
    const uint8_t patch[2 * 1 * 4] = {200, 201, 202, 203, 210, 211, 212, 213};
    KivRTextureDataDescriptor update = load;
    update.InitializeForUpdate2D(1, 2, 2, 1, kKivPixelRGBA, kKivTypeUnsignedByte,
                                 const_cast<uint8_t*>(patch));
    // Preparing an update overwrites the internal format copied from load, so this descriptor no
    // longer names a storage format.
    EXPECT_EQ(update.internalFormat, kKivTextureUpdateMarker);
    EXPECT_EQ(update.x, 1);
    EXPECT_EQ(update.y, 2);
    EXPECT_EQ(update.depth, 0);
    initializer.SetTextureDataDescriptor(update);
    initializer.UpdateTexture();

    std::vector<uint8_t> back(image.size());
    // Alignment 1 makes GL write rows without padding, matching the layout of image; 4 is GL's
    // default and is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<uint8_t> expected = image;
    // Offset (1, 2) in a row of 4 texels is texel 9, so bytes 36 to 43 change and the rest must
    // stay as loaded.
    for (int i = 0; i < 8; ++i)
        expected[(2 * 4 + 1) * 4 + i] = patch[i];
    EXPECT_EQ(back, expected);

    KivRTextureDataDescriptor plain;
    // No pixel format is passed here; it is derived from the internal format.
    plain.Initialize2DNoData(kKivFormatRGBA8, 8, 8);
    EXPECT_EQ(plain.x, -1) << "an image descriptor keeps its offsets";
    EXPECT_EQ(plain.pixelFormat, static_cast<uint32_t>(GL_RGBA));
    DeleteTexture(name);
    ExpectNoGLError();
}

TEST_F(GLTextureUnitTest, DepthStorageUsesTheDepthPixelFormatAndRectangleAlwaysRGBA) {
    int32_t depth = 0;
    KivR2DTextureInitializer& flat = RCONTEXT()->texture2D;
    flat.GenerateNewTextureID(depth);
    KivRTextureDataDescriptor d;
    // GL rejects depth storage paired with a colour pixel format even when no data is supplied, so
    // a wrong pairing would surface as a GL error after CreateTexture.
    d.Initialize2DNoData(kKivFormatDepth24, 16, 16);
    flat.SetTextureDataDescriptor(d);
    flat.CreateTexture();
    ExpectNoGLError();
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT24);

    int32_t rect = 0;
    KivR2DRECTTextureInitializer& rectangle = RCONTEXT()->textureRect;
    rectangle.GenerateNewTextureID(rect);
    // Width and height differ, so exchanging them would be caught by the height check below.
    d.Initialize2DNoData(kKivFormatRGBA16F, 16, 8);
    rectangle.SetTextureDataDescriptor(d);
    rectangle.CreateTexture();
    ExpectNoGLError();
    EXPECT_EQ(LevelParameter(GL_TEXTURE_RECTANGLE, GL_TEXTURE_HEIGHT), 8);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_RECTANGLE, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
    DeleteTexture(depth);
    DeleteTexture(rect);
}

TEST_F(GLTextureUnitTest, DeleteTextureForgetsOnlyNamesGLKnows) {
    int32_t marker = static_cast<int32_t>(kInvalidGLName);
    DeleteTexture(marker);
    EXPECT_EQ(marker, static_cast<int32_t>(kInvalidGLName));
    // In GL a generated name becomes a texture object only at its first bind. Until then GL does
    // not know it as a texture, and DeleteTexture leaves the variable unchanged.
    int32_t unknown = static_cast<int32_t>(KivGenGLName(KivGLNameKind::Texture));  // unbound
    const int32_t kept = unknown;
    DeleteTexture(unknown);
    EXPECT_EQ(unknown, kept);
    ExpectNoGLError();
}

TEST(GLTextureFormatTest, InternalFormatsMapToTheirExternalFormats) {
    struct Case {
        unsigned internal;
        int components;
        unsigned external;
        bool known;
    };
    const Case cases[] = {{GL_LUMINANCE8, 1, GL_LUMINANCE, true},
                          {GL_LUMINANCE16F_ARB, 1, GL_LUMINANCE, true},
                          {GL_RGBA16, 4, GL_RGBA, true},
                          {GL_RGBA8, 4, GL_RGBA, true},
                          {GL_RGB8, 0, 12345, false}};
    for (const Case& c : cases) {
        // The starting values reveal which outputs are written: for GL_RGB8 the count goes from -1
        // to 0 while the external format stays 12345.
        int components = -1;
        unsigned external = 12345;
        EXPECT_EQ(InternalToExternalTextureFormat(components, external, c.internal), c.known);
        EXPECT_EQ(components, c.components);
        EXPECT_EQ(external, c.external);
    }
    EXPECT_EQ(KivTextureFormatValue(kKivUpdateMarkerIndex), 0x0500u);
    EXPECT_EQ(KivTextureFormatValue(kKivPixelBGRA), static_cast<uint32_t>(GL_BGRA));
    EXPECT_EQ(SingleComponentTextureInternalFormat8Bit(), static_cast<uint32_t>(GL_LUMINANCE8));
    EXPECT_EQ(DualComponentTextureExternalFormat(), static_cast<uint32_t>(GL_LUMINANCE_ALPHA));
}

TEST_F(GLTextureUnitTest, ReleasingShaderSlotsUnbindsOnlyTheirUnitsAndKeepsRectangles) {
    GLuint names[5];
    KivGenGLNames(KivGLNameKind::Texture, 5, names);
    const GLenum targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE};
    // All three units receive the same four bindings. Unit 3 gets no slot below and serves as the
    // control.
    for (int unit : {2, 3, 5}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (int t = 0; t < 4; ++t)
            glBindTexture(targets[t], names[t]);
    }
    KivTextureUnitManager manager;
    for (int unit : {2, 5}) {
        manager.Slot(unit).samplerLocation = unit;
        manager.Slot(unit).texture = names[1];
    }
    manager.DeactivateAllGLSLTextures();
    const GLenum bindings[] = {GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D,
                               GL_TEXTURE_BINDING_RECTANGLE};
    for (int unit : {2, 3, 5}) {
        SCOPED_TRACE(unit);
        glActiveTexture(GL_TEXTURE0 + unit);
        const bool released = unit != 3;
        // The slots recorded only names[1], yet the 1D and 3D bindings are cleared as well, so
        // release works by unit and not by recorded name.
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(Integer(bindings[t]), released ? 0 : static_cast<GLint>(names[t]));
        EXPECT_EQ(Integer(bindings[3]), static_cast<GLint>(names[3]));
    }
    // Slots that were never occupied must also read as free, with sampler location -1.
    for (int slot = 0; slot < KivTextureUnitManager::kSlots; ++slot) {
        EXPECT_TRUE(manager.Slot(slot).IsFree());
        EXPECT_EQ(manager.Slot(slot).samplerLocation, -1);
    }
    // Deletion has to wait until the checks are done, because deleting a bound texture resets its
    // binding to 0 in the current context.
    glDeleteTextures(5, names);
    ExpectNoGLError();
}

// Binding a name creates its object, so a record or initializer still holding the
// no-object marker must bind nothing.
TEST_F(GLTextureUnitTest, TheNoObjectMarkerIsNeverBound) {
    // If the marker already named a texture, the later glIsTexture checks would prove nothing, so
    // the test stops here.
    ASSERT_FALSE(glIsTexture(kInvalidGLName));
    KivRTextureUnitState fresh(1);
    fresh.Apply();
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    // A local initializer is used because the context's own one may still hold a name from earlier
    // use.
    KivR2DTextureInitializer unnamed;
    KivRTextureDataDescriptor d;
    d.Initialize2DNoData(kKivFormatRGBA8, 4, 4);
    unnamed.SetTextureDataDescriptor(d);
    unnamed.CreateTexture();
    EXPECT_FALSE(glIsTexture(kInvalidGLName));

    ASSERT_FALSE(glIsFramebuffer(kInvalidGLName));
    // Given the marker, the render target falls back to framebuffer 0 and no framebuffer object is
    // created.
    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(kInvalidGLName));
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_FALSE(glIsFramebuffer(kInvalidGLName));
    ExpectNoGLError();
}
