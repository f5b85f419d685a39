/*
 * Lays a volume out as 3D textures, either as one brick for the whole volume or as a grid of equal
 * bricks, and manages their CPU caches, uploads, filtering and drawing order. Both layouts take
 * their texture size from the same calculation, which fits the volume to the GPU's limits and a
 * memory budget. The volume's size, texel format and GPU limits must be set before a layout is
 * built. After that a brick needs its cache allocated, then an upload, before its texture can be
 * selected. Release deletes textures and empties caches but keeps the layout, while Free drops the
 * grid and deletes no texture, so Release has to come first.
 */
#include "engine/gl/renderer/KivGLVolumeBricks.h"

#include <GL/glew.h>

#include <algorithm>
#include <numeric>

#include "base/source/KivLog.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr int32_t kMinimumBrickEdge = 2;
// The budget is reckoned at four bytes a texel whatever the format, so a one-byte luminance volume
// is sized as if it were BGRA.
constexpr int64_t kBudgetTexelBytes = 4;

// Rounds 300 up to 512, and zero or a negative value to 2. Doubling stops once the size has passed
// kKivVolumeMaximumSide, which bounds the loop for huge input; the result may then be smaller than
// the value.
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

}  // namespace

// Goes negative when the card has less memory than the reserve. CalculateBrick3DTextureSize copes
// with that by shrinking to its minimum size.
int64_t KivGLVolumeBricks::VolumeBudget(int64_t videoMemoryBytes) {
    return static_cast<int64_t>(
        static_cast<double>(videoMemoryBytes - kKivVolumeReservedVideoMemory) *
        kKivVolumeVideoMemoryShare);
}

void KivGLVolumeBricks::InitializeWholeVolumeBrick(const KivMesh* mesh, int64_t budget) {
    // The cache is taken out before the brick is reset, so that an allocation of the right size
    // can be used again below.
    std::vector<uint8_t> keptCache = std::move(fWholeVolume.memoryCache);
    fWholeVolume = KivGLVolumeBrick{};
    KivGLVolumeBrick& brick = fWholeVolume;
    CalculateBrick3DTextureSize(brick, fVolumeWidth, fVolumeHeight, fVolumeDepth, budget);
    brick.geometryBox = mesh != nullptr ? mesh->untransformedBox : KivBoundingBox{};
    SetBoxCentres(brick.geometryBox);
    writelog("+++ Single Brick initialized: Bounding Box is [%f %f][%f %f][%f %f]\n",
             brick.geometryBox.xMin, brick.geometryBox.xMax, brick.geometryBox.yMin,
             brick.geometryBox.yMax, brick.geometryBox.zMin, brick.geometryBox.zMax);
    const int32_t tw = brick.textureSize[0], th = brick.textureSize[1], td = brick.textureSize[2];
    brick.usedSize[0] = tw;
    brick.usedSize[1] = th;
    // The used depth and the voxel range count the volume's slices, not texture layers, so they
    // can exceed the texture's depth when the brick is z-scaled.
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
    // For a width of 256 the box runs from 2 / 256, about 0.0078, to 1 - 1 / 512, about 0.998.
    brick.textureBox.xMax = 1.0f - 1.0f / (2.0f * tw);
    brick.textureBox.yMin = 2.0f / th;
    brick.textureBox.yMax = 1.0f - 1.0f / (2.0f * th);
    brick.textureBox.zMin = 0.0f;
    // Only the layers that hold slices are covered: 100 slices in 128 layers end at 0.78125. A
    // z-scaled brick has more slices than layers and is capped at 1.
    brick.textureBox.zMax = std::min(1.0f, static_cast<float>(fVolumeDepth) / td);
    brick.textureID = kKivVolumeNoTexture;
    brick.wholeTextureRequest = true;
    brick.mesh = mesh;
    brick.memoryCache = std::move(keptCache);
    const size_t bytes = static_cast<size_t>(fFormat.texelBytes) * tw * th * td;
    // A cache of exactly the right size is kept with its content. Otherwise it must be cleared
    // first, because InitializeBrick3DTexture allocates only when the cache is empty.
    if (brick.memoryCache.size() != bytes) {
        brick.memoryCache.clear();
        InitializeBrick3DTexture(brick);
    }
    brick.uploaded = false;
}

// Rounds each side up to a power of two, caps it at the GPU's limit, then halves sides until the
// budget is met. It sets zScaled but never clears it, so the brick passed in should be a fresh
// one, as both callers here ensure.
void KivGLVolumeBricks::CalculateBrick3DTextureSize(KivGLVolumeBrick& brick, int width, int height,
                                                    int depth, int64_t budget) const {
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
        // A limit of zero or less means none is applied. A cap that isn't a power of two is taken
        // as it is.
        if (fMax3DSize[axis] > 0 && size[axis] > fMax3DSize[axis]) {
            size[axis] = fMax3DSize[axis];
            writelog(kCapMessages[axis], size[axis]);
        }
    }
    writelog(">>>  Checking against VRAM restriction ... \n");
    // Each round halves at least one side, so the loop ends. A 512 x 512 x 512 volume takes
    // 536870912 bytes; with a budget of 200000000 the depth is halved first, then the height, and
    // 512 x 256 x 256 at 134217728 bytes fits.
    for (;;) {
        const int64_t bytes = int64_t{size[0]} * size[1] * size[2] * kBudgetTexelBytes;
        writelog(">>> %d x %d x %d...\n", size[0], size[1], size[2]);
        if (bytes <= budget) break;
        // A budget that no size meets (under 64 MiB of video memory) ends at the minimum.
        if (*std::max_element(size.begin(), size.end()) <= kMinimumBrickEdge) break;
        const int64_t excess = bytes - budget;
        std::array<int, 3> order{0, 1, 2};
        // Axes are ranked from smallest to largest. The sort is stable, so among equal sides the
        // later axis ranks as larger: depth is halved before height, and height before width.
        std::stable_sort(order.begin(), order.end(),
                         [&size](int a, int b) { return size[a] < size[b]; });
        bool halvedSmaller = false;
        for (int rank = 0; rank < 2; ++rank) {
            const int axis = order[rank];
            // A smaller side is halved only if the excess in bytes is below half its length, 256
            // for a side of 512. A larger excess falls to the largest side alone.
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
    // Only a shortage of depth is flagged. With 600 slices and 256 layers, sourceDepth keeps the
    // 600.
    if (size[2] < depth) {
        writelog(
            ">>> NOT ENOUGH slices in volume brick to accommodate all the slices. Z-scaling "
            "will be needed!\n");
        brick.zScaled = true;
        brick.sourceDepth = depth;
    }
}

// Cuts the volume into equal textures, the last on each axis possibly only partly used. The old
// bricks are replaced along with the texture names they hold, so their textures have to be
// released beforehand.
void KivGLVolumeBricks::SplitVolumeIntoBricks(const KivMesh* mesh, int64_t budget) {
    writelog("Calculating optimal brick size for volume %dx%dx%d...\n", fVolumeWidth, fVolumeHeight,
             fVolumeDepth);
    // Serves only to obtain the size; its z-scaling result is dropped, since a volume deeper than
    // one brick gets more bricks along z instead.
    KivGLVolumeBrick scratch;
    CalculateBrick3DTextureSize(scratch, fVolumeWidth, fVolumeHeight, fVolumeDepth, budget);
    for (int axis = 0; axis < 3; ++axis)
        fBrickSize[axis] = scratch.textureSize[axis];
    writelog("Optimal brick size is %dx%dx%d\n", fBrickSize[0], fBrickSize[1], fBrickSize[2]);
    const std::array<int32_t, 3> volume{fVolumeWidth, fVolumeHeight, fVolumeDepth};
    // Division rounded up: 600 voxels in bricks of 256 give 2 full bricks and a remainder, so 3.
    for (int axis = 0; axis < 3; ++axis)
        fBricksPerAxis[axis] =
            volume[axis] / fBrickSize[axis] + (volume[axis] % fBrickSize[axis] != 0 ? 1 : 0);
    const int32_t count = fBricksPerAxis[0] * fBricksPerAxis[1] * fBricksPerAxis[2];
    writelog("Got %d x %d x %d = %d bricks!\n", fBricksPerAxis[0], fBricksPerAxis[1],
             fBricksPerAxis[2], count);
    fBricks.assign(static_cast<size_t>(count), KivGLVolumeBrick{});
    fBrickOrder.resize(static_cast<size_t>(count));
    // Starts as the identity order, which SortBricks rearranges; the bricks themselves never move.
    // The indices are 16 bits wide, so the grid must not exceed 65536 bricks.
    std::iota(fBrickOrder.begin(), fBrickOrder.end(), uint16_t{0});
    const KivBoundingBox scene = mesh != nullptr ? mesh->untransformedBox : KivBoundingBox{};
    const float sceneMin[3] = {scene.xMin, scene.yMin, scene.zMin};
    const float sceneMax[3] = {scene.xMax, scene.yMax, scene.zMax};
    for (int32_t z = 0; z < fBricksPerAxis[2]; ++z) {
        for (int32_t y = 0; y < fBricksPerAxis[1]; ++y) {
            for (int32_t x = 0; x < fBricksPerAxis[0]; ++x) {
                // x runs fastest, then y, then z: in a grid of 3 x 3 x 2, cell (1, 2, 1) is brick
                // (1 * 3 + 2) * 3 + 1 = 16.
                const int32_t index = (z * fBricksPerAxis[1] + y) * fBricksPerAxis[0] + x;
                KivGLVolumeBrick& brick = fBricks[static_cast<size_t>(index)];
                const int32_t cell[3] = {x, y, z};
                float geometry[3][2] = {};
                float texture[3] = {};
                for (int axis = 0; axis < 3; ++axis) {
                    const bool last = cell[axis] == fBricksPerAxis[axis] - 1;
                    const int32_t remainder = volume[axis] % fBrickSize[axis];
                    brick.textureSize[axis] = fBrickSize[axis];
                    // With 600 voxels and bricks of 256, the last brick uses 88, covers voxels 512
                    // to 600 and has a texture coordinate end of 88 / 256 = 0.34375. A remainder
                    // of zero means the last brick is full.
                    brick.usedSize[axis] = last && remainder != 0 ? remainder : fBrickSize[axis];
                    brick.first[axis] = cell[axis] * fBrickSize[axis];
                    brick.end[axis] = brick.first[axis] + brick.usedSize[axis];
                    const float extent = sceneMax[axis] - sceneMin[axis];
                    geometry[axis][0] = sceneMin[axis] + extent *
                                                             static_cast<float>(brick.first[axis]) /
                                                             static_cast<float>(volume[axis]);
                    // The last brick ends exactly at the scene's edge, since a full brick size
                    // could reach beyond the volume. The others end where the next brick begins,
                    // computed from the same voxel number, so no gap opens between them.
                    geometry[axis][1] =
                        last ? sceneMax[axis]
                             : sceneMin[axis] +
                                   extent *
                                       static_cast<float>(brick.first[axis] + fBrickSize[axis]) /
                                       static_cast<float>(volume[axis]);
                    texture[axis] = std::min(1.0f, static_cast<float>(brick.usedSize[axis]) /
                                                       static_cast<float>(fBrickSize[axis]));
                }
                // Values go in as minimum, maximum and centre for each axis; the zero centres are
                // filled in by the next call, and SortBricks depends on them.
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

// Gives the brick a zeroed cache if it has none; an existing cache is kept whatever its size. A
// negative texel size counts as zero and leaves the cache empty, which the upload then skips.
void KivGLVolumeBricks::InitializeBrick3DTexture(KivGLVolumeBrick& brick) const {
    if (brick.memoryCache.empty()) {
        const size_t bytes = static_cast<size_t>(std::max(fFormat.texelBytes, 0)) *
                             static_cast<size_t>(brick.textureSize[0]) * brick.textureSize[1] *
                             brick.textureSize[2];
        // Out of memory fails the frame: a brick left empty would be drawn as no volume.
        brick.memoryCache.assign(bytes, 0);
    }
    brick.uploaded = false;
}

// Uploads the whole cache, creating the texture if the stored name is unset or no longer known to
// GL. The uploaded flag isn't changed here, and the texture is unbound again at the end.
void KivGLVolumeBricks::PushFullVolumeMemoryCacheIntoGL3DTexture(KivGLVolumeBrick& brick) const {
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
    // Pixel store settings belong to the context, so values left by other code would make GL read
    // the cache with wrong offsets.
    for (const GLenum parameter :
         {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
          GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,
          GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES})
        glPixelStorei(parameter, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows in the cache are tightly packed. With the default alignment of 4, a luminance row of 2
    // bytes would be read as 4, shifting the image and running past the end of the cache.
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

// The line is the caller's, passed as __LINE__, so the log points at the method that was given the
// bad brick.
bool KivGLVolumeBricks::BrickTextureUsable(const KivGLVolumeBrick* brick, int line) {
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

// A filter of 1 selects nearest and any other value linear. On success the brick's texture stays
// bound to unit 0, ready for drawing, and its wrap mode changes from the upload's clamp to repeat.
bool KivGLVolumeBricks::SelectTextureFiltering(const KivGLVolumeBrick* brick, int filter) {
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

// Returns true when the first brick's centre has the greater projected depth, which with the usual
// GL projection means it is the farther one. It reads the current GL matrices, so the view must be
// loaded before sorting.
bool KivGLVolumeBricks::WhichBrickIsCloser(int first, int second) const {
    const auto depth = [this](int index) {
        const KivBoundingBox& box = fBricks[static_cast<size_t>(index)].geometryBox;
        gml::Matrix4f modelview, projection;
        KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
        KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
        const gml::Vector4f clip =
            projection * (modelview * gml::Vector4f(box.xCenter, box.yCenter, box.zCenter, 1.0f));
        // A w of zero can't be divided by, so the undivided z is compared instead.
        return clip[3] != 0.0f ? clip[2] / clip[3] : clip[2];
    };
    return depth(first) > depth(second);
}

// The resulting order runs from the greatest depth to the smallest, back to front as blending
// needs; bricks of equal depth keep their previous order.
void KivGLVolumeBricks::SortBricks() {
    std::stable_sort(fBrickOrder.begin(), fBrickOrder.end(),
                     [this](uint16_t a, uint16_t b) { return WhichBrickIsCloser(a, b); });
}

// Needs the GL context current. Names are reset to the unset marker, so a second call deletes
// nothing. Boxes, sizes and order survive, but the caches must be allocated and filled again
// before the next upload.
void KivGLVolumeBricks::Release() {
    auto deleteTexture = [](uint32_t& texture) {
        if (texture != kKivVolumeNoTexture && glIsTexture(texture) == GL_TRUE)
            glDeleteTextures(1, &texture);
        texture = kKivVolumeNoTexture;
    };
    for (KivGLVolumeBrick& brick : fBricks) {
        deleteTexture(brick.textureID);
        brick.memoryCache = {};
        brick.uploaded = false;
    }
    deleteTexture(fWholeVolume.textureID);
    fWholeVolume.memoryCache = {};
    fWholeVolume.uploaded = false;
}

// Drops the grid only; the whole-volume brick is left alone.
void KivGLVolumeBricks::Free() {
    fBricks = {};
    fBrickOrder = {};
    fBricksPerAxis = {};
}
