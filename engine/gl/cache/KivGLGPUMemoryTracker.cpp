/*
 * Creates and releases the engine's GL objects and carries out its texture binds and uploads,
 * turning failures into log lines or exceptions. The allocators construct an object and, except
 * for rectangle textures, pass it to a tracker hook; the deallocators share one template that
 * calls a hook, deletes and nulls the caller's pointer. The 3D uploads go through a common error
 * check that has to run before any other GL query, because reading a GL error also clears it. The
 * tracker hooks at the end are empty, so control passes through them without effect.
 */
#include "engine/gl/cache/KivGLGPUMemoryTracker.h"

#include <GL/glew.h>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"

namespace {

// The zeros matter: a GL query that fails writes nothing to its output, so a size that could not
// be read is logged as 0 and not as a stray value.
struct ChannelSizes {
    GLint red = 0, green = 0, blue = 0, alpha = 0, internalFormat = 0;
};

// Level 0 of the texture bound to target on the active unit.
ChannelSizes ReadChannelSizes(GLenum target) {
    ChannelSizes sizes;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_RED_SIZE, &sizes.red);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_GREEN_SIZE, &sizes.green);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_BLUE_SIZE, &sizes.blue);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_ALPHA_SIZE, &sizes.alpha);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &sizes.internalFormat);
    KIV_CHECK_GL();
    return sizes;
}

// A GL error of the upload just made, or the marker file, ends it with an ExceptionOGL.
void ThrowOnFailed3DUpload() {
    // glGetError clears the flag it returns, so the code is read once and kept for both the log
    // line and the exception.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        const char* text = KivGLErrorText(error);
        writelog("Texture 3D ERROR %s!\n", text);
        KIV_THROW_OGL(text);
    }
    // Asked only after the upload has passed the error check, so a real GL error takes precedence
    // over the forced one.
    if (KivAskForCookieFile(kKivRandom3DTextureThrowFile))
        KIV_THROW_OGL(kKivOGLRandom3DTextureThrow);
}

template <typename Object>
void DeleteOwned(Object** object) {
    // Both null cases return early, which makes a second release through the same pointer
    // harmless: the first one left it null.
    if (object == nullptr || *object == nullptr) return;
    // The hook runs while the object still exists; after the delete its argument would dangle.
    DeallocateObject(*object);
    delete *object;
    *object = nullptr;
}

}  // namespace

Texture2D* OGLTextureAllocate(int32_t formatIndex, int32_t width, int32_t height) {
    auto* texture = new Texture2D(formatIndex, width, height);
    // Reached only when the constructor returned, so the tracker is not told of an object that
    // failed to construct. The framebuffer and renderbuffer allocators keep the same order.
    RecordAllocation(texture);
    return texture;
}

TextureRECT* OGLTextureRECTAllocate(int32_t formatIndex, int32_t width, int32_t height) {
    TextureRECT* texture = nullptr;
    try {
        // When the constructor throws, the language frees the memory of the new expression, so the
        // null return leaks nothing. Other exception types pass through to the caller.
        texture = new TextureRECT(formatIndex, width, height);
    } catch (const InternalException&) {
        return nullptr;  // GL gave no name: the caller decides
    }
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit();
    // The size query reads whatever is bound to the target on the active unit, so the new texture
    // has to be bound first.
    unit->Bind2DRectTexture(static_cast<int32_t>(texture->objectID()));
    const ChannelSizes sizes = ReadChannelSizes(GL_TEXTURE_RECTANGLE);
    // The luminance figure is a constant 0; no query is made for it.
    writelog("+TextureRECT load: RGBAbits: %d %d %d %d, Luminance bits: %d, OpenGL Format 0x%x\n",
             sizes.red, sizes.green, sizes.blue, sizes.alpha, 0,
             static_cast<unsigned>(sizes.internalFormat));
    unit->Bind2DRectTexture(0);
    return texture;
}

Framebuffer* OGLFBOAllocate() {
    auto* framebuffer = new Framebuffer();
    RecordFBOAllocation(framebuffer);
    return framebuffer;
}

Renderbuffer* OGLRenderbufferAllocate(uint32_t internalFormat, int32_t width, int32_t height) {
    auto* renderbuffer = new Renderbuffer(internalFormat, width, height);
    RecordRenderbufferAllocation(renderbuffer);
    return renderbuffer;
}

void OGLTextureDeallocate(Texture2D** texture) {
    DeleteOwned(texture);
}

void OGLTextureRECTDeallocate(TextureRECT** texture) {
    DeleteOwned(texture);
}

void OGLFBODeallocate(Framebuffer** framebuffer) {
    DeleteOwned(framebuffer);
}

void OGLRenderbufferDeallocate(Renderbuffer** renderbuffer) {
    DeleteOwned(renderbuffer);
}

void KivGLDeleteTextures(int32_t count, uint32_t* names) {
    if (count <= 0 || names == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        writelog("Deleting texture # %d ... ", static_cast<int>(names[i]));
        // The tracker hears of the name before GL deletes it, while the name still stands for a
        // texture.
        RecordTextureDeallocation(names[i]);
        // A signed local copy is passed on, so the caller's array is changed only by the
        // assignment that follows the call.
        int32_t name = static_cast<int32_t>(names[i]);
        DeleteTexture(name);
        names[i] = kInvalidGLName;
    }
}

void KivGLBindTexture(uint32_t target, uint32_t name) {
    // Takes up errors left by earlier code, so that the check after the bind concerns the bind
    // alone.
    KIV_CHECK_GL();
    glBindTexture(target, name == kInvalidGLName ? 0 : name);
    KIV_CHECK_GL();
}

void KivGLTexImage1D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width,
                     int32_t border, uint32_t format, uint32_t type, const void* pixels) {
    // Unlike the 3D uploads, this reads no GL error: a failure stays pending until the next check
    // anywhere in the context.
    glTexImage1D(target, level, internalFormat, width, border, format, type, pixels);
}

void KivGLTexImage3D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width,
                     int32_t height, int32_t depth, int32_t border, uint32_t format, uint32_t type,
                     const void* pixels) {
    // An error left by earlier code is reported there, not blamed on this upload.
    KIV_CHECK_GL();
    glTexImage3D(target, level, internalFormat, width, height, depth, border, format, type, pixels);
    // Must come before the size query, which ends in a GL check of its own; the upload's error
    // would otherwise be taken up there instead of becoming an ExceptionOGL.
    ThrowOnFailed3DUpload();
    const ChannelSizes sizes = ReadChannelSizes(GL_TEXTURE_3D);
    writelog("+Texture3D load: RGBAbits: %d %d %d %d, Luminance bits: %d, OpenGL Format 0x%x\n",
             sizes.red, sizes.green, sizes.blue, sizes.alpha, 0,
             static_cast<unsigned>(sizes.internalFormat));
}

void KivGLTexSubImage3D(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z,
                        int32_t width, int32_t height, int32_t depth, uint32_t format,
                        uint32_t type, const void* pixels) {
    KIV_CHECK_GL();
    glTexSubImage3D(target, level, x, y, z, width, height, depth, format, type, pixels);
    ThrowOnFailed3DUpload();
}

// The results must stay string literals, because the failed-upload path hands the pointer to an
// exception that leaves the function.
const char* KivGLErrorText(uint32_t error) {
    switch (error) {
        case GL_NO_ERROR:
            return "no error";
        case GL_INVALID_ENUM:
            return "invalid enumerant";
        case GL_INVALID_VALUE:
            return "invalid value";
        case GL_INVALID_OPERATION:
            return "invalid operation";
        case GL_STACK_OVERFLOW:
            return "stack overflow";
        case GL_STACK_UNDERFLOW:
            return "stack underflow";
        case GL_OUT_OF_MEMORY:
            return "out of memory";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "invalid framebuffer operation";
        default:
            return "unknown error";
    }
}

// The allocators call the recording hooks after construction and the deallocators call theirs
// before deletion, so code placed in these bodies would see a live object or name.
void RecordAllocation(const Texture2D*) {}
void RecordFBOAllocation(const Framebuffer*) {}
void RecordRenderbufferAllocation(const Renderbuffer*) {}
void RecordTextureDeallocation(uint32_t) {}
void DeallocateObject(const KivZebOGL_Object*) {}
void KivGLTrackTextureAllocation(uint32_t, int32_t, int32_t, int32_t) {}

// Zero for every format: a memory size multiplied from it is zero, and it must not be used as a
// divisor.
int32_t GetBitsPerTexel(int32_t) {
    return 0;
}

int32_t GetRenderbufferBitsPerTexel(uint32_t) {
    return 0;
}
