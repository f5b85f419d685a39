/*
 * Creates 3D textures and writes single images into their slices through the active texture unit.
 * Creation reserves the storage and clears it; an update uploads the image's rows and can then
 * copy its edge pixels into the texels around it. Both entry points bind the texture and reset the
 * pixel store state before any transfer. The helpers rely on that binding and state, so they may
 * only run between the two bind calls.
 */
#include "engine/rendercore/source/textures/Kiv3DTexture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/rendercore/source/textures/TulHostTextureLoad.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;

// Pixel store values belong to the GL context, so whatever earlier code left there would shift or
// stretch the next upload. Alignment 1 makes rows tightly packed: with 8, a strip one pixel wide
// would be read as 4 bytes of colour plus 4 of padding per row.
void SetPixelStore() {
    const GLenum zeroed[] = {GL_UNPACK_ROW_LENGTH,   GL_PACK_ROW_LENGTH,    GL_UNPACK_SKIP_ROWS,
                             GL_PACK_SKIP_ROWS,      GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS,
                             GL_UNPACK_IMAGE_HEIGHT, GL_PACK_IMAGE_HEIGHT,  GL_UNPACK_SKIP_IMAGES,
                             GL_PACK_SKIP_IMAGES};
    for (GLenum parameter : zeroed)
        glPixelStorei(parameter, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    KIV_CHECK_GL();
}

// A view of the caller's pixels that owns nothing; it must not outlive the draw buffer it was made
// from.
struct Image {
    const uint8_t* pixels;
    size_t stride;
    int32_t columns, rows;

    // Nothing is range-checked here, so callers clamp x and y first. With a stride of 32, pixel
    // (2, 3) starts at byte 3 * 32 + 2 * 4 = 104.
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * kBytesPerPixel;
    }
};

void SubImage(int32_t slice, int32_t x, int32_t y, int32_t width, int32_t height,
              const void* pixels) {
    glTexSubImage3D(GL_TEXTURE_3D, 0, x, y, slice, width, height, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels);
    KIV_CHECK_GL();
}

// One strip of count pixels, taken from the image by pixelAt(i), written from (x, y) along
// a row (horizontal) or a column, cut where it would leave the slice.
template <class PixelAt>
void WriteStrip(std::vector<uint8_t>& staging, int32_t slice, int32_t x, int32_t y, int32_t count,
                bool horizontal, const KivVPoint& sliceSize, PixelAt pixelAt) {
    // A strip that starts outside the slice is dropped whole. This happens when the image is as
    // wide or high as the slice, because the column or row after it does not exist.
    if (x < 0 || y < 0 || x >= sliceSize.h || y >= sliceSize.v) return;
    const int32_t room = horizontal ? sliceSize.h - x : sliceSize.v - y;
    // For an image 8 wide in a slice 8 wide, the strip of 9 starting at x = 0 is cut to 8; GL
    // would reject the entire upload if it reached past the edge.
    const int32_t length = std::min(count, room);
    for (int32_t i = 0; i < length; ++i)
        std::memcpy(staging.data() + static_cast<size_t>(i) * kBytesPerPixel, pixelAt(i),
                    kBytesPerPixel);
    if (horizontal)
        SubImage(slice, x, y, length, 1, staging.data());
    else
        SubImage(slice, x, y, 1, length, staging.data());
}

// Take a 4 × 4 image in an 8 × 8 slice: slice row 7 gets image row 3, row 4 gets row 0, column 4
// gets column 0 and column 7 gets column 3. Where strips cross, the later one wins.
void WriteWrapBorders(const Image& image, int32_t slice, const KivVPoint& sliceSize) {
    const int32_t w = image.columns, h = image.rows;
    // One pixel more than the longer side, since strips run one past the image; the same memory
    // serves each strip in turn.
    std::vector<uint8_t> staging(static_cast<size_t>(std::max(w, h) + 1) * kBytesPerPixel);
    // The extra pixel at i = w has no source of its own, so the clamp repeats the last one. The
    // lambda returned here copies row, which would otherwise dangle after the call.
    const auto rowWithRepeat = [&](int32_t row) {
        return [&image, row, w](int32_t i) { return image.Pixel(std::min(i, w - 1), row); };
    };
    const auto columnWithRepeat = [&](int32_t column) {
        return [&image, column, h](int32_t i) { return image.Pixel(column, std::min(i, h - 1)); };
    };
    WriteStrip(staging, slice, 0, sliceSize.v - 1, w + 1, true, sliceSize, rowWithRepeat(h - 1));
    WriteStrip(staging, slice, 0, h, w + 1, true, sliceSize, rowWithRepeat(0));
    WriteStrip(staging, slice, w, 0, h + 1, false, sliceSize, columnWithRepeat(0));
    WriteStrip(staging, slice, sliceSize.h - 1, 0, h + 1, false, sliceSize,
               columnWithRepeat(w - 1));
    WriteStrip(staging, slice, sliceSize.h - 1, sliceSize.v - 1, 1, true, sliceSize,
               [&image](int32_t) { return image.Pixel(0, 0); });
}

}  // namespace

unsigned KivCreate3DTexture(const RenderDrawBuffer& image, int depth) {
    KivR3DTextureInitializer& initializer = RCONTEXT()->texture3D;
    int32_t name = static_cast<int32_t>(kInvalidGLName);
    initializer.GenerateNewTextureID(name);
    if (static_cast<unsigned>(name) == kInvalidGLName) return kInvalidGLName;
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit();
    // The sampling state and the initializer's calls below work on the bound texture, so the
    // binding has to come first.
    unit->Bind3DTexture(name);
    SetPixelStore();
    unit->Set3DTextureUnitState(kKivFilterLinear, kKivWrapRepeat);

    const int32_t width = TulTileWidth(image);
    const int32_t height = TulTileHeight(image);
    KivRTextureDataDescriptor storage;
    storage.Initialize3DNoData(kKivFormatRGBA8, width, height, depth);
    initializer.SetTextureDataDescriptor(storage);
    initializer.CreateTexture();
    // Storage without data is undefined; slices that no level fills must still sample as
    // something, so every texel starts transparent black.
    if (width > 0 && height > 0 && depth > 0) {
        // The cast comes first so that the whole product is computed in size_t and not in int; 64
        // × 64 × 8 texels take 131072 bytes.
        std::vector<uint8_t> zeros(static_cast<size_t>(width) * height * depth * kBytesPerPixel, 0);
        KivRTextureDataDescriptor clear;
        clear.InitializeForUpdate3D(0, 0, 0, width, height, depth, kKivPixelBGRA,
                                    kKivTypeUnsignedByte, zeros.data());
        initializer.SetTextureDataDescriptor(clear);
        initializer.UpdateTexture();
    }
    unit->Bind3DTexture(0);
    return static_cast<unsigned>(name);
}

void KivUpdate3DTexture(const unsigned& name, int slice, const RenderDrawBuffer& image,
                        bool wrapBorders, const KivVPoint& sliceSize) {
    const int32_t columns = TulTileWidth(image);
    const int32_t rows = TulTileHeight(image);
    // These checks precede the binding, so a refused image leaves the texture and the GL state
    // untouched.
    if (columns > sliceSize.h || rows > sliceSize.v) return;
    if (image.bitsPerChannel != 8 || !TulDeliveredTileIsReadable(image, kBytesPerPixel)) return;
    // The sign of the row bytes is dropped because the rows are read forward from the pixel
    // pointer.
    const Image source{image.pixels, static_cast<size_t>(std::llabs(int64_t{image.rowBytes})),
                       columns, rows};

    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit();
    unit->Bind3DTexture(static_cast<int32_t>(name));
    SetPixelStore();
    // GL counts the row length in pixels, so a stride of 512 bytes becomes 128. This lets padded
    // rows, or a tile of a wider buffer, upload without a copy.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(source.stride / kBytesPerPixel));
    SubImage(slice, 0, 0, columns, rows, image.pixels);
    // The border strips come from tightly packed staging memory. With the row length still set, a
    // vertical strip would advance a full image row per texel and read past the end of the staging
    // memory.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (wrapBorders) WriteWrapBorders(source, slice, sliceSize);
    unit->Bind3DTexture(0);
}
