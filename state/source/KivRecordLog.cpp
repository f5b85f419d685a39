/*
 * Writes diagnostics about draw buffers and material textures to the log, and dumps buffers as
 * numbered PNG files. The log functions only read their arguments and report bad sizes as text
 * instead of failing. The PNG path runs through the render state's writer callback, which receives
 * an adjusted copy of the buffer header. The dump counter is the only state kept between calls.
 */
#include "state/source/KivRecordLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "base/source/KivString.h"
#include "base/source/RenderDrawBufferOps.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "state/source/KivDrawBufferGeometry.h"

namespace {

// Shared by all dump names, so successive dumps "a" and "b" become a_0.png and b_1.png.
int32_t gPNGCounter = 0;

constexpr int kHDRComponents = 4;
// The start values are inverted, minimum high and maximum low, so the first ordinary sample
// replaces both.
constexpr float kHDRStartMinimum = 50000000.0f;
constexpr float kHDRStartMaximum = -50000000.0f;
constexpr unsigned int kPNGPathUnits = 2048;

// Passing null to a %s conversion is undefined, so a missing label prints as nothing.
const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

float ComponentValue(const uint8_t* pixel, int component, int32_t bitsPerChannel) {
    if (bitsPerChannel == 16) {
        uint16_t value;
        // memcpy reads the sample without relying on the alignment of the pixel bytes.
        std::memcpy(&value, pixel + component * sizeof value, sizeof value);
        return static_cast<float>(value);
    }
    if (bitsPerChannel == 32) {
        float value;
        std::memcpy(&value, pixel + component * sizeof value, sizeof value);
        return value;
    }
    // Any other depth counts as zero.
    return 0.0f;
}

}  // namespace

void writelogDrawBuffer(const char* label, const RenderDrawBuffer& buffer) {
    const KivVRect& tile = buffer.tileRect;
    const auto width = static_cast<long long>(KivTileWidth(buffer));
    const auto height = static_cast<long long>(KivTileHeight(buffer));
    if (width <= 0) writelog("ERROR: Buffer Width %lld is INVALID!\n", width);
    if (height < 1) writelog("ERROR: Buffer Height %lld is INVALID!\n", height);
    writelog("%s, Drawbuffer: Size %lld x %lld. Row bytes %d, Bits Per Pixel %d\n",
             TextOrEmpty(label), width, height, buffer.rowBytes, buffer.bitsPerChannel);
    // Takes four bytes per pixel: 4096 row bytes hold 1024 pixels, so a width of 1025 is reported.
    if (buffer.pixels != nullptr && buffer.rowBytes / 4 < width)
        writelog("ERROR: !!!! Width is greater than rowbytes!!!\n");
    writelogRect("Tile Rect: ", tile);
    writelog("Scene Size (H, V): %d x %d\n", buffer.imageWidth, buffer.imageHeight);
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "0x%p", static_cast<const void*>(buffer.pixels));
    writelog("Pixel Ptr: %s\n", pointer);
}

// Scans the tile once, keeping a separate range for each of the four components. Without pixels
// the loops do not run and the start values are logged.
void writelogHDRMinMax(const RenderDrawBuffer& buffer) {
    const int32_t bits = buffer.bitsPerChannel;
    if (bits == 8) {
        writelog("HDR log: buffer is not an HDR buffer!\n");
        return;
    }
    float minimum[kHDRComponents];
    float maximum[kHDRComponents];
    std::fill(std::begin(minimum), std::end(minimum), kHDRStartMinimum);
    std::fill(std::begin(maximum), std::end(maximum), kHDRStartMaximum);

    const int64_t width = buffer.pixels != nullptr ? KivDrawBufferTileWidth(buffer) : 0;
    const int64_t height = buffer.pixels != nullptr ? KivDrawBufferTileHeight(buffer) : 0;
    // 8 bytes per pixel at 16 bits per channel, 16 at 32 bits.
    const int64_t pixelBytes = int64_t{kHDRComponents} * (bits / 8);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = buffer.pixels + y * buffer.rowBytes;
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* pixel = row + x * pixelBytes;
            for (int c = 0; c < kHDRComponents; ++c) {
                const float value = ComponentValue(pixel, c, bits);
                // The running value must stay the first argument: comparisons with NaN are false,
                // so a NaN sample then leaves both limits unchanged.
                minimum[c] = std::min(minimum[c], value);
                maximum[c] = std::max(maximum[c], value);
            }
        }
    }
    for (int c = 0; c < kHDRComponents; ++c)
        writelog("HDR(%d) analysis: Component %d, Min %f, Max %f\n", bits, c,
                 static_cast<double>(minimum[c]), static_cast<double>(maximum[c]));
}

void writelogMaterialTexture(const KivMaterial* material, int index) {
    if (material == nullptr || index < 0 || index >= KivTexturePurpose::SlotCount) return;
    char purpose[kKivTexturePurposeNameBytes];
    // The name table is indexed only below FixedCount; later slots are numbered from zero, so
    // index FixedCount prints as "Custom Map Type 0".
    if (index >= KivTexturePurpose::FixedCount)
        std::snprintf(purpose, sizeof purpose, "Custom Map Type %d",
                      index - KivTexturePurpose::FixedCount);
    else
        std::snprintf(purpose, sizeof purpose, "%s", gTexturePurposeString[index]);
    const KivTextureMatProp& map = material->maps[index];
    // The precision limits each read to its array, so a text that fills it without a terminator is
    // still printed within bounds.
    writelog("Texture '%.*s' found, texture MV key  is [%d,'%.*s'], texture purpose is '%s'\n",
             static_cast<int>(sizeof map.path), map.path, map.layerID,
             static_cast<int>(sizeof map.textureName), map.textureName, purpose);
}

// Does nothing unless buffer, name, state and its writer callback are all present.
void writePNG(const RenderDrawBuffer* buffer, const char* name, const RenderState* state) {
    if (buffer == nullptr || name == nullptr || state == nullptr || state->pngWriter == nullptr)
        return;
    char folder[kKivPathBufferBytes];
    KivGetCurrentUserDocFolder(folder, sizeof folder);
    // Cut to the path buffer like every path of the log.
    std::string path = std::string(folder) + name + "_" + std::to_string(gPNGCounter) + ".png";
    // Leaves one byte for the terminator; a cut path can lose its number and extension.
    if (path.size() >= kKivPathBufferBytes) path.resize(kKivPathBufferBytes - 1);
    unsigned short units[kPNGPathUnits] = {};
    KivStringCopyC16(units, kPNGPathUnits, path.c_str());
    char16_t widePath[kPNGPathUnits];
    // unsigned short and char16_t are distinct types, so the units are copied rather than the
    // pointer cast.
    std::copy(std::begin(units), std::end(units), widePath);

    // Copies the header only: the pixels stay shared, while the edits below leave the caller's
    // buffer untouched.
    RenderDrawBuffer image = *buffer;
    const int64_t width = KivDrawBufferTileWidth(*buffer);
    const int64_t height = KivDrawBufferTileHeight(*buffer);
    // Widened first, because the absolute value of the lowest 32-bit integer does not fit in 32
    // bits.
    image.rowBytes = static_cast<int32_t>(std::abs(int64_t{buffer->rowBytes}));
    image.imageWidth = static_cast<int32_t>(width);
    image.imageHeight = static_cast<int32_t>(height);
    // The tile becomes the whole image, starting at the origin. Height precedes width: a 640 x 480
    // tile gives {0, 0, 480, 640}.
    image.tileRect = KivVRect{0, 0, static_cast<int32_t>(height), static_cast<int32_t>(width)};
    state->pngWriter(&image, widePath);
    // Advances whatever the writer returned, so a failed dump still uses up its number.
    ++gPNGCounter;
}
