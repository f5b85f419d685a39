/*
 * Describes texture images and issues the GL calls that create, fill or partly replace them. A
 * descriptor translates format indices into GL values through one table and keeps size, offsets
 * and a borrowed data pointer. An initializer combines a copy of that descriptor with a texture
 * name, and its create, load and update calls first bind the name on whichever unit is active.
 * Each leaves the texture bound, so the caller has to restore the earlier binding. GL errors are
 * checked after each binding and image call.
 */
#include "opengl_core/KivGLTextureInitializers.h"

#include <GL/glew.h>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"

namespace {
// The order must match KivTextureFormatIndex, since entries are found by position alone. A new
// entry needs its enum value and a higher kKivTextureFormatCount; with a count that is too high,
// the tail would silently be filled with zeros.
constexpr GLenum kFormatTable[kKivTextureFormatCount] = {
    GL_RGBA8,
    GL_RGBA16F_ARB,
    GL_RGBA32F_ARB,
    GL_DEPTH_COMPONENT24,
    GL_LUMINANCE8,
    GL_LUMINANCE16F_ARB,
    GL_LUMINANCE32F_ARB,
    GL_LUMINANCE8_ALPHA8,
    GL_LUMINANCE_ALPHA16F_ARB,
    GL_LUMINANCE_ALPHA32F_ARB,
    GL_RGBA,
    GL_BGRA,
    GL_DEPTH_COMPONENT,
    GL_UNSIGNED_BYTE,
    GL_FLOAT,
    GL_UNSIGNED_SHORT,
    GL_LUMINANCE,
    GL_LUMINANCE_ALPHA,
    kKivTextureUpdateMarker,
};
// The header writes the marker as a plain number; this keeps it tied to GL's value.
static_assert(kKivTextureUpdateMarker == GL_INVALID_ENUM);
}  // namespace

// Internal formats, pixel formats and pixel types share this one index space, so nothing here
// stops a type index from being passed as a format.
uint32_t KivTextureFormatValue(int32_t index) {
    return index >= 0 && index < kKivTextureFormatCount ? kFormatTable[index]
                                                        : kKivTextureUpdateMarker;
}

// internalIndex is looked up here, but format and type must already be GL values. The offsets x, y
// and z are not touched, so a reused descriptor keeps those of an earlier update.
void KivRTextureDataDescriptor::SetImage(int32_t internalIndex, int32_t w, int32_t h, int32_t d,
                                         uint32_t format, uint32_t type, void* pixels) {
    internalFormat = KivTextureFormatValue(internalIndex);
    width = w;
    height = h;
    depth = d;
    pixelFormat = format;
    pixelType = type;
    data = pixels;
}

// Unlike SetImage, this takes pixel format and type as indices. The marker is no usable internal
// format, so such a descriptor suits UpdateTexture but not CreateTexture or LoadTexture.
void KivRTextureDataDescriptor::SetUpdate(int32_t ox, int32_t oy, int32_t oz, int32_t w, int32_t h,
                                          int32_t d, int32_t formatIndex, int32_t typeIndex,
                                          void* pixels) {
    internalFormat = kKivTextureUpdateMarker;
    x = ox;
    y = oy;
    z = oz;
    width = w;
    height = h;
    depth = d;
    pixelFormat = KivTextureFormatValue(formatIndex);
    pixelType = KivTextureFormatValue(typeIndex);
    data = pixels;
}

// Height and depth become 0 rather than -1; the 1D calls read neither.
void KivRTextureDataDescriptor::Initialize1D(int32_t internalIndex, int32_t w, int32_t formatIndex,
                                             int32_t typeIndex, void* pixels) {
    SetImage(internalIndex, w, 0, 0, KivTextureFormatValue(formatIndex),
             KivTextureFormatValue(typeIndex), pixels);
}

void KivRTextureDataDescriptor::Initialize1DNoData(int32_t internalIndex, int32_t w) {
    SetImage(internalIndex, w, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void KivRTextureDataDescriptor::Initialize2D(int32_t internalIndex, int32_t w, int32_t h,
                                             int32_t formatIndex, int32_t typeIndex, void* pixels) {
    SetImage(internalIndex, w, h, 0, KivTextureFormatValue(formatIndex),
             KivTextureFormatValue(typeIndex), pixels);
}

// GL wants a valid pixel format and type even when no data is given, hence the RGBA and unsigned
// byte pair. For a depth format use CreateTexture, which chooses its own pixel format; LoadTexture
// would pass this RGBA on.
void KivRTextureDataDescriptor::Initialize2DNoData(int32_t internalIndex, int32_t w, int32_t h) {
    SetImage(internalIndex, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void KivRTextureDataDescriptor::Initialize3D(int32_t internalIndex, int32_t w, int32_t h, int32_t d,
                                             int32_t formatIndex, int32_t typeIndex, void* pixels) {
    SetImage(internalIndex, w, h, d, KivTextureFormatValue(formatIndex),
             KivTextureFormatValue(typeIndex), pixels);
}

void KivRTextureDataDescriptor::Initialize3DNoData(int32_t internalIndex, int32_t w, int32_t h,
                                                   int32_t d) {
    SetImage(internalIndex, w, h, d, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void KivRTextureDataDescriptor::InitializeForUpdate1D(int32_t ox, int32_t w, int32_t formatIndex,
                                                      int32_t typeIndex, void* pixels) {
    SetUpdate(ox, 0, 0, w, 0, 0, formatIndex, typeIndex, pixels);
}

// The rectangle must lie inside the existing image: offset 96 with width 32 fits a 128-wide
// texture, offset 97 does not.
void KivRTextureDataDescriptor::InitializeForUpdate2D(int32_t ox, int32_t oy, int32_t w, int32_t h,
                                                      int32_t formatIndex, int32_t typeIndex,
                                                      void* pixels) {
    SetUpdate(ox, oy, 0, w, h, 0, formatIndex, typeIndex, pixels);
}

void KivRTextureDataDescriptor::InitializeForUpdate3D(int32_t ox, int32_t oy, int32_t oz, int32_t w,
                                                      int32_t h, int32_t d, int32_t formatIndex,
                                                      int32_t typeIndex, void* pixels) {
    SetUpdate(ox, oy, oz, w, h, d, formatIndex, typeIndex, pixels);
}

// When no name could be made, both name and the initializer hold 47789, so later create, load and
// update calls do nothing.
void KivRTextureInitializer::GenerateNewTextureID(int32_t& name) {
    mTexture = KivGenGLName(KivGLNameKind::Texture);
    name = static_cast<int32_t>(mTexture);
}

bool KivRTextureInitializer::BindOnActiveUnit() const {
    // Binding the marker would create a texture of that name.
    if (mTexture == kInvalidGLName) return false;
    // Goes straight to GL, so a unit record that names another texture is out of step until it is
    // applied again.
    glBindTexture(mTarget, mTexture);
    KIV_CHECK_GL();
    return true;
}

KivR1DTextureInitializer::KivR1DTextureInitializer() : KivRTextureInitializer(GL_TEXTURE_1D) {}

// Only width and internal format come from the descriptor; its pixel format, type and data are
// ignored because no data is sent.
void KivR1DTextureInitializer::CreateTexture() {
    if (!BindOnActiveUnit()) return;
    glTexImage1D(mTarget, 0, static_cast<GLint>(mDescriptor.internalFormat), mDescriptor.width, 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    KIV_CHECK_GL();
}

void KivR1DTextureInitializer::LoadTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexImage1D(mTarget, 0, static_cast<GLint>(d.internalFormat), d.width, 0, d.pixelFormat,
                 d.pixelType, d.data);
    KIV_CHECK_GL();
}

// Leaves size and internal format of the storage alone, so CreateTexture or LoadTexture must have
// run for this texture.
void KivR1DTextureInitializer::UpdateTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexSubImage1D(mTarget, 0, d.x, d.width, d.pixelFormat, d.pixelType, d.data);
    KIV_CHECK_GL();
}

KivR2DTextureInitializer::KivR2DTextureInitializer() : KivRTextureInitializer(GL_TEXTURE_2D) {}

void KivR2DTextureInitializer::CreateTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    // GL rejects a depth internal format paired with a colour pixel format, even with null data.
    // GL_DEPTH_COMPONENT24 is the one depth format in the table.
    const GLenum format = d.internalFormat == GL_DEPTH_COMPONENT24 ? GL_DEPTH_COMPONENT : GL_RGBA;
    glTexImage2D(mTarget, 0, static_cast<GLint>(d.internalFormat), d.width, d.height, 0, format,
                 GL_UNSIGNED_BYTE, nullptr);
    KIV_CHECK_GL();
}

// Replaces level 0 whole, with the descriptor's own format and type; a null data pointer reserves
// storage with undefined contents.
void KivR2DTextureInitializer::LoadTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexImage2D(mTarget, 0, static_cast<GLint>(d.internalFormat), d.width, d.height, 0,
                 d.pixelFormat, d.pixelType, d.data);
    KIV_CHECK_GL();
}

// x and y are used as they stand, so the descriptor must come from an update initialiser; the
// Initialize2D calls leave them at -1 in a fresh one.
void KivR2DTextureInitializer::UpdateTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexSubImage2D(mTarget, 0, d.x, d.y, d.width, d.height, d.pixelFormat, d.pixelType, d.data);
    KIV_CHECK_GL();
}

// Only the target differs for loading and updating, so those two are inherited and work through
// mTarget.
KivR2DRECTTextureInitializer::KivR2DRECTTextureInitializer()
    : KivR2DTextureInitializer(GL_TEXTURE_RECTANGLE) {}

// Passes GL_RGBA whatever the internal format is, without the depth case of the 2D version.
void KivR2DRECTTextureInitializer::CreateTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexImage2D(mTarget, 0, static_cast<GLint>(d.internalFormat), d.width, d.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    KIV_CHECK_GL();
}

// Width, height and depth are all sent to GL, so the descriptor must come from a 3D initialiser;
// the 1D and 2D ones set depth to 0.
KivR3DTextureInitializer::KivR3DTextureInitializer() : KivRTextureInitializer(GL_TEXTURE_3D) {}

void KivR3DTextureInitializer::CreateTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexImage3D(mTarget, 0, static_cast<GLint>(d.internalFormat), d.width, d.height, d.depth, 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    KIV_CHECK_GL();
}

void KivR3DTextureInitializer::LoadTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexImage3D(mTarget, 0, static_cast<GLint>(d.internalFormat), d.width, d.height, d.depth, 0,
                 d.pixelFormat, d.pixelType, d.data);
    KIV_CHECK_GL();
}

// Depth counts slices from z: z 2 with depth 3 replaces slices 2, 3 and 4.
void KivR3DTextureInitializer::UpdateTexture() {
    if (!BindOnActiveUnit()) return;
    const KivRTextureDataDescriptor& d = mDescriptor;
    glTexSubImage3D(mTarget, 0, d.x, d.y, d.z, d.width, d.height, d.depth, d.pixelFormat,
                    d.pixelType, d.data);
    KIV_CHECK_GL();
}

// Internal formats say how GL stores texels, external ones how client data is laid out; a
// glTexImage call takes one of each.
uint32_t SingleComponentTextureInternalFormat8Bit() {
    return GL_LUMINANCE8;
}
uint32_t DualComponentTextureInternalFormat8Bit() {
    return GL_LUMINANCE8_ALPHA8;
}
uint32_t SingleComponentTextureExternalFormat() {
    return GL_LUMINANCE;
}
uint32_t DualComponentTextureExternalFormat() {
    return GL_LUMINANCE_ALPHA;
}

bool InternalToExternalTextureFormat(int& components, unsigned& externalFormat,
                                     unsigned internalFormat) {
    // Cleared first so that an unlisted format reports 0, while externalFormat keeps the caller's
    // value.
    components = 0;
    switch (internalFormat) {
        case GL_LUMINANCE:
        case GL_LUMINANCE8:
        case GL_LUMINANCE16F_ARB:
            components = 1;
            externalFormat = GL_LUMINANCE;
            return true;
        case GL_RGBA:
        case GL_RGBA8:
        case GL_RGBA16:
        case GL_RGBA16F_ARB:
            components = 4;
            externalFormat = GL_RGBA;
            return true;
        // Luminance-alpha and 32-bit float formats are not listed and end here.
        default:
            return false;
    }
}

void DeleteTexture(int32_t& name) {
    if (static_cast<unsigned>(name) == kInvalidGLName) return;
    const GLuint texture = static_cast<GLuint>(name);
    const GLboolean known = glIsTexture(texture);
    KIV_CHECK_GL();
    // GL does not count a generated name as a texture until it is first bound, so such a name is
    // neither deleted nor reset here. Name 0 is left alone too.
    if (known != GL_TRUE) return;
    glDeleteTextures(1, &texture);
    KIV_CHECK_GL();
    // Resetting the caller's variable makes a second call with it return at the first test.
    name = static_cast<int32_t>(kInvalidGLName);
}
