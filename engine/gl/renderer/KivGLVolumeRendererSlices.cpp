// The volume's slices from the host document: one image layer per slice, named by the
// diffuse map of the slice's first face. Loading validates what the host delivers before a
// single byte is copied: a layer of another size than the slice, or of a depth or channel
// count the volume cannot take, leaves the slice cleared rather than half read.

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "engine/rendercore/source/textures/TulHostTextureLoad.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivTexturePurpose.h"

namespace {

// The material of slice s is read from face 2 * s of the brick's mesh, so slice 5 takes it from
// face 10.
constexpr int kFacesPerSlice = 2;
constexpr int kBitsPerByte = 8;
// Opaque red in the BGRA byte order of the four-channel volume.
constexpr uint8_t kSurfaceTexel[4] = {0, 0, 255, 255};

// The channel positions of a delivered buffer when they name distinct channels of it, else
// the plain order.
std::array<int, 4> ChannelPositions(const RenderDrawBuffer& buffer, int channels) {
    std::array<int, 4> positions{0, 1, 2, 3};
    // One position that is out of range or named twice discards the whole set, not just its own
    // entry: {2, 1, 0, 3} is kept, while {0, 0, 1, 2} falls back to {0, 1, 2, 3}. The caller must
    // pass at most 4 channels, the size of both arrays.
    bool seen[4] = {};
    for (int k = 0; k < channels; ++k) {
        const int position = buffer.channelPositions[k];
        if (position < 0 || position >= channels || seen[position]) return {0, 1, 2, 3};
        seen[position] = true;
        positions[static_cast<size_t>(k)] = position;
    }
    return positions;
}

// The most significant byte of channel value at 8, 16 or 32 (float) bits.
uint8_t ChannelByte(const uint8_t* pixel, int channel, int bits) {
    switch (bits) {
        case 8:
            return pixel[channel];
        case 16: {
            uint16_t value;
            // Copied rather than read through a cast pointer, since a pixel may start at an
            // address not aligned for its type.
            std::memcpy(&value, pixel + 2 * channel, sizeof(value));
            // The low byte is dropped without rounding, so 511 gives 1.
            return static_cast<uint8_t>(value >> 8);
        }
        default: {
            float value;
            std::memcpy(&value, pixel + 4 * channel, sizeof(value));
            // The negated test sends NaN to 0 along with zero and negative values; converting NaN
            // to an integer would be undefined.
            if (!(value > 0.0f)) return 0;
            // Values above 1 saturate and the rest round to nearest: 0.5 gives 127.5 + 0.5 = 128,
            // and 2.0 gives 255.
            return static_cast<uint8_t>(std::min(value, 1.0f) * 255.0f + 0.5f);
        }
    }
}

}  // namespace

// Turns a slice number of the volume into a layer of this brick's texture, or -1 when it falls
// outside. Callers must take -1 as nothing to write, because the layer is multiplied straight into
// a byte offset.
int KivGLVolumeRenderer::TextureLayerOfSlice(const KivGLVolumeBrick& brick, int slice) const {
    int layer = slice - brick.first[2];
    if (brick.zScaled && brick.sourceDepth > 0) {
        // A brick of 100 source slices held in 64 layers has a ratio of 0.64, so slices 50 and 51
        // both land on layer 32 and the one written last stays.
        const float ratio =
            static_cast<float>(brick.textureSize[2]) / static_cast<float>(brick.sourceDepth);
        layer = static_cast<int>(static_cast<float>(layer) * ratio);
        writelog(">>> Z-Scale: Internally, updating slice %d instead\n", layer);
    }
    if (layer < 0 || layer >= brick.textureSize[2]) {
        writelog("VOLUME RENDERER ERROR: Invalid slice id - %d\n", layer);
        return -1;
    }
    return layer;
}

// A null buffer makes the update stop right after its zero fill. The slice record is left alone,
// so the layer can still be found and shown again later.
void KivGLVolumeRenderer::ClearSlice(KivGLVolumeBrick& brick, int slice) {
    UpdateMemoryCachedSlice(brick, slice, nullptr);
}

// Writes one slice into the brick's memory cache only; the GL texture changes when that cache is
// pushed. The result is true when the buffer was taken, and false for a refused buffer, a null one
// or a slice with no place in the cache.
bool KivGLVolumeRenderer::UpdateMemoryCachedSlice(KivGLVolumeBrick& brick, int slice,
                                                  const RenderDrawBuffer* pixels) {
    if (brick.memoryCache.empty()) return false;
    const int layer = TextureLayerOfSlice(brick, slice);
    if (layer < 0) return false;
    const int32_t width = brick.end[0] - brick.first[0];
    const int32_t height = brick.end[1] - brick.first[1];
    const size_t texel = static_cast<size_t>(fVolume.Format().texelBytes);
    // The cast comes first so that the product is formed in size_t and large slices do not
    // overflow 32 bits.
    const size_t sliceBytes = static_cast<size_t>(width) * height * texel;
    const size_t offset = static_cast<size_t>(layer) * sliceBytes;
    if (offset + sliceBytes > brick.memoryCache.size()) return false;
    uint8_t* target = brick.memoryCache.data() + offset;
    // Zeroing before any check of the source is what leaves the slice cleared on each of the later
    // returns.
    std::fill_n(target, sliceBytes, uint8_t{0});
    // A null pointer is a request to clear and gives false; a buffer that carries no pixels counts
    // as an empty layer and gives true.
    if (pixels == nullptr || pixels->pixels == nullptr) return pixels != nullptr;

    const RenderDrawBuffer& source = *pixels;
    const int bits = source.bitsPerChannel;
    const int32_t sourceWidth = TulTileWidth(source);
    const int32_t sourceHeight = TulTileHeight(source);
    // Nothing is scaled here: the tile must have exactly the brick's width and height, or the row
    // loop would read outside the source.
    if ((bits != 8 && bits != 16 && bits != 32) || sourceWidth != width || sourceHeight != height) {
        writelog(
            "VOLUME RENDERER ERROR: layer of %d x %d at %d bits does not fit slice %d of %d x "
            "%d\n",
            sourceWidth, sourceHeight, bits, slice, width, height);
        return false;
    }
    const int64_t pixelBytesPerChannel = bits / kBitsPerByte;
    const int64_t stride = source.rowBytes;
    // The channel count is derived from the row length, and the division drops small row padding:
    // 100 pixels of 16 bits in rows of 808 bytes give 808 / 200 = 4 channels.
    const int channels = static_cast<int>(std::llabs(stride) / (pixelBytesPerChannel * width));
    const bool fourChannels = fVolume.Format().channels == 4;
    // A volume without four channels also takes two-channel layers, of which only the channel at
    // the first position is used.
    if ((fourChannels && channels != 4) || (!fourChannels && channels != 1 && channels != 2)) {
        writelog("VOLUME RENDERER ERROR: layer of %d channels does not fit slice %d\n", channels,
                 slice);
        return false;
    }
    const std::array<int, 4> position = ChannelPositions(source, channels);
    const int64_t pixelBytes = pixelBytesPerChannel * channels;
    // Rows lie |row bytes| apart from the pixel pointer on, bottom-up when the row bytes are
    // negative; the texture counts rows from the bottom.
    const size_t rowStride = static_cast<size_t>(std::llabs(stride));
    for (int32_t m = 0; m < height; ++m) {
        const uint8_t* row = source.pixels + static_cast<size_t>(m) * rowStride;
        // With positive row bytes the first source row is the top one, so for a height of 4 row 0
        // goes to y = 3; with negative row bytes it goes to y = 0.
        const int32_t y = stride < 0 ? m : height - 1 - m;
        uint8_t* out = target + static_cast<size_t>(y) * width * texel;
        for (int32_t x = 0; x < width; ++x, out += texel) {
            const uint8_t* pixel = row + x * pixelBytes;
            if (fourChannels) {
                // The positions come in red, green, blue, alpha order while the texel is stored
                // blue first, hence the swap of positions 2 and 0.
                out[0] = ChannelByte(pixel, position[2], bits);  // blue
                out[1] = ChannelByte(pixel, position[1], bits);
                out[2] = ChannelByte(pixel, position[0], bits);
                out[3] = ChannelByte(pixel, position[3], bits);
            } else {
                out[0] = ChannelByte(pixel, position[0], bits);
            }
        }
    }
    return true;
}

// Remembers which layer a slice shows, which is what FindVolumeSlice searches. The records are
// indexed by slice, and a slice outside them is ignored.
void KivGLVolumeRenderer::WriteSliceRecord(int slice, int32_t layerID, const char* name) {
    if (slice < 0 || static_cast<size_t>(slice) >= fSliceRecords.size()) return;
    KivVolumeSliceRecord& record = fSliceRecords[static_cast<size_t>(slice)];
    record.slice = slice;
    record.layerID = layerID;
    // Clears the last name completely, so a null name leaves an empty one and no byte past the
    // copied characters survives.
    std::memset(record.name, 0, sizeof(record.name));
    if (name != nullptr) std::strncpy(record.name, name, kKivVolumeLayerNameCharacters);
}

void KivGLVolumeRenderer::UpdateVolumeSliceFromDiffuseTextureLayer(KivGLVolumeBrick& brick,
                                                                   int slice) {
    // A volume made from a surface has no layers to look up; UpdateVolumeSliceFromSurface fills
    // its slices instead.
    if (fVolumeFromSurface || brick.mesh == nullptr) return;
    const KivMesh& mesh = *brick.mesh;
    // Widened before multiplying, so a large slice number cannot overflow int.
    const int64_t face = int64_t{kFacesPerSlice} * slice;
    // The negative test is needed on its own, since a negative face would pass the comparison with
    // the face count.
    if (slice < 0 || face >= mesh.faceCount || mesh.faces == nullptr) return;
    const int index = mesh.faces[face].materialIndex;
    const KivMaterial* material = nullptr;
    // A bound display list takes precedence: the scene's materials are consulted only when there
    // is no list, not when the list's lookup gives null.
    if (fBound.displayList != nullptr)
        material = KivGetMaterialDL(fBound.displayList, index);
    else if (fBound.scene != nullptr && index >= 0 &&
             static_cast<size_t>(index) < fBound.scene->materials.size())
        material = fBound.scene->materials[static_cast<size_t>(index)];
    KivMarvaneTextureKey key;
    if (material == nullptr ||
        !GetTextureKeyFromMaterialMap(key, material, KivTexturePurpose::Diffuse)) {
        ClearSlice(brick, slice);
        return;
    }
    UpdateVolumeSlice(slice, key.layerID, key.name, brick);
}

// Requests one layer from the host, copies it into the memory cache and records it. When the load
// fails the slice is cleared and its record stays as it was.
void KivGLVolumeRenderer::UpdateVolumeSlice(int slice, int32_t layerID, const char* layerName,
                                            KivGLVolumeBrick& brick) {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(layerID, layerName);
    KivMVTextureRequest request;
    request.purpose = KivTexturePurpose::Diffuse;
    request.key = TulAbstractTextureKey(key);
    request.maxBitsPerChannel = 8;
    // The divisors are held at 1 or more, so a shrink factor of 0 or a missing support record
    // means no shrinking.
    request.xDivisor =
        std::max(fBound.supports != nullptr ? fBound.supports->fTextureShrinkFactor[0] : 1, 1);
    request.yDivisor =
        std::max(fBound.supports != nullptr ? fBound.supports->fTextureShrinkFactor[1] : 1, 1);
    if (brick.wholeTextureRequest) {
        writelog("Updating slice %d using pixels from [%d, %s]\n", slice, layerID,
                 layerName != nullptr ? layerName : "");
        // The whole image is asked for at a power-of-two size no larger than the brick's texture,
        // instead of a tile cut out of the layer.
        request.wholeImage = true;
        request.powersOfTwo = true;
        request.maxWidth = brick.textureSize[0];
        request.maxHeight = brick.textureSize[1];
    } else {
        // The brick counts rows from the bottom and the rectangle from the top, so the two ends
        // swap: in a volume 512 high, rows 0 to 200 become top 312 and bottom 512. The request
        // keeps only a pointer, so the rectangle is a member and outlives it.
        fTileRect = KivVRect{fVolume.VolumeHeight() - brick.end[1], brick.first[0],
                             fVolume.VolumeHeight() - brick.first[1], brick.end[0]};
        request.subRect = &fTileRect;
    }
    KivMVTextureResponse response;
    if (!TulLoadHostTexture(request, response)) {
        writelog("Slice %d %s is failed to load, erasing the slice...\n", layerID,
                 layerName != nullptr ? layerName : "");
        ClearSlice(brick, slice);
        return;
    }
    fResponse = response.buffer;
    UpdateMemoryCachedSlice(brick, slice, &fResponse);
    WriteSliceRecord(slice, layerID, layerName);
}

// Fills the slice with opaque red texels, whatever the host's layers hold. It needs the four-byte
// texel format, because the fill colour has four bytes.
void KivGLVolumeRenderer::UpdateVolumeSliceFromSurface(KivGLVolumeBrick& brick, int slice) {
    if (!fVolumeFromSurface || brick.memoryCache.empty()) return;
    const int layer = TextureLayerOfSlice(brick, slice);
    if (layer < 0) return;
    const size_t texels =
        static_cast<size_t>(brick.end[0] - brick.first[0]) * (brick.end[1] - brick.first[1]);
    const size_t texel = static_cast<size_t>(fVolume.Format().texelBytes);
    const size_t offset = static_cast<size_t>(layer) * texels * texel;
    if (texel != 4 || offset + texels * texel > brick.memoryCache.size()) return;
    uint8_t* out = brick.memoryCache.data() + offset;
    for (size_t i = 0; i < texels; ++i)
        std::copy(std::begin(kSurfaceTexel), std::end(kSurfaceTexel), out + 4 * i);
    // The slice no longer shows a layer, so its record goes back to the defaults.
    if (slice >= 0 && static_cast<size_t>(slice) < fSliceRecords.size())
        fSliceRecords[static_cast<size_t>(slice)] = KivVolumeSliceRecord{};
}

// Gives the first slice recorded for the layer, or -1. A null or empty name matches on the layer
// ID alone.
int KivGLVolumeRenderer::FindVolumeSlice(int32_t layerID, const char* name) const {
    const bool byName = name != nullptr && name[0] != '\0';
    for (const KivVolumeSliceRecord& record : fSliceRecords) {
        if (record.slice < 0 || record.layerID != layerID) continue;
        // Names are kept cut to 63 characters, so a longer key still matches on those.
        if (byName && std::strncmp(record.name, name, kKivVolumeLayerNameCharacters) != 0) continue;
        return record.slice;
    }
    return -1;
}

// Entry point for a change to one layer: finds the slice showing it, refreshes or clears that
// slice in the memory cache, then uploads. Layers that no slice shows are ignored, as is a volume
// without a texture.
void KivGLVolumeRenderer::HandleMarvaneTextureUpdate(const KivMarvaneTextureKey& key) {
    if (fVolume.Whole().textureID == kKivVolumeNoTexture || fVolume.VolumeDepth() < 1) return;
    const bool hidden = key.layerID < 0;
    // A hidden layer arrives as the bitwise complement of its ID: -6 stands for layer 5, and -1
    // for layer 0, which a plain minus sign could not express.
    const int32_t layer = hidden ? ~key.layerID : key.layerID;
    const int slice = FindVolumeSlice(layer, key.name);
    if (slice < 0) return;
    if (hidden)
        ClearSlice(fVolume.Whole(), slice);
    else
        UpdateVolumeSlice(slice, key.layerID, key.name, fVolume.Whole());
    // The slice functions change only memory, so the texture keeps the old picture until this
    // push, which sends the cache of the whole volume.
    fVolume.PushFullVolumeMemoryCacheIntoGL3DTexture(fVolume.Whole());
    fVolume.Whole().uploaded = true;
}

// Edits the buffer in place. Anything but four channels of 8 or 16 bits is left untouched.
void KivGLVolumeRenderer::CleanupVolumeSlice(RenderDrawBuffer& buffer) {
    const int bits = buffer.bitsPerChannel;
    if ((bits != 8 && bits != 16) || buffer.pixels == nullptr || buffer.imageWidth < 1) return;
    const int32_t width = TulTileWidth(buffer), height = TulTileHeight(buffer);
    const int64_t bytes = bits / kBitsPerByte;
    if (std::llabs(int64_t{buffer.rowBytes}) / (bytes * width) != 4) return;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row =
            buffer.pixels + static_cast<size_t>(y) * std::llabs(int64_t{buffer.rowBytes});
        for (int32_t x = 0; x < width; ++x) {
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            if (bits == 8) {
                uint8_t* p = row + 4 * x;
                // The colour of a fully transparent pixel is dropped. The test comes before the
                // border step, so an opaque 8-bit border pixel loses its alpha but keeps its
                // colour.
                if (p[3] == 0) p[0] = p[1] = p[2] = 0;
                if (border) p[3] = 0;
            } else {
                uint16_t p[4];
                // The pixel goes through a local copy because the row need not be aligned for
                // 16-bit access.
                std::memcpy(p, row + 8 * x, sizeof(p));
                if (p[3] == 0) p[0] = p[1] = p[2] = 0;
                if (border)
                    for (uint16_t& channel : p)
                        channel = static_cast<uint16_t>(channel >> 1);
                std::memcpy(row + 8 * x, p, sizeof(p));
            }
        }
    }
}

// Copies the fourth byte of each pixel into a tightly packed width * height array. Rows stay in
// the order the buffer stores them, without the flip that the slice copy makes. An empty result
// means the buffer was not 8-bit, had no pixels or was too narrow.
std::vector<uint8_t> KivGLVolumeRenderer::ExtractOpacity(const RenderDrawBuffer& buffer) {
    std::vector<uint8_t> opacity;
    if (buffer.bitsPerChannel != 8 || buffer.pixels == nullptr) return opacity;
    const int32_t width = TulTileWidth(buffer), height = TulTileHeight(buffer);
    // Each row must hold four bytes per pixel, or reading byte 4 * x + 3 would run past it.
    if (width < 1 || height < 1 || std::llabs(int64_t{buffer.rowBytes}) < int64_t{width} * 4)
        return opacity;
    opacity.resize(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row =
            buffer.pixels + static_cast<size_t>(y) * std::llabs(int64_t{buffer.rowBytes});
        for (int32_t x = 0; x < width; ++x)
            opacity[static_cast<size_t>(y) * width + x] = row[4 * x + 3];
    }
    return opacity;
}
