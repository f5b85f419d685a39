/*
 * Prepares what the engine needs for work in texture space: bake settings, an image to paint on
 * with a face id for each pixel, and a mesh copy whose triangles each have a cell of their own.
 * Attaching stores pointers in the render state and copies no pixels, so the attached object has
 * to outlive its use there. The paint image keeps two planes in one block, colours first and face
 * ids behind them.
 */
#include "host/HostTextureSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"
#include "state/source/RenderState.h"

namespace marvane_host {

namespace {

// Entry k is the byte that channel k of an RGBA colour goes to: {10, 20, 30, 255} is stored as 30,
// 20, 10, 255.
constexpr int16_t kHostChannelOrder[4] = {2, 1, 0, 3};  // blue, green, red, alpha
constexpr uint32_t kOpaqueCode = 0xFF000000u;
// The corners of a cell's triangle, inset from the cell's border by this share of the cell.
constexpr float kCellMargin = 0.1f;

// Borrows the pixels. Rows are packed with four channels: a width of 100 takes 400 bytes at 8 bits
// and 1600 at 32.
RenderDrawBuffer Describe(uint8_t* pixels, int width, int height, int bits) {
    RenderDrawBuffer b{};
    b.pixels = pixels;
    b.rowBytes = width * 4 * bits / 8;
    b.imageWidth = width;
    b.imageHeight = height;
    b.tileRect = KivVRect{0, 0, height, width};
    b.bitsPerChannel = bits;
    std::copy(std::begin(kHostChannelOrder), std::end(kHostChannelOrder), b.channelPositions);
    return b;
}

}  // namespace

// The top byte tells face 0, coded 0xFF000000, from no face, coded 0. Ids up to 0xFFFFFF stay
// clear of that byte.
uint32_t HostFaceIDCode(int32_t faceID) {
    return faceID < 0 ? 0u : uint32_t(faceID) | kOpaqueCode;
}

void HostUVBake::DisableTexture(int32_t keyHash) {
    fDisabled.push_back(keyHash);
    // The settings point at the member list, so hashes added later are seen without attaching
    // again.
    settings.disabledTextureIDs = &fDisabled;
}

// Takes a packed copy of four-channel float normals, so the source may be released afterwards.
// Unsuitable input leaves the earlier normals in place.
void HostUVBake::SetObjectSpaceNormals(const RenderDrawBuffer& normals) {
    const int width = normals.tileRect.right - normals.tileRect.left;
    const int height = normals.tileRect.bottom - normals.tileRect.top;
    if (normals.pixels == nullptr || normals.bitsPerChannel != 32 || width <= 0 || height <= 0)
        return;
    fNormals.assign(std::size_t(width) * height * 4, 0.0f);
    const int row = width * 16;
    // Source rows may be padded, so they advance by rowBytes, while the copy advances by 16 bytes
    // a pixel.
    for (int y = 0; y < height; ++y)
        std::memcpy(&fNormals[std::size_t(y) * width * 4],
                    normals.pixels + std::ptrdiff_t(y) * normals.rowBytes, std::size_t(row));
    fNormalBuffer = Describe(reinterpret_cast<uint8_t*>(fNormals.data()), width, height, 32);
    // The floats were copied in their source order, so that order replaces the one Describe filled
    // in.
    std::copy(std::begin(normals.channelPositions), std::end(normals.channelPositions),
              fNormalBuffer.channelPositions);
    settings.objectSpaceNormals = &fNormalBuffer;
    // The buffer's address stays the same from call to call; the raised stamp is what marks new
    // contents.
    settings.objectSpaceNormalsStamp += 1.0;
}

void HostUVBake::Attach(RenderState& state) {
    state.uvBakeSettings = &settings;
}

void HostUVBake::Detach(RenderState& state) {
    state.uvBakeSettings = nullptr;
}

// Negative sizes become 0. An image of 100 by 50 takes 40000 bytes, with the ids from byte 20000;
// the zero fill means no face anywhere.
HostPaintImage::HostPaintImage(int width, int height)
    : fWidth(std::max(width, 0)),
      fHeight(std::max(height, 0)),
      fBytes(std::size_t(fWidth) * fHeight * 4 * 2, 0) {}

void HostPaintImage::PaintDisc(float x, float y, float radius, const uint8_t rgba[4]) {
    const int x0 = std::max(0, int(std::floor(x - radius))),
              x1 = std::min(fWidth - 1, int(x + radius));
    const int y0 = std::max(0, int(std::floor(y - radius))),
              y1 = std::min(fHeight - 1, int(y + radius));
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            // Distance is measured from the pixel's centre. For a disc at 2, 2 with radius 1,
            // pixel 1, 1 is 0.5, 0.5 away and painted; pixel 3, 3 is 1.5, 1.5 away and skipped.
            const float dx = px + 0.5f - x, dy = py + 0.5f - y;
            if (dx * dx + dy * dy > radius * radius) continue;
            uint8_t* p = &fBytes[(std::size_t(py) * fWidth + px) * 4];
            for (int k = 0; k < 4; ++k)
                p[kHostChannelOrder[k]] = rgba[k];
        }
}

void HostPaintImage::SetFaceID(int x, int y, int32_t faceID) {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
    const uint32_t code = HostFaceIDCode(faceID);
    // Skips the colour plane first: in a 100 by 50 image, pixel 3, 2 is entry 5000 + 203.
    std::memcpy(&fBytes[(std::size_t(fWidth) * fHeight + std::size_t(y) * fWidth + x) * 4], &code,
                4);
}

uint32_t HostPaintImage::FaceIDCode(int x, int y) const {
    uint32_t code = 0;
    // Outside the image the answer is 0, the same as for no face.
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return code;
    std::memcpy(&code, &fBytes[(std::size_t(fWidth) * fHeight + std::size_t(y) * fWidth + x) * 4],
                4);
    return code;
}

void HostPaintImage::Attach(RenderState& state) {
    state.paintBuffer = Describe(fBytes.data(), fWidth, fHeight, 8);
    state.faceIDMapPixels = nullptr;  // the map follows the stroke's pixels
    state.faceIDMapScale = 1.0f;
}

std::unique_ptr<KivMesh> MakeSimplifiedLayout(const KivMesh& mesh) {
    int triangles = 0;
    for (int f = 0; f < mesh.faceCount; ++f)
        triangles += mesh.faces[f].cornerCount == 3;
    if (triangles == 0) return nullptr;
    std::unique_ptr<KivMesh> copy(mesh.CopyMesh(false));
    if (!copy) return nullptr;
    copy->simplified = nullptr;
    copy->unified = 0;  // the corners get texture coordinates of their own
    // The smallest square grid that holds all triangles: 5 of them need 3 by 3 cells.
    const int cells = int(std::ceil(std::sqrt(double(triangles))));
    // Slots are reserved for every face, triangle or not, so that face f starts at 3 * f; skipped
    // faces keep zeros there.
    const int uvCount = 3 * mesh.faceCount;
    auto* uvs = static_cast<float(*)[2]>(KIV_ALLOC(sizeof(float[2]) * std::size_t(uvCount), false));
    if (uvs == nullptr) return nullptr;
    // Freed only once the new array exists, so a failed allocation leaves the copy whole for its
    // release.
    if (copy->uvs != nullptr) KivMemoryFree(copy->uvs);
    copy->uvs = uvs;
    copy->uvCount = uvCount;
    const float side = 1.0f / float(cells), inset = kCellMargin * side;
    int cell = 0;
    for (int f = 0; f < copy->faceCount; ++f) {
        KivFace& face = copy->faces[f];
        for (int c = 0; c < 3; ++c)
            uvs[3 * f + c][0] = uvs[3 * f + c][1] = 0.0f;
        if (face.cornerCount != 3) continue;
        // Each corner gets its own texture coordinate.
        auto* indices = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), false));
        if (indices == nullptr) return nullptr;
        // An array shared with another attribute is still in use there, so only one that is the
        // texture coordinates' own is freed.
        if (face.uvIndices != nullptr && face.uvIndices != face.vertexIndices &&
            face.uvIndices != face.normalIndices && face.uvIndices != face.colorIndices)
            KivMemoryFree(face.uvIndices);
        face.uvIndices = indices;
        // Cells fill row by row: in a 3 by 3 grid, cell 4 starts at 1/3, 1/3. The inset on both
        // sides keeps triangles in neighbouring cells apart.
        const float u0 = float(cell % cells) * side, v0 = float(cell / cells) * side;
        const float corners[3][2] = {{u0 + inset, v0 + inset},
                                     {u0 + side - inset, v0 + inset},
                                     {u0 + inset, v0 + side - inset}};
        for (int c = 0; c < 3; ++c) {
            indices[c] = 3 * f + c;
            uvs[3 * f + c][0] = corners[c][0];
            uvs[3 * f + c][1] = corners[c][1];
        }
        ++cell;
    }
    return copy;
}

}  // namespace marvane_host
