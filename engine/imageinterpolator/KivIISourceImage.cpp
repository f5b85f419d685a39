/*
 * Compares views of an image sequence, gives them pixel memory from the pool and uploads 8-bit
 * views as GL textures. AllocateForCopyOf has to fill the pixel block before PushToTheGPU can send
 * it. The upload itself may fail or throw part way; PushToTheGPU turns either into false and
 * removes the half-made texture. Only a texture that passed every check is recorded in the pool,
 * which from then on deletes it.
 */
#include "engine/imageinterpolator/KivIISourceImage.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <GL/glew.h>

#include "base/source/KivLog.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLTextureInitializers.h"

KivIISourceImage& KivIISourceImage::operator=(const KivIISourceImage& other) {
    if (this == &other) return *this;
    fPool = other.fPool;
    fTexture = other.fTexture;
    fReplace = other.fReplace;
    fOffset = other.fOffset;
    fDrawBuffer = other.fDrawBuffer;
    fLevel = other.fLevel;
    return *this;
}

// Offset and pixels take no part. Two views without a texture both hold kNoTexture, so the key,
// level and bit depth decide between them.
bool KivIISourceImage::operator==(const KivIISourceImage& other) const {
    return fTexture == other.fTexture && TulTextureKeysMatch(fTextureKey, other.fTextureKey) &&
           fLevel == other.fLevel && BitsPerChannel() == other.BitsPerChannel();
}

bool KivIISourceImage::MatchesTextureKey(const TulAbstractTextureKey& key) const {
    return TulTextureKeysMatch(fTextureKey, key);
}

bool KivIISourceImage::MatchesTextureKeyAndLODLevel(const TulAbstractTextureKey& key, int16_t level,
                                                    int16_t bits) const {
    return MatchesTextureKey(key) && fLevel == level && BitsPerChannel() == bits;
}

// The comparison is strict and absolute: 0.5 and 0.5005 are one view, while neighbours among 1023
// views, about 0.000978 apart, stay distinct.
bool KivIISourceImage::SameHorizontalOffsetf(float offset) const {
    return std::fabs(fOffset - offset) < kOffsetTolerance;
}

bool KivIISourceImage::AllocateForCopyOf(const RenderDrawBuffer& buffer, bool copy) {
    // The description is taken over whole, so the view's own block pointer is set aside and put
    // back; otherwise the view would point at the source's pixels.
    uint8_t* const ownPixels = fDrawBuffer.pixels;
    fDrawBuffer = buffer;
    fDrawBuffer.pixels = ownPixels;
    // rows x columns x pixel size in checked 64-bit arithmetic: negative, zero or
    // overflowing sizes allocate nothing.
    uint64_t bytes = 0;
    // The tests for values below 1 come first because a negative size cast to unsigned would turn
    // into a huge one. An 8-bit view of 1920 x 1080 needs 1920 * 1080 * 4 = 8294400 bytes; at 32
    // bits a pixel takes 16 bytes instead of 4.
    if (buffer.imageHeight < 1 || buffer.imageWidth < 1 ||
        PixelBytesOf(buffer.bitsPerChannel) < 1 ||
        __builtin_mul_overflow(static_cast<uint64_t>(buffer.imageHeight),
                               static_cast<uint64_t>(buffer.imageWidth), &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<uint64_t>(PixelBytesOf(buffer.bitsPerChannel)),
                               &bytes) ||
        bytes > std::numeric_limits<size_t>::max())
        return false;
    // A block is replaced only when it is missing or too small, so fAllocatedBytes may exceed what
    // the present image needs. The old block is released before the new one is requested, and its
    // pixels are not carried over.
    if (bytes > fAllocatedBytes || fDrawBuffer.pixels == nullptr) {
        if (fPool != nullptr) fPool->DeallocateMemoryBuffer(fDrawBuffer.pixels);
        fDrawBuffer.pixels = nullptr;
        // Cleared before the request, so that a failed allocation leaves the view with no block
        // and a size of 0, and the next call allocates afresh.
        fAllocatedBytes = 0;
        void* block = fPool != nullptr ? fPool->AllocateMemoryBuffer(bytes) : nullptr;
        if (block == nullptr) return false;
        fDrawBuffer.pixels = static_cast<uint8_t*>(block);
        fAllocatedBytes = bytes;
    }
    // A source without pixels gives a zeroed block even when a copy was asked for.
    if (copy && buffer.pixels != nullptr)
        std::memcpy(fDrawBuffer.pixels, buffer.pixels, bytes);
    else
        std::memset(fDrawBuffer.pixels, 0, bytes);
    return true;
}

// The pool deletes only names it has recorded, so a view without a texture passes through here
// unchanged.
bool KivIISourceImage::AllocateForCopyOf(const KivIISourceImage& other, bool copy) {
    if (fPool != nullptr) fPool->DeallocateTextureID(fTexture);
    fLevel = other.fLevel;
    return AllocateForCopyOf(other.fDrawBuffer, copy);
}

// Other views copied from this one keep the old pointer and must not read it after this call.
void KivIISourceImage::DeallocateRAMBuffer() {
    if (fPool != nullptr) fPool->DeallocateMemoryBuffer(fDrawBuffer.pixels);
    fDrawBuffer.pixels = nullptr;
    fAllocatedBytes = 0;
}

namespace {

constexpr int kEightBits = 8;
constexpr int kFloatBits = 32;

// Rows of the view's block are packed and start at 4-byte boundaries.
void SetPackedPixelStore() {
    // Pixel-store settings are context state that outlives each call, so values left by other code
    // would skew the upload. A row length of 0 means the image's own width.
    for (const GLenum direction :
         {GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_PACK_SKIP_ROWS,
          GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT, GL_PACK_IMAGE_HEIGHT,
          GL_UNPACK_SKIP_IMAGES, GL_PACK_SKIP_IMAGES})
        glPixelStorei(direction, 0);
    // An RGBA8 row is a multiple of 4 bytes long (3 pixels take 12), so this alignment adds no
    // padding between rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

}  // namespace

bool KivIISourceImage::PushToTheGPU() {
    // Float views count as done without a texture, so true does not imply that fTexture is valid.
    if (BitsPerChannel() == kFloatBits) return true;
    SetPackedPixelStore();
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    bool ok = false;
    try {
        ok = UploadTexture(*gl);
    } catch (...) {
        ok = false;
    }
    // glIsTexture accepts a name only once it has been bound, which UploadTexture does right after
    // making it.
    if (ok && fTexture != kNoTexture && glIsTexture(static_cast<GLuint>(fTexture)) == GL_TRUE) {
        writelog("Push Image to GPU: OK, Texture %d ready!\n", fTexture);
        // Recording also marks this thread as the GL thread and deletes textures that were waiting
        // for it.
        if (fPool != nullptr) fPool->RecordTexture(fTexture);
        return true;
    }
    if (ok) writelog("Push Image to GPU: ERROR Texture %d is not a proper tex id!\n", fTexture);
    // A name made before the failure would otherwise be lost with its storage.
    int32_t made = fTexture;
    // The name has not been recorded yet, so the pool would not delete it; it is deleted directly
    // here.
    if (made != kNoTexture) DeleteTexture(made);
    fTexture = kNoTexture;
    return false;
}

// Works on the current texture unit through the state cache. The caller cleans up, so each failure
// can simply return or throw.
bool KivIISourceImage::UploadTexture(GlobalRendererContextStateSingleton& gl) {
    KIV_CHECK_GL_THROW();
    int32_t name = kNoTexture;
    gl.texture2D.GenerateNewTextureID(name);
    // Stored before anything can fail, because PushToTheGPU finds the name to delete in fTexture.
    fTexture = name;
    writelog("Push Image to GPU: New Tex ID: %d\n", fTexture);
    if (fTexture == kNoTexture) return false;
    KivRTextureUnitState* unit = gl.TextureUnit();
    unit->Bind2DTexture(fTexture);
    // Nearest filtering without mipmaps: the default minifying filter expects mipmap levels, and
    // with level 0 alone the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    KIV_CHECK_GL_THROW();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    KIV_CHECK_GL_THROW();
    writelog("+++Allocating texture buffer %d x %d...\n", Width(), Height());
    // Checked only after the texture exists, so this path also relies on the caller to delete it.
    if (BitsPerChannel() != kEightBits || fDrawBuffer.pixels == nullptr) {
        unit->Bind2DTexture(0);
        return false;
    }
    KivRTextureDataDescriptor descriptor;
    descriptor.Initialize2D(kKivFormatRGBA8, Width(), Height(), kKivPixelBGRA, kKivTypeUnsignedByte,
                            fDrawBuffer.pixels);
    gl.texture2D.SetExistingTextureID(fTexture);
    gl.texture2D.SetTextureDataDescriptor(descriptor);
    gl.texture2D.LoadTexture();
    bool ok = true;
    if (glGetError() != GL_NO_ERROR) {
        writelog("ERROR!!!!!! initializing GL_RGBA8 textures \n");
        ok = false;
    }
    // glGetError hands back and clears one flag at a time, so a second call can still find another
    // error.
    if (glGetError() != GL_NO_ERROR) {
        writelog("ERROR!!!!!! initializing GL textures \n");
        ok = false;
    }
    if (ok) {
        // These queries only feed the log, but a GL error raised by them throws and so fails the
        // whole upload.
        GLint bits[4] = {};
        GLint format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &bits[0]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &bits[1]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BLUE_SIZE, &bits[2]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &bits[3]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        KIV_CHECK_GL_THROW();
        writelog("+COLOR Texture2D load: RGBAbits: %d %d %d %d,OpenGL Format 0x%x\n", bits[0],
                 bits[1], bits[2], bits[3], static_cast<unsigned>(format));
    }
    unit->Bind2DTexture(0);
    return ok;
}
