// The volume's 3D textures: the size rule under the GPU's edge limit and the video-memory
// budget, the whole-volume brick and the grid beside it, and the upload of a brick's cache.

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderState.h"

namespace {

constexpr int32_t kMinimumBrickEdge = 2;
constexpr int64_t kBudgetTexelBytes = 4;
// The volume-from-surface mode shows a fixed cube of this edge.
constexpr int32_t kSurfaceVolumeEdge = 256;
constexpr int kFacesPerSlice = 2;

// ((video memory) - 64 MiB) * 0.8, truncated.
int64_t VolumeBudget(const KivHardwareSupportFlags* supports) {
    const int64_t video = supports != nullptr ? int64_t{supports->fVideoMemoryBytes} : 0;
    return static_cast<int64_t>(static_cast<double>(video - kKivVolumeReservedVideoMemory) *
                                kKivVolumeVideoMemoryShare);
}

int32_t NextPowerOfTwoAtLeast(int32_t value) {
    int32_t size = kMinimumBrickEdge;
    while (size < value && size <= kKivVolumeMaximumSide)
        size *= 2;
    return size;
}

void SetBoxCentres(KivBoundingBox& box) {
    box.xCenter = (box.xMin + box.xMax) / 2.0f;
    box.yCenter = (box.yMin + box.yMax) / 2.0f;
    box.zCenter = (box.zMin + box.zMax) / 2.0f;
}

// The channel count of a host layer of this size answer; 0 when none can be derived.
int32_t LayerChannels(const RenderDrawBuffer& answer) {
    const int32_t bytesPerChannel = answer.bitsPerChannel / 8;
    if (bytesPerChannel < 1 || answer.imageWidth < 1) return 0;
    return static_cast<int32_t>(std::llabs(int64_t{answer.rowBytes}) /
                                (int64_t{bytesPerChannel} * answer.imageWidth));
}

}  // namespace

bool KivGLVolumeRenderer::Create3DTextureFromVolumeMesh(const KivMesh* mesh) {
    if (fWholeVolume.textureID != kKivVolumeNoTexture)
        return glIsTexture(fWholeVolume.textureID) == GL_TRUE;
    if (mesh == nullptr) return false;
    const size_t slices = fVolumeFromSurface
                              ? static_cast<size_t>(kSurfaceVolumeEdge)
                              : static_cast<size_t>(std::max(mesh->faceCount, 0) / kFacesPerSlice);
    // Kept while no texture exists, so that a volume that cannot be built costs nothing more
    // frame after frame.
    if (fSliceRecords.size() != slices) fSliceRecords.assign(slices, KivVolumeSliceRecord{});
    if (!Calculate3DTextureParameters(mesh)) return false;
    SplitVolumeIntoBricks(mesh);
    return false;
}

bool KivGLVolumeRenderer::Calculate3DTextureParameters(const KivMesh* mesh) {
    fVolumeWidth = fVolumeHeight = fVolumeDepth = 0;
    if (fVolumeFromSurface) {
        fVolumeWidth = fVolumeHeight = fVolumeDepth = kSurfaceVolumeEdge;
        fFormat = {4, GL_BGRA, GL_RGBA8, 4};
    } else if (!MeasureLayeredVolume(mesh)) {
        return false;
    }
    writelog("Volumes: Source volume detected at %d x %d x %d\n", fVolumeWidth, fVolumeHeight,
             fVolumeDepth);
    InitializeWholeVolumeBrick(mesh);
    return true;
}

bool KivGLVolumeRenderer::MeasureLayeredVolume(const KivMesh* mesh) {
    if (mesh == nullptr || fDisplayList == nullptr) return false;
    KivMarvaneTextureKey key;
    const auto& materials = fDisplayList->materials;
    const auto found = std::find_if(materials.begin() + std::min<size_t>(1, materials.size()),
                                    materials.end(), [&key](const KivMaterial* material) {
                                        return GetTextureKeyFromMaterialMap(
                                                   key, material, KivTexturePurpose::Diffuse) &&
                                               !key.IsNullKey();
                                    });
    if (found == materials.end()) return false;
    // The host's own answer, before any request reduces it: its depth and row bytes
    // decide whether the layers can make a volume at all.
    fResponse = RenderDrawBuffer{};
    TulAbstractTextureKey(key).DoGetTextureSizeFunction(&fResponse);
    const RenderDrawBuffer& size = fResponse;
    if (size.imageWidth < 1 || size.imageHeight < 1) return false;
    if (size.bitsPerChannel < 8) {
        writelog("VOLUME RENDERER ERROR: layers of %d bits per channel cannot make a volume\n",
                 size.bitsPerChannel);
        return false;
    }
    const int32_t channels = LayerChannels(size);
    if (channels == 4) {
        fFormat = {4, GL_BGRA, GL_RGBA8, 4};
    } else if (channels == 1 || channels == 2) {
        fFormat = {static_cast<int16_t>(channels), GL_LUMINANCE, GL_LUMINANCE8, 1};
    } else if (fFormat.channels == 0) {
        writelog("VOLUME RENDERER ERROR: layers of %d channels cannot make a volume\n", channels);
        return false;
    }
    const int32_t depth = mesh->faceCount / kFacesPerSlice;
    if (size.imageWidth > kKivVolumeMaximumSide || size.imageHeight > kKivVolumeMaximumSide ||
        depth > kKivVolumeMaximumSide) {
        writelog("VOLUME RENDERER ERROR: a volume of %d x %d x %d is too large\n", size.imageWidth,
                 size.imageHeight, depth);
        return false;
    }
    if (depth < 1) return false;
    fVolumeWidth = size.imageWidth;
    fVolumeHeight = size.imageHeight;
    fVolumeDepth = depth;
    return true;
}

void KivGLVolumeRenderer::InitializeWholeVolumeBrick(const KivMesh* mesh) {
    std::vector<uint8_t> keptCache = std::move(fWholeVolume.memoryCache);
    fWholeVolume = KivGLVolumeBrick{};
    KivGLVolumeBrick& brick = fWholeVolume;
    CalculateBrick3DTextureSize(brick, fVolumeWidth, fVolumeHeight, fVolumeDepth);
    brick.geometryBox = mesh != nullptr ? mesh->untransformedBox : KivBoundingBox{};
    SetBoxCentres(brick.geometryBox);
    writelog("+++ Single Brick initialized: Bounding Box is [%f %f][%f %f][%f %f]\n",
             brick.geometryBox.xMin, brick.geometryBox.xMax, brick.geometryBox.yMin,
             brick.geometryBox.yMax, brick.geometryBox.zMin, brick.geometryBox.zMax);
    const int32_t tw = brick.textureSize[0], th = brick.textureSize[1], td = brick.textureSize[2];
    brick.usedSize[0] = tw;
    brick.usedSize[1] = th;
    brick.usedSize[2] = fVolumeDepth;
    fBaseSliceCount = std::max({tw, th, td});
    if (fBaseSliceCount > kKivVolumeMaximumBaseSlices) {
        fBaseSliceCount = kKivVolumeMaximumBaseSlices;
        writelog("Number of slices is extreme, capping at %d\n", fBaseSliceCount);
    }
    writelog("Base Slice Count %d\n", fBaseSliceCount);
    brick.end[0] = tw;
    brick.end[1] = th;
    brick.end[2] = fVolumeDepth;
    // The low end starts two texels in, the high end half a texel in.
    brick.textureBox.xMin = 2.0f / tw;
    brick.textureBox.xMax = 1.0f - 1.0f / (2.0f * tw);
    brick.textureBox.yMin = 2.0f / th;
    brick.textureBox.yMax = 1.0f - 1.0f / (2.0f * th);
    brick.textureBox.zMin = 0.0f;
    brick.textureBox.zMax = std::min(1.0f, static_cast<float>(fVolumeDepth) / td);
    brick.textureID = kKivVolumeNoTexture;
    brick.wholeTextureRequest = true;
    brick.mesh = mesh;
    brick.memoryCache = std::move(keptCache);
    const size_t bytes = static_cast<size_t>(fFormat.texelBytes) * tw * th * td;
    if (brick.memoryCache.size() != bytes) {
        brick.memoryCache.clear();
        InitializeBrick3DTexture(brick);
    }
    brick.uploaded = false;
}

void KivGLVolumeRenderer::CalculateBrick3DTextureSize(KivGLVolumeBrick& brick, int width,
                                                      int height, int depth) const {
    writelog(">>> Calculating brick size to accommodate volume of %d x %d x %d\n", width, height,
             depth);
    std::array<int32_t, 3> size{NextPowerOfTwoAtLeast(width), NextPowerOfTwoAtLeast(height),
                                NextPowerOfTwoAtLeast(depth)};
    writelog(">>> Needed brick size: %d x %d x %d\n", size[0], size[1], size[2]);
    static constexpr const char* kCapMessages[3] = {
        "Capping width at %d (GPU 3D Texture dimension limit)\n",
        "Capping height at %d (GPU 3D Texture dimension limit)\n",
        "Capping depth at %d (GPU 3D Texture dimension limit)\n"};
    for (int axis = 0; axis < 3; ++axis) {
        if (fMax3DSize[axis] > 0 && size[axis] > fMax3DSize[axis]) {
            size[axis] = fMax3DSize[axis];
            writelog(kCapMessages[axis], size[axis]);
        }
    }
    writelog(">>>  Checking against VRAM restriction ... \n");
    const int64_t budget = VolumeBudget(fSupports);
    for (;;) {
        const int64_t bytes = int64_t{size[0]} * size[1] * size[2] * kBudgetTexelBytes;
        writelog(">>> %d x %d x %d...\n", size[0], size[1], size[2]);
        if (bytes <= budget) break;
        // A budget that no size meets (under 64 MiB of video memory) ends at the minimum.
        if (*std::max_element(size.begin(), size.end()) <= kMinimumBrickEdge) break;
        const int64_t excess = bytes - budget;
        std::array<int, 3> order{0, 1, 2};
        std::stable_sort(order.begin(), order.end(),
                         [&size](int a, int b) { return size[a] < size[b]; });
        bool halvedSmaller = false;
        for (int rank = 0; rank < 2; ++rank) {
            const int axis = order[rank];
            if (excess < size[axis] / 2) {
                size[axis] /= 2;
                halvedSmaller = true;
            }
        }
        const int largest = order[2];
        if (excess < size[largest] / 2 || !halvedSmaller) size[largest] /= 2;
        for (int32_t& edge : size)
            edge = std::max(edge, 1);
    }
    for (int axis = 0; axis < 3; ++axis)
        brick.textureSize[axis] = size[axis];
    if (size[2] < depth) {
        writelog(
            ">>> NOT ENOUGH slices in volume brick to accommodate all the slices. Z-scaling "
            "will be needed!\n");
        brick.zScaled = true;
        brick.sourceDepth = depth;
    }
}

void KivGLVolumeRenderer::SplitVolumeIntoBricks(const KivMesh* mesh) {
    writelog("Calculating optimal brick size for volume %dx%dx%d...\n", fVolumeWidth, fVolumeHeight,
             fVolumeDepth);
    KivGLVolumeBrick scratch;
    CalculateBrick3DTextureSize(scratch, fVolumeWidth, fVolumeHeight, fVolumeDepth);
    for (int axis = 0; axis < 3; ++axis)
        fBrickSize[axis] = scratch.textureSize[axis];
    writelog("Optimal brick size is %dx%dx%d\n", fBrickSize[0], fBrickSize[1], fBrickSize[2]);
    const std::array<int32_t, 3> volume{fVolumeWidth, fVolumeHeight, fVolumeDepth};
    for (int axis = 0; axis < 3; ++axis)
        fBricksPerAxis[axis] =
            volume[axis] / fBrickSize[axis] + (volume[axis] % fBrickSize[axis] != 0 ? 1 : 0);
    const int32_t count = fBricksPerAxis[0] * fBricksPerAxis[1] * fBricksPerAxis[2];
    writelog("Got %d x %d x %d = %d bricks!\n", fBricksPerAxis[0], fBricksPerAxis[1],
             fBricksPerAxis[2], count);
    fBricks.assign(static_cast<size_t>(count), KivGLVolumeBrick{});
    fBrickOrder.resize(static_cast<size_t>(count));
    std::iota(fBrickOrder.begin(), fBrickOrder.end(), uint16_t{0});
    const KivBoundingBox scene = mesh != nullptr ? mesh->untransformedBox : KivBoundingBox{};
    const float sceneMin[3] = {scene.xMin, scene.yMin, scene.zMin};
    const float sceneMax[3] = {scene.xMax, scene.yMax, scene.zMax};
    for (int32_t z = 0; z < fBricksPerAxis[2]; ++z) {
        for (int32_t y = 0; y < fBricksPerAxis[1]; ++y) {
            for (int32_t x = 0; x < fBricksPerAxis[0]; ++x) {
                const int32_t index = (z * fBricksPerAxis[1] + y) * fBricksPerAxis[0] + x;
                KivGLVolumeBrick& brick = fBricks[static_cast<size_t>(index)];
                const int32_t cell[3] = {x, y, z};
                float geometry[3][2] = {};
                float texture[3] = {};
                for (int axis = 0; axis < 3; ++axis) {
                    const bool last = cell[axis] == fBricksPerAxis[axis] - 1;
                    const int32_t remainder = volume[axis] % fBrickSize[axis];
                    brick.textureSize[axis] = fBrickSize[axis];
                    brick.usedSize[axis] = last && remainder != 0 ? remainder : fBrickSize[axis];
                    brick.first[axis] = cell[axis] * fBrickSize[axis];
                    brick.end[axis] = brick.first[axis] + brick.usedSize[axis];
                    const float extent = sceneMax[axis] - sceneMin[axis];
                    geometry[axis][0] = sceneMin[axis] + extent *
                                                             static_cast<float>(brick.first[axis]) /
                                                             static_cast<float>(volume[axis]);
                    geometry[axis][1] =
                        last ? sceneMax[axis]
                             : sceneMin[axis] +
                                   extent *
                                       static_cast<float>(brick.first[axis] + fBrickSize[axis]) /
                                       static_cast<float>(volume[axis]);
                    texture[axis] = std::min(1.0f, static_cast<float>(brick.usedSize[axis]) /
                                                       static_cast<float>(fBrickSize[axis]));
                }
                brick.geometryBox = {geometry[0][0], geometry[0][1], 0.0f,
                                     geometry[1][0], geometry[1][1], 0.0f,
                                     geometry[2][0], geometry[2][1], 0.0f};
                SetBoxCentres(brick.geometryBox);
                brick.textureBox = {0.0f, texture[0], 0.0f,       0.0f, texture[1],
                                    0.0f, 0.0f,       texture[2], 0.0f};
                brick.textureID = kKivVolumeNoTexture;
                brick.wholeTextureRequest = false;
                brick.mesh = mesh;
            }
        }
    }
}

void KivGLVolumeRenderer::InitializeBrick3DTexture(KivGLVolumeBrick& brick) const {
    if (brick.memoryCache.empty()) {
        const size_t bytes = static_cast<size_t>(std::max(fFormat.texelBytes, 0)) *
                             static_cast<size_t>(brick.textureSize[0]) * brick.textureSize[1] *
                             brick.textureSize[2];
        // Out of memory fails the frame: a brick left empty would be drawn as no volume.
        brick.memoryCache.assign(bytes, 0);
    }
    brick.uploaded = false;
}

void KivGLVolumeRenderer::UpdateBrick3DTexture(KivGLVolumeBrick& brick) {
    if (brick.memoryCache.empty() || brick.uploaded) return;
    fSliceLoadFailed = false;
    writelog("Updating brick at (%d, %d) (%d %d) (%d %d)\n", brick.first[0], brick.end[0],
             brick.first[1], brick.end[1], brick.first[2], brick.end[2]);
    for (int32_t z = brick.first[2]; z < brick.end[2]; ++z) {
        if (fVolumeFromSurface)
            UpdateVolumeSliceFromSurface(brick, z);
        else
            UpdateVolumeSliceFromDiffuseTextureLayer(brick, z);
    }
    for (int32_t z = brick.end[2]; z < brick.textureSize[2]; ++z)
        ClearSlice(brick, z);
    PushFullVolumeMemoryCacheIntoGL3DTexture(brick);
    // A volume with a slice missing is no picture of the document: the frame fails, and the
    // next one asks the host for the slices again.
    brick.uploaded = !fSliceLoadFailed;
    if (fSliceLoadFailed) fFrameError = kKivErrBadInput;
}

void KivGLVolumeRenderer::PushFullVolumeMemoryCacheIntoGL3DTexture(KivGLVolumeBrick& brick) const {
    if (brick.memoryCache.empty()) return;
    writelog("... Pushing 3D texture to the GPU...\n");
    GLuint texture = brick.textureID;
    if (texture != kKivVolumeNoTexture && glIsTexture(texture) == GL_TRUE) {
        writelog("... Reusing the old texture\n");
    } else {
        glGenTextures(1, &texture);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, texture);
    for (const GLenum parameter :
         {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
          GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,
          GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES})
        glPixelStorei(parameter, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    writelog("+3D Brick texture (%d x %d x %d) load...", brick.textureSize[0], brick.textureSize[1],
             brick.textureSize[2]);
    glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(fFormat.internalFormat), brick.textureSize[0],
                 brick.textureSize[1], brick.textureSize[2], 0, fFormat.pixelFormat,
                 GL_UNSIGNED_BYTE, brick.memoryCache.data());
    ++fTextureUploads;
    glBindTexture(GL_TEXTURE_3D, 0);
    brick.textureID = texture;
    writelog(".Done...\n");
}

bool KivGLVolumeRenderer::BrickTextureUsable(const KivGLVolumeBrick* brick, int line) const {
    if (brick == nullptr) {
        writelog("ERROR: NULL brick handle at %s:%d\n", __FILE__, line);
        return false;
    }
    if (brick->textureID == kKivVolumeNoTexture) {
        writelog("ERROR: Uninitialized brick texture at %s:%d\n", __FILE__, line);
        return false;
    }
    if (glIsTexture(brick->textureID) != GL_TRUE) {
        writelog("ERROR: BAD brick texture at %s:%d\n", __FILE__, line);
        return false;
    }
    return true;
}

bool KivGLVolumeRenderer::SelectTextureFiltering(const KivGLVolumeBrick* brick, int filter) const {
    if (!BrickTextureUsable(brick, __LINE__)) return false;
    const GLint mode = filter == 1 ? GL_NEAREST : GL_LINEAR;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, brick->textureID);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, mode);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    return true;
}

bool KivGLVolumeRenderer::WhichBrickIsCloser(int first, int second) const {
    const auto depth = [this](int index) {
        const KivBoundingBox& box = fBricks[static_cast<size_t>(index)].geometryBox;
        gml::Matrix4f modelview, projection;
        KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
        KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
        const gml::Vector4f clip =
            projection * (modelview * gml::Vector4f(box.xCenter, box.yCenter, box.zCenter, 1.0f));
        return clip[3] != 0.0f ? clip[2] / clip[3] : clip[2];
    };
    return depth(first) > depth(second);
}

void KivGLVolumeRenderer::SortBricks() {
    std::stable_sort(fBrickOrder.begin(), fBrickOrder.end(),
                     [this](uint16_t a, uint16_t b) { return WhichBrickIsCloser(a, b); });
}
