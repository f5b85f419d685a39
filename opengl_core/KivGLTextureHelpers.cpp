/*
 * Turns a host pixel buffer into an RGBA8 texture on the active texture unit. The loader first
 * derives the channel count and rejects unusable buffers, then takes or generates a name, binds it
 * and sets its sampling. An image that needs padding is copied into a larger zeroed block before
 * any storage is created; otherwise the host pixels are uploaded directly. Storage creation and
 * upload both go through the shared 2D initializer of RCONTEXT(), so the name must be set on it
 * before either step. Mipmaps come last because they are built from the uploaded image.
 */
#include "opengl_core/KivGLTextureHelpers.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"

namespace {

struct HostImage {
    const uint8_t* pixels;
    int32_t rowBytes;  // absolute
    int32_t channels;
    int32_t width, height;

    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return pixels + static_cast<ptrdiff_t>(y) * rowBytes + static_cast<ptrdiff_t>(x) * channels;
    }
};

// 0 when the buffer's geometry gives no whole count (columns or bytes per channel 0).
int32_t ChannelCount(const RenderDrawBuffer& buffer) {
    // With 8 bits per channel and 100 columns, row bytes of 400 or -400 both give 4. The division
    // truncates, so 416 gives 4 as well.
    const int64_t bytesPerRowOfChannels =
        static_cast<int64_t>(buffer.bitsPerChannel / 8) * buffer.imageWidth;
    if (bytesPerRowOfChannels == 0) return 0;
    return static_cast<int32_t>(std::llabs(buffer.rowBytes / bytesPerRowOfChannels));
}

// The loader lets through only 1, 2 and 4, so the last return stands for four channels.
int32_t PixelFormatIndex(int32_t channels) {
    if (channels == 1) return kKivPixelLuminance;
    if (channels == 2) return kKivPixelLuminanceAlpha;
    return kKivPixelBGRA;
}

// The smallest power of two not below n: 100 gives 128, 64 stays 64, and zero or less gives 1.
int32_t NextPowerOfTwo(int32_t n) {
    int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Row lengths or skips left by earlier GL code would shift where GL reads the client pixels. The
// loader lowers the unpack alignment to 1 after this call, so the order matters.
void ResetPixelStore() {
    const std::pair<GLenum, GLint> settings[] = {
        {GL_UNPACK_ROW_LENGTH, 0}, {GL_PACK_ROW_LENGTH, 0},    {GL_UNPACK_SKIP_ROWS, 0},
        {GL_PACK_SKIP_ROWS, 0},    {GL_UNPACK_SKIP_PIXELS, 0}, {GL_PACK_SKIP_PIXELS, 0},
        {GL_UNPACK_ALIGNMENT, 4},  {GL_PACK_ALIGNMENT, 4},     {GL_UNPACK_IMAGE_HEIGHT, 0},
        {GL_PACK_IMAGE_HEIGHT, 0}, {GL_UNPACK_SKIP_IMAGES, 0}, {GL_PACK_SKIP_IMAGES, 0}};
    for (const auto& [parameter, value] : settings) {
        glPixelStorei(parameter, value);
        KIV_CHECK_GL();
    }
}

void PixelStore(GLenum parameter, GLint value) {
    glPixelStorei(parameter, value);
    KIV_CHECK_GL();
}

// The image pixel that texel (x, y) of the padded W x H block repeats; none for
// transparent black. The first matching rule wins.
std::optional<std::pair<int32_t, int32_t>> PaddingSource(int32_t x, int32_t y, int32_t w, int32_t h,
                                                         int32_t W, int32_t H) {
    // For a 5 x 3 image in 8 x 4, texel (7, 3) takes pixel (0, 0), (5, 3) takes (4, 2), (7, 1)
    // takes (0, 1), and (6, 1) takes none. Row 3 is both the row after the image and the last row;
    // the wrap-around rule is tested first, so (2, 3) takes (2, 0).
    if (x < w && y < h) return std::pair{x, y};
    if (x == W - 1 && y == H - 1) return std::pair{0, 0};
    if (x == w && y == h) return std::pair{w - 1, h - 1};
    if (y < h && x == W - 1) return std::pair{0, y};
    if (y < h && x == w) return std::pair{w - 1, y};
    if (x < w && y == H - 1) return std::pair{x, 0};
    if (x < w && y == h) return std::pair{x, h - 1};
    return std::nullopt;
}

// block is W x H texels of image.channels bytes, zeroed.
void FillPadded(uint8_t* block, const HostImage& image, int32_t W, int32_t H) {
    const int32_t c = image.channels;
    const size_t texelRow = static_cast<size_t>(W) * c;
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = block + static_cast<size_t>(y) * texelRow;
        // Rows inside the image are copied whole and only their tail is looked up; rows below it
        // are looked up from column 0.
        int32_t firstPadded = 0;
        if (y < image.height) {
            std::memcpy(row, image.Pixel(0, y), static_cast<size_t>(image.width) * c);
            firstPadded = image.width;
        }
        for (int32_t x = firstPadded; x < W; ++x) {
            const auto source = PaddingSource(x, y, image.width, image.height, W, H);
            // Without a source the texel keeps the zeros already in the block, which is
            // transparent black.
            if (source)
                std::memcpy(row + static_cast<size_t>(x) * c,
                            image.Pixel(source->first, source->second), static_cast<size_t>(c));
        }
    }
}

// Writes into the texture held by the shared initializer, whose storage must already exist at this
// size. rowLength counts pixels, not bytes. The const_cast only fits the descriptor's field type;
// the update reads the data.
void Upload(int32_t rowLength, int32_t width, int32_t height, int32_t formatIndex,
            const void* pixels) {
    PixelStore(GL_UNPACK_ROW_LENGTH, rowLength);
    KivRTextureDataDescriptor update;
    update.InitializeForUpdate2D(0, 0, width, height, formatIndex, kKivTypeUnsignedByte,
                                 const_cast<void*>(pixels));
    KivR2DTextureInitializer& initializer = RCONTEXT()->texture2D;
    initializer.SetTextureDataDescriptor(update);
    initializer.UpdateTexture();
}

// A new name into name when madeHere, else the existing one; false when none can be made.
bool TakeTextureName(KivR2DTextureInitializer& initializer, int32_t& name, bool madeHere) {
    if (!madeHere) {
        initializer.SetExistingTextureID(name);
        return true;
    }
    // On failure this stores 47789 in name, which the next line tests for.
    initializer.GenerateNewTextureID(name);
    return static_cast<unsigned>(name) != kInvalidGLName;
}

// The image grown to W x H texels with its edges repeated, to be freed with KivMemoryFree;
// null without memory.
uint8_t* PaddedCopy(const HostImage& image, int32_t W, int32_t H) {
    // The product is formed in 64 bits: 16384 x 32768 texels of 4 bytes is 2^31, one more than
    // int32_t holds.
    const uint64_t bytes = static_cast<uint64_t>(W) * image.channels * H;
    auto* padded = static_cast<uint8_t*>(KIV_ALLOC(bytes, false));
    if (padded == nullptr) return nullptr;
    std::memset(padded, 0, bytes);
    FillPadded(padded, image, W, H);
    return padded;
}

}  // namespace

unsigned KivLoadOpenGLTexture(int& error, RenderDrawBuffer& buffer, bool nearest, bool mipmaps,
                              bool allowNonPowerOfTwo, float* coverage, unsigned existingTexture,
                              unsigned wrapS, unsigned /*wrapT*/) {
    error = kKivNoError;
    const int32_t w = buffer.tileRect.right - buffer.tileRect.left;
    const int32_t h = buffer.tileRect.bottom - buffer.tileRect.top;
    // An empty image returns before the checks below, so it is not an error even when its pixels
    // are null.
    if (w == 0 || h == 0) return kInvalidGLName;
    const int32_t channels = ChannelCount(buffer);
    // Other counts would be read as four-byte pixels past the rows' ends.
    if (buffer.pixels == nullptr || w < 0 || h < 0 ||
        (channels != 1 && channels != 2 && channels != 4)) {
        error = kKivErrBadInput;
        return kInvalidGLName;
    }
    const HostImage image{buffer.pixels, std::abs(buffer.rowBytes), channels, w, h};

    // Lives until the function ends, so every later return, failures included, runs its
    // destructor.
    const StRestore2DTexture previous;
    KIV_CHECK_GL();
    KivR2DTextureInitializer& initializer = RCONTEXT()->texture2D;
    int32_t name = static_cast<int32_t>(existingTexture);
    // Remembered because only a texture generated here may be deleted on failure; an existing one
    // belongs to the caller.
    const bool madeHere = existingTexture == kInvalidGLName;
    if (!TakeTextureName(initializer, name, madeHere)) {
        error = kKivErrFailure;
        return kInvalidGLName;
    }
    // Must come before the sampling setup, since GL stores filter and wrap modes in the bound
    // texture.
    RCONTEXT()->TextureUnit()->Bind2DTexture(name);
    ResetPixelStore();

    const bool powersOfTwo = KivIsPowerOfTwo(w) && KivIsPowerOfTwo(h);
    // nearest wins over mipmaps for the filter, although the mip levels are still generated
    // further down.
    const int32_t filterMode =
        nearest ? kKivFilterNearest : (mipmaps ? kKivFilterTrilinear : kKivFilterLinear);
    const int32_t wrapMode = wrapS == GL_REPEAT ? kKivWrapRepeat : kKivWrapClampToEdge;
    RCONTEXT()->TextureUnit()->Set2DTextureUnitState(filterMode, wrapMode);

    // Pixel rows need not end on a multiple of four: a luminance row 5 pixels wide has 5 bytes,
    // and alignment 4 would make GL step 8.
    PixelStore(GL_UNPACK_ALIGNMENT, 1);
    const int32_t formatIndex = PixelFormatIndex(channels);
    if (coverage != nullptr) coverage[0] = coverage[1] = 1.0f;

    int32_t textureWidth = w, textureHeight = h;
    uint8_t* padded = nullptr;
    if (!powersOfTwo && !allowNonPowerOfTwo) {
        textureWidth = NextPowerOfTwo(w);
        textureHeight = NextPowerOfTwo(h);
        if (coverage != nullptr) {
            // A 100 x 50 image goes into 128 x 64, so both factors are 0.78125.
            coverage[0] = static_cast<float>(w) / static_cast<float>(textureWidth);
            coverage[1] = static_cast<float>(h) / static_cast<float>(textureHeight);
        }
        // Done before the storage is created, so running out of memory leaves the image of an
        // existing texture as it was.
        padded = PaddedCopy(image, textureWidth, textureHeight);
        if (padded == nullptr) {
            error = kKivErrOutOfMemory;
            if (madeHere) DeleteTexture(name);
            return kInvalidGLName;
        }
    }

    // The upload only replaces texels of an existing image, so the storage has to be made first.
    KivRTextureDataDescriptor storage;
    storage.Initialize2DNoData(kKivFormatRGBA8, textureWidth, textureHeight);
    initializer.SetTextureDataDescriptor(storage);
    initializer.CreateTexture();

    PixelStore(GL_UNPACK_ALIGNMENT, 1);
    if (padded == nullptr) {
        Upload(w, w, h, formatIndex, buffer.pixels);
    } else {
        Upload(textureWidth, textureWidth, textureHeight, formatIndex, padded);
        // GL has taken the client data by the time the update call returns, so the copy can go at
        // once.
        KivMemoryFree(padded);
    }
    if (mipmaps) RCONTEXT()->TextureUnit()->GenerateMipMap();
    PixelStore(GL_UNPACK_ROW_LENGTH, 0);
    PixelStore(GL_UNPACK_ALIGNMENT, 1);
    return static_cast<unsigned>(name);
}
