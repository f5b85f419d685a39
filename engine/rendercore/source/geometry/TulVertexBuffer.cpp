// The vertex buffer's streams, tags, repair colours, material groups and caching. Drawing
// is in TulVertexBufferDrawing.cpp.
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"

#include <GL/glew.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <new>

#include "base/source/KivAlloc.h"
#include "base/source/KivException.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"

namespace {

constexpr int kRepairCodeScale = 16;  // code = integer part of red × 16
constexpr int kRepairCodeCount = 16;  // codes 0 to 15
constexpr float kByteMax = 255.0f;
// The fifth bit of the WhatChanged mask, which the transformer does not report today.
constexpr int kChangeReserved = 16;
// Mask of the five low bits, 1 + 2 + 4 + 8 + 16. Higher bits are ignored when testing whether the
// bones or geometry changed alone.
constexpr int kWhatChangedBits = 31;
// WhatChanged bits that always ask for a new transformer.
constexpr int kRebuildChanges = TulSkinTransformer::kChangeNoBoneMatrices |
                                TulSkinTransformer::kChangeMorphTargets |
                                TulSkinTransformer::kChangeStreamFlags | kChangeReserved;

// The count is 64 bits wide so that vertex counts and the tag count can both be passed without
// narrowing; a count of zero or less rejects every index.
bool InRange(int v, int64_t count) {
    return v >= 0 && v < count;
}

// Truncates instead of rounding: 0.5 gives 127.5 and so 127, and 1 or more gives 255. The limits
// are tested before the cast because converting a float outside the range of the target type is
// undefined.
unsigned char ChannelByte(float c) {
    const float scaled = c * kByteMax;
    if (!(scaled > 0.0f)) return 0;  // also NaN
    if (scaled >= kByteMax) return 255;
    return static_cast<unsigned char>(scaled);
}

// Bone matrices that turned singular leave the previous pose.
void UpdateBoneMatricesQuietly(TulSkinTransformer& skin) {
    try {
        skin.UpdateBoneMatrices();
    } catch (int) {
    }
}

}  // namespace

TulVertexBuffer::TulVertexBuffer() : fVAO(kInvalidGLName) {
    // The entry points are function pointers filled in by GLEW and may be null, so they are tested
    // before the support query. Without support fVAO stays invalid and uploads go on without a
    // vertex array object.
    fVAOSupported = glGenVertexArrays != nullptr && glBindVertexArray != nullptr &&
                    glDeleteVertexArrays != nullptr && VertexArrayObjectsSupported();
}

TulVertexBuffer::~TulVertexBuffer() {
    KillGLVertexBufferObjects();
    FreeTags();
    FreeFilteredTriangles();
    fFlat.DeallocateMemoryBuffers();
    fFlat.DeallocatePerFaceTBN();
    fSkinTransformer.reset();
}

// The source is stored even when the result is false, which means that it is null or has an empty
// hash; the topology flag is then left as it was. Only a weak reference is kept, so the methods
// that need the geometry lock it first and must cope with null.
bool TulVertexBuffer::AssignDataSource(
    const boost::shared_ptr<const TulIGeometryDataSource>& source) {
    fDataSource = source;
    if (source != nullptr && !source->GetHash().empty()) {
        fTopologyChanged = true;
        return true;
    }
    return false;
}

void TulVertexBuffer::WeakBindMaterialSwitcher(
    const boost::shared_ptr<TulIMaterialSwitcher>& switcher) {
    fMaterialSwitcher = switcher;
}

// Only records the mode and reports whether it differs. The transformer is left alone until
// UpdateSkinningData builds its flags from the new mode.
bool TulVertexBuffer::UpdateGPUSkinningFlag(bool gpu) {
    const bool changed = gpu != fGPUSkinning;
    fGPUSkinning = gpu;
    return changed;
}

// Answers the question that UpdateSkinningData decides for itself, without acting on it, so the
// two tests must be changed together. With no transformer the answer is true and bonesChanged
// stays false.
bool TulVertexBuffer::NeedToReconstructTransformer(
    bool& bonesChanged, const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
    int flags) const {
    bonesChanged = false;
    if (fSkinTransformer == nullptr) return true;
    const int changes = fSkinTransformer->WhatChanged(mesh, flags);
    bonesChanged = (changes & TulSkinTransformer::kChangeBonesOrGeometry) != 0;
    // When the bones or geometry changed alone, the GPU path can keep its transformer and refresh
    // the matrices, while the CPU path needs its skinned streams computed again.
    if ((changes & kWhatChangedBits) == TulSkinTransformer::kChangeBonesOrGeometry)
        return !fGPUSkinning;
    return (changes & kRebuildChanges) != 0;
}

// Keeps the transformer in step with the mesh. The result is true when a transformer was dropped
// because bones and morphs are gone, or when a rebuild replaced an active one or made a new one. A
// refresh of GPU matrices gives false, since the uploaded streams stay valid and only the matrices
// move.
bool TulVertexBuffer::UpdateSkinningData(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh, bool forceRebuild) {
    if (mesh == nullptr || mesh->mGeometry == nullptr) return false;
    const bool bones = mesh->mBones != nullptr && mesh->mBones->GetBoneCount() > 0;
    const bool morphs =
        mesh->mMorphTargets != nullptr && mesh->mMorphTargets->GetMorphTargetCount() > 0;
    if (!bones && !morphs) {
        // A mesh that lost its skeleton is drawn at rest again.
        if (fSkinTransformer == nullptr) return false;
        fSkinTransformer.reset();
        fFlat.DeallocatePerFaceTBN();
        return true;
    }
    // Bones are skinned either on the GPU or on the CPU, never both; the morph flag is added
    // independently of that choice.
    const int flags = (morphs ? kTulSkinMorphs : 0) |
                      (bones ? (fGPUSkinning ? kTulSkinGPUBones : kTulSkinCPUBones) : 0);
    if (forceRebuild) fSkinTransformer.reset();

    bool bonesChanged = false;
    bool rebuild = fSkinTransformer == nullptr;
    if (!rebuild) {
        const int changes = fSkinTransformer->WhatChanged(mesh, flags);
        bonesChanged = (changes & TulSkinTransformer::kChangeBonesOrGeometry) != 0;
        // The comparison is for equality, not for one bit: bones that changed together with morph
        // targets fail it, reach the other branch and cause a rebuild.
        if ((changes & kWhatChangedBits) == TulSkinTransformer::kChangeBonesOrGeometry) {
            if (fGPUSkinning) {
                UpdateBoneMatricesQuietly(*fSkinTransformer);
                // The per-face frames belong to the previous pose, so they are dropped whenever
                // the matrices or the transformer change.
                fFlat.DeallocatePerFaceTBN();
                return false;
            }
            rebuild = true;
        } else {
            rebuild = (changes & kRebuildChanges) != 0;
        }
    }

    bool result = false;
    if (rebuild) {
        // Read before the transformer is replaced: losing an active one also changes what is
        // drawn, as the mesh goes back to its rest pose, and the result has to say so.
        const bool oldActive = fSkinTransformer != nullptr && fSkinTransformer->TransformerActive();
        try {
            fSkinTransformer = boost::make_shared<TulSkinTransformer>(mesh, flags);
        } catch (int) {
            // A singular bone matrix or no memory: the mesh is drawn at rest.
            fSkinTransformer.reset();
        } catch (const kiv_exception&) {
            fSkinTransformer.reset();
        }
        // An inactive transformer is dropped so that the other methods need only test for null.
        // With none left, the next call that finds bones or morphs tries to build one again.
        if (fSkinTransformer != nullptr && !fSkinTransformer->TransformerActive())
            fSkinTransformer.reset();
        result = oldActive || fSkinTransformer != nullptr;
        fFlat.DeallocatePerFaceTBN();
    }
    if (fGPUSkinning && (bonesChanged || rebuild) && fSkinTransformer != nullptr) {
        UpdateBoneMatricesQuietly(*fSkinTransformer);
        fFlat.DeallocatePerFaceTBN();
    }
    return result;
}

// Turns per-triangle visibility into hide bits on the corner vertices, which
// UpdatedFilterTriangles later combines per triangle. The dirty flag stays raised while the
// geometry or the tags are missing, so the update is made up for at a later call.
bool TulVertexBuffer::UpdatePerFaceVisibilityData() {
    if (!fPerFaceVisibilityDirty) return false;
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr || fTags == nullptr) return false;
    bool changed = false;
    const int triangles = geometry->GetTriangleCount();
    for (int t = 0; t < triangles; ++t) {
        if (!geometry->ValidateTriangleIndexAgainstFaceIDFilter(t)) continue;
        int corners[3];
        bool valid = true;
        for (int c = 0; c < 3; ++c) {
            corners[c] = geometry->GetVertexIndex(t, c);
            valid = valid && InRange(corners[c], fTagCount);
        }
        // One bad corner skips the whole triangle before any tag is written, which keeps the
        // writes inside the tag array.
        if (!valid) continue;
        const bool visible = geometry->CheckTriangleVisibility(t);
        for (const int v : corners) {
            unsigned char& tag = fTags[v];
            const unsigned char updated = visible ? static_cast<unsigned char>(tag & ~kTulTagHide)
                                                  : static_cast<unsigned char>(tag | kTulTagHide);
            changed = changed || updated != tag;
            tag = updated;
        }
        // Turns on filtering; otherwise UpdatedFilterTriangles would return at once for a mesh
        // without invalid triangles, and the hide bits would have no effect.
        if (!visible) fTagsActive = true;
    }
    if (changed) fStreamsDirty = true;
    fPerFaceVisibilityDirty = false;
    return changed;
}

// Sets or clears bits on the listed vertices and tells whether any tag changed. Indices outside
// the tag array are skipped, and a repeated index changes nothing the second time. Unlike the
// visibility update this does not raise fStreamsDirty, so the caller has to act on the result.
bool TulVertexBuffer::UpdateTagStreamWithVertexArray(const int* vertices, int count, int,
                                                     unsigned char bits, bool set) {
    if (count < 1 || fTags == nullptr || vertices == nullptr) return false;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const int v = vertices[i];
        if (!InRange(v, fTagCount)) continue;
        unsigned char& tag = fTags[v];
        if (set) {
            changed = changed || (tag & bits) != bits;
            tag |= bits;
            fTagsActive = true;
        } else if ((tag & bits) == bits) {
            // The test above ensures that all the bits are present, so the exclusive or clears
            // them: tag 5 with bits 4 becomes 1. A tag that carries only some of the bits is left
            // alone: tag 1 with bits 3 stays 1.
            tag ^= bits;
            changed = true;
        }
    }
    return changed;
}

bool TulVertexBuffer::UpdateEntireTagStream(int count, unsigned char bits, bool set) {
    if (count < 1 || fTags == nullptr) return false;
    bool changed = false;
    // Capped at the length of the tag array: a count of 100 on 60 tags touches 60.
    const int64_t last = std::min<int64_t>(count, fTagCount);
    for (int64_t v = 0; v < last; ++v) {
        unsigned char& tag = fTags[v];
        if (set) {
            changed = changed || (tag & bits) != bits;
            tag |= bits;
            fTagsActive = true;
        } else if ((tag & bits) == bits) {
            tag ^= bits;
            changed = true;
        }
    }
    return changed;
}

// Builds the index list that is uploaded in place of the geometry's own when tags or bad indices
// call for it. Each triangle keeps its position, so the firsts and counts of the material groups
// fit both lists. A dropped triangle becomes 0, 0, 0, which has no area and draws nothing.
void TulVertexBuffer::UpdatedFilterTriangles() {
    if (!fTagsActive && !fHasInvalidTriangles) return;
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    const int* indices = geometry->GetTriangleIndicesPtr();
    const int triangles = geometry->GetTriangleCount();
    if (indices == nullptr || triangles < 1) return;
    const int vertices = geometry->GetVertexCount();
    fFilteredTriangles.resize(3 * static_cast<std::size_t>(triangles));
    for (int t = 0; t < triangles; ++t) {
        const int* in = indices + 3 * static_cast<std::ptrdiff_t>(t);
        int32_t* out = fFilteredTriangles.data() + 3 * static_cast<std::ptrdiff_t>(t);
        // An index beyond the vertices would make GL read past the end of the vertex streams, so
        // the triangle is blanked, whatever its tags say.
        if (!InRange(in[0], vertices) || !InRange(in[1], vertices) || !InRange(in[2], vertices)) {
            out[0] = out[1] = out[2] = 0;
            continue;
        }
        unsigned char all = 0;  // the bits all three corners carry
        // A triangle is hidden or flipped only when all three corners carry the bit, so one that
        // merely touches a tagged region is drawn as usual. If a corner has no tag the combined
        // bits stay 0 and the triangle is copied unchanged.
        if (fTags != nullptr && InRange(in[0], fTagCount) && InRange(in[1], fTagCount) &&
            InRange(in[2], fTagCount))
            all = fTags[in[0]] & fTags[in[1]] & fTags[in[2]];
        // Hiding is tested first and so wins over flipping when the corners carry both bits.
        if (all & kTulTagHide) {
            out[0] = out[1] = out[2] = 0;
        } else if (all & kTulTagFlip) {
            // Swapping the outer corners reverses the winding, and with it the side that counts as
            // front: 4, 7, 9 becomes 9, 7, 4.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

// Returns true when the colours were built or removed, so that the streams need another upload. A
// different table for the same vertex count is not noticed here; DiscardRepairColors() must be
// called first to force a rebuild.
bool TulVertexBuffer::UpdatePerFaceRepairColorData(
    bool show, const boost::shared_ptr<const TulColorLookupTable>& table) {
    const auto geometry = fDataSource.lock();
    // Colours built for another vertex count (or discarded) are rebuilt even when the
    // switch stays on.
    const bool stale =
        show && geometry != nullptr && RepairColorVertexCount() != geometry->GetVertexCount();
    if (show == fShowRepairColors && !stale) return false;
    fShowRepairColors = show;
    if (!show) {
        fRepairColors.clear();
        fRepairColors.shrink_to_fit();
        fStreams[kRepairColorStream].KillGLBuffer();
        fStreams[kRepairColorStream].Reset();
        return true;
    }
    // The switch is already recorded as on. Once geometry is there, the stale test above compares
    // the vertex counts and has the colours built at that call.
    if (geometry == nullptr) return false;
    BuildRepairColors(*geometry, table.get());
    return true;
}

void TulVertexBuffer::BuildRepairColors(const TulIGeometryDataSource& geometry,
                                        const TulColorLookupTable* table) {
    const int vertices = std::max(0, geometry.GetVertexCount());
    // Three bytes per vertex, all black to begin with; vertices that no valid triangle uses, or
    // that come after an early end of the walk, stay black.
    fRepairColors.assign(3 * static_cast<std::size_t>(vertices), 0);
    const float* colours = geometry.GetColorPtr();
    const int* indices = geometry.GetTriangleIndicesPtr();
    if (colours == nullptr || indices == nullptr) return;
    const int triangles = geometry.GetTriangleCount();
    for (int t = 0; t < triangles; ++t) {
        const int* corners = indices + 3 * static_cast<std::ptrdiff_t>(t);
        if (!InRange(corners[0], vertices) || !InRange(corners[1], vertices) ||
            !InRange(corners[2], vertices))
            continue;
        for (int c = 0; c < 3; ++c) {
            const int v = corners[c];
            // Only the red channel carries the code. Red 0.25 gives 4 and red 0.99 gives 15.84, so
            // code 15; red 1.0 gives 16, which is outside the codes and ends the walk. A slightly
            // negative red such as -0.05 gives -0.8, which truncates to code 0.
            const float scaled = colours[3 * static_cast<std::ptrdiff_t>(v)] * kRepairCodeScale;
            // Integer part, compared before converting so that NaN and huge values end the walk.
            if (!(scaled > -1.0f && scaled < static_cast<float>(kRepairCodeCount))) return;
            const int code = static_cast<int>(scaled);
            unsigned char* out = fRepairColors.data() + 3 * static_cast<std::ptrdiff_t>(v);
            if (table == nullptr) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const gml::Vector4f colour = table->ColorLookup(code);
            out[0] = ChannelByte(colour.x());
            out[1] = ChannelByte(colour.y());
            out[2] = ChannelByte(colour.z());
        }
    }
}

// Empties the array but keeps its capacity and the GPU buffer for the rebuild, which the next
// UpdatePerFaceRepairColorData makes because the vertex count no longer matches.
void TulVertexBuffer::DiscardRepairColors() {
    fRepairColors.clear();
}

void TulVertexBuffer::FreeTags() {
    if (fTags != nullptr) KivMemoryFree(fTags);
    fTags = nullptr;
    // With the count at 0 the range tests reject every vertex, matching the null pointer.
    fTagCount = 0;
}

void TulVertexBuffer::FreeFilteredTriangles() {
    fFilteredTriangles.clear();
    fFilteredTriangles.shrink_to_fit();
}

void TulVertexBuffer::UpdateFlatModeBuffers() {
    if (!fFlat.fEnabled) return;
    // A named object rather than a temporary, so that it lives through Prepare() below.
    TulSkinTransformerInstaller installed(fSkinTransformer, true);
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    fFlat.Prepare(geometry);
    // With no flat triangles left, the GL objects of the earlier contents must go, or they could
    // still be drawn.
    if (fFlat.IsEmpty()) KillGLVertexBufferObjects();
}

void TulVertexBuffer::PreparePerFaceTBN(
    const boost::shared_ptr<const TulIGeometryDataSource>& geometry) {
    fFlat.PreparePerFaceTBN(geometry);
}

// Switches the buffer to flat mode and leaves it there. This fills memory only;
// CacheCustomFlatBuffers does the upload and has to be called afterwards.
void TulVertexBuffer::PrepareFlatCustomStream(const int* triangles, int count,
                                              const int* faceOfTriangle,
                                              const TangentBinormalNormalBasis* bases,
                                              int basisCount) {
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    fFlat.fEnabled = true;
    fFlat.PrepareCustomTriangleStream(geometry, triangles, count, faceOfTriangle, bases,
                                      basisCount);
    if (fFlat.IsEmpty()) KillGLVertexBufferObjects();
}

// Uploads the prepared flat arrays directly, since CacheVertexBuffers would run fFlat.Prepare()
// again. A failure is swallowed and leaves no GL objects rather than a partly filled set.
void TulVertexBuffer::CacheCustomFlatBuffers() {
    KillGLVertexBufferObjects();
    try {
        LoadVertexBufferData();
    } catch (...) {
        KillGLVertexBufferObjects();
    }
}

void TulVertexBuffer::CalculateMaterialGroups() {
    if (fFlat.fEnabled)
        CalculateMaterialGroupsFlatMode();
    else
        CalculateMaterialGroupsSmoothMode();
}

// Makes one group per run of equal material. Materials 0, 0, 2, 2, 2 give first 0 with count 2 and
// first 2 with count 3. Negative ids count as material 0. An error thrown here is caught by
// CacheVertexBuffers, which then keeps the mesh without GL objects.
void TulVertexBuffer::CalculateMaterialGroupsSmoothMode() {
    fMaterialGroups.clear();
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    const int triangles = geometry->GetTriangleCount();
    if (triangles < 1) return;
    if (geometry->GetTriangleIndicesPtr() == nullptr) throw kTulMaterialGroupError;
    for (int t = 0; t < triangles; ++t) {
        const int material = std::max(0, geometry->GetTriangleMaterialID(t));
        if (!fMaterialGroups.empty() && fMaterialGroups.back().material == material) continue;
        // Triangles come sorted by material: a material seen before is an error.
        for (const MaterialGroup& earlier : fMaterialGroups)
            if (earlier.material == material) throw kTulMaterialGroupError;
        fMaterialGroups.push_back(MaterialGroup{t, -1, material});
    }
    FinishMaterialGroupsCalculation(triangles);
}

void TulVertexBuffer::CalculateMaterialGroupsFlatMode() {
    fMaterialGroups.clear();
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    const int triangles = geometry->GetTriangleCount();
    if (triangles < 1) return;
    // Numbered like the flat buffers: accepted triangles only.
    int accepted = 0;
    for (int t = 0; t < triangles; ++t) {
        // These tests must accept the same triangles as the flat buffers hold, or the group firsts
        // would point at the wrong ones. With triangle 1 of five hidden, triangle 2 becomes number
        // 1 and the total is 4.
        if (!geometry->ValidateTriangleIndexAgainstFaceIDFilter(t) ||
            !geometry->CheckTriangleVisibility(t) || !TriangleCornersValid(*geometry, t))
            continue;
        const int material = std::max(0, geometry->GetTriangleMaterialID(t));
        // Only the previous group is compared, so a material that comes back after another one
        // starts a new group here instead of throwing.
        if (fMaterialGroups.empty() || fMaterialGroups.back().material != material)
            fMaterialGroups.push_back(MaterialGroup{accepted, -1, material});
        ++accepted;
    }
    FinishMaterialGroupsCalculation(accepted);
}

// Groups are first recorded with count -1, because a run's length is known only when the next
// begins. Each ends at the first of its successor and the last at the total: firsts 0 and 2 with
// total 5 give counts 2 and 3.
void TulVertexBuffer::FinishMaterialGroupsCalculation(int total) {
    for (std::size_t g = 0; g < fMaterialGroups.size(); ++g) {
        const int end = g + 1 < fMaterialGroups.size() ? fMaterialGroups[g + 1].first : total;
        fMaterialGroups[g].count = end - fMaterialGroups[g].first;
    }
    for (const MaterialGroup& group : fMaterialGroups)
        if (group.first < 0 || group.count < 0) return;
    fAllTrianglesGroup = MaterialGroup{0, total, 0};
}

bool TulVertexBuffer::UsesFilteredList() const {
    // The flags are tested as well as the list, because a list from an earlier filtering stays in
    // memory after the invalid triangles are gone.
    return (fTagsActive || fHasInvalidTriangles) && !fFilteredTriangles.empty();
}

bool TulVertexBuffer::HasGPUBoneStreams() const {
    return fSkinTransformer != nullptr && fSkinTransformer->GetBoneIndicesStream() != nullptr &&
           fSkinTransformer->GetBoneWeightsStream() != nullptr;
}

// Null data or no elements switches the role off and deletes its GL buffer, so that an attribute
// left from earlier contents does not take part in later draws.
void TulVertexBuffer::AssignStream(StreamRole role, int type, const void* data, int components,
                                   int elements, void* indexData) {
    AttributeStreamState& stream = fStreams[role];
    if (data == nullptr || elements < 1) {
        stream.KillGLBuffer();
        stream.Reset();
        return;
    }
    // The GPU buffer stays: a re-upload refills it.
    stream.AssignAttributeStream(type, data, components, elements, indexData);
}

void TulVertexBuffer::AssignGPUStreamStatesToMemoryDataStreams() {
    if (fFlat.fEnabled)
        AssignGPUStreamStatesToMemoryDataStreamsFlatMode();
    else
        AssignGPUStreamStatesToMemoryDataStreamsSmoothMode();
}

void TulVertexBuffer::AssignGPUStreamStatesToMemoryDataStreamsSmoothMode() {
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    const int vertices = geometry->GetVertexCount();
    const TulSkinTransformer* skin = fSkinTransformer.get();
    // The choice is made per stream: a transformer that supplies positions but no tangents leaves
    // the geometry's own tangents in use.
    auto skinnedOr = [&](const float* skinned, const float* own) {
        return skinned != nullptr ? skinned : own;
    };
    const float* positions = geometry->GetVertexPtr();
    const float* normals = geometry->GetNormalPtr();
    const float* tangents = geometry->GetTangentPtr();
    const float* binormals = geometry->GetBinormalPtr();
    if (skin != nullptr) {
        positions = skinnedOr(skin->GetSkinnedVerticesStream(), positions);
        normals = skinnedOr(skin->GetSkinnedNormalsStream(), normals);
        tangents = skinnedOr(skin->GetSkinnedTangentsStream(), tangents);
        binormals = skinnedOr(skin->GetSkinnedBinormalsStream(), binormals);
    }
    AssignStream(kPositionStream, kKivStreamPosition, positions, 3, vertices);
    AssignStream(kNormalStream, kKivStreamNormal, normals, 3, vertices);
    AssignStream(kTangentStream, kKivStreamTangent, tangents, 3, vertices);
    AssignStream(kBinormalStream, kKivStreamBinormal, binormals, 3, vertices);
    // Repair colours replace the vertex colours, so at most one of the two colour streams is set.
    const bool repair = !fRepairColors.empty();
    AssignStream(kVertexColorStream, kKivStreamColor3, repair ? nullptr : geometry->GetColorPtr(),
                 3, vertices);
    AssignStream(kTexCoordStream, kKivStreamTexCoord, geometry->GetUVPtr(), 2, vertices);
    AssignStream(kRepairColorStream, kKivStreamColor3Bytes, repair ? fRepairColors.data() : nullptr,
                 3, vertices);
    AssignStream(kTexCoord3Stream, kKivStreamTexCoord3, nullptr, 3, 0);
    const bool bones = HasGPUBoneStreams();
    AssignStream(kBoneIndexStream, kKivStreamBoneIndices,
                 bones ? fSkinTransformer->GetBoneIndicesStream() : nullptr, 4, vertices);
    AssignStream(kBoneWeightStream, kKivStreamBoneWeights,
                 bones ? fSkinTransformer->GetBoneWeightsStream() : nullptr, 4, vertices);
    const int triangles = geometry->GetTriangleCount();
    const int* indices = geometry->GetTriangleIndicesPtr();
    // Both index lists are handed over, the geometry's own and the filtered one; UploadStreams
    // picks between them.
    AssignStream(kTriangleIndexStream, kKivStreamTriangleIndices,
                 triangles >= 1 ? indices : nullptr, 3, triangles,
                 fFilteredTriangles.empty() ? nullptr : fFilteredTriangles.data());
}

// Flat mode repeats vertices, three per triangle, so it has no index stream. Fewer than three
// vertices count as none, which switches off every role. The repair colour stream is also cleared,
// as those colours are numbered by the geometry's shared vertices.
void TulVertexBuffer::AssignGPUStreamStatesToMemoryDataStreamsFlatMode() {
    const FlatShadingVertexBufferSupport& flat = fFlat;
    const int n = flat.fVertexCount >= 3 ? flat.fVertexCount : 0;
    AssignStream(kPositionStream, kKivStreamPosition, n ? flat.fPositions : nullptr, 3, n);
    AssignStream(kVertexColorStream, kKivStreamColor3, n ? flat.fColors : nullptr, 3, n);
    AssignStream(kTexCoordStream, kKivStreamTexCoord, n ? flat.fTexCoords : nullptr, 2, n);
    AssignStream(kNormalStream, kKivStreamNormal, n ? flat.fNormals : nullptr, 3, n);
    AssignStream(kTangentStream, kKivStreamTangent, n ? flat.fTangents : nullptr, 3, n);
    AssignStream(kBinormalStream, kKivStreamBinormal, n ? flat.fBinormals : nullptr, 3, n);
    const bool bones = n && flat.fBoneIndices != nullptr && flat.fBoneWeights != nullptr;
    AssignStream(kBoneIndexStream, kKivStreamBoneIndices, bones ? flat.fBoneIndices : nullptr, 4,
                 n);
    AssignStream(kBoneWeightStream, kKivStreamBoneWeights, bones ? flat.fBoneWeights : nullptr, 4,
                 n);
    AssignStream(kRepairColorStream, kKivStreamColor3Bytes, nullptr, 3, 0);
    AssignStream(kTexCoord3Stream, kKivStreamTexCoord3, nullptr, 3, 0);
    AssignStream(kTriangleIndexStream, kKivStreamTriangleIndices, nullptr, 3, 0);
}

void TulVertexBuffer::GenerateVertexArrayObject() {
    if (fVAO == kInvalidGLName) {
        // Older errors are drained first so that the count after generation reflects only this
        // call. A failure turns vertex array objects off for this buffer, and the upload continues
        // without one.
        KivDrainGLErrors();
        fVAO = KivGenGLName(KivGLNameKind::VertexArray);
        if (KivDrainGLErrors() > 0 || fVAO == kInvalidGLName) {
            fVAOSupported = false;
            fVAO = kInvalidGLName;
            return;
        }
    }
    glBindVertexArray(fVAO);
    KIV_CHECK_GL();
}

void TulVertexBuffer::UploadStreams() {
    for (int role = 0; role < kStreamRoleCount; ++role) {
        AttributeStreamState& stream = fStreams[role];
        stream.mEnabled = stream.mData != nullptr;
        stream.mUseGPUBuffer = true;
        stream.GenerateGLBuffer();
        stream.LoadVertexAttributeStream(role == kTriangleIndexStream && UsesFilteredList());
    }
}

void TulVertexBuffer::LoadVertexBufferData() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    KIV_CHECK_GL();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    KIV_CHECK_GL();
    // Must come before the streams are loaded: GL records attribute state in whichever vertex
    // array object is bound at the time.
    if (fVAOSupported) GenerateVertexArrayObject();
    AssignGPUStreamStatesToMemoryDataStreams();
    UploadStreams();
    // Reached only when the upload did not throw; after a failure the flag is still raised and the
    // callers lower it themselves.
    fStreamsDirty = false;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (fVAO != kInvalidGLName) glBindVertexArray(0);
    KIV_CHECK_GL();
}

// Refills the streams of a mesh that is already cached. On failure the flag is lowered too, so the
// upload is not repeated each frame; the mesh stays without GL objects until something marks it
// dirty or forces caching.
void TulVertexBuffer::RecacheVertexStreams() {
    try {
        LoadVertexBufferData();
    } catch (...) {
        KillGLVertexBufferObjects();
        if (glBindVertexArray != nullptr) glBindVertexArray(0);
        fStreamsDirty = false;
    }
}

void TulVertexBuffer::FindInvalidTriangles() {
    fHasInvalidTriangles = false;
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    const int* indices = geometry->GetTriangleIndicesPtr();
    if (indices == nullptr) return;
    // Computed in 64 bits because three times the triangle count can exceed an int: 800 million
    // triangles have 2.4 billion corners.
    const int64_t corners = 3 * static_cast<int64_t>(std::max(0, geometry->GetTriangleCount()));
    const int vertices = geometry->GetVertexCount();
    for (int64_t i = 0; i < corners; ++i) {
        if (!InRange(indices[i], vertices)) {
            fHasInvalidTriangles = true;
            return;
        }
    }
}

// Does nothing for a cached buffer with clean streams, and only filters and refills when they are
// dirty. Otherwise, or when forced, it rebuilds everything: flat arrays, material groups and GL
// objects. Invalid triangles must be found before filtering, which reads the flag.
void TulVertexBuffer::CacheVertexBuffers(bool force) {
    if (fCached && !force) {
        if (fStreamsDirty) {
            FindInvalidTriangles();
            UpdatedFilterTriangles();
            RecacheVertexStreams();
        }
        return;
    }
    FindInvalidTriangles();
    UpdatedFilterTriangles();
    if (fFlat.fEnabled) {
        UpdateFlatModeBuffers();
        // Returns without setting fCached, so a mesh that had not been cached and has nothing to
        // show is prepared again at the next call.
        if (fFlat.IsEmpty()) return;
    } else {
        // Frames left by a flat custom stream belong to the geometry as it was.
        fFlat.DeallocatePerFaceTBN();
    }
    const auto dropBuffers = [this] {
        KillGLVertexBufferObjects();
        if (glBindVertexArray != nullptr) glBindVertexArray(0);
        fMaterialGroups.clear();
        fAllTrianglesGroup = MaterialGroup{};
    };
    try {
        KillGLVertexBufferObjects();
        CalculateMaterialGroups();
        LoadVertexBufferData();
    } catch (const std::bad_alloc&) {
        // The frame fails as out of memory; the next one caches the mesh again, so that it
        // is not left out of every later frame.
        dropBuffers();
        fCached = false;
        throw;
    } catch (...) {
        dropBuffers();
        // Not retried every frame: the mesh stays cached without GL objects.
        fStreamsDirty = false;
    }
    fCached = true;
    fTopologyChanged = false;
}

// Caches a flat version prepared by PrepareFaceIDBuffers, without computing material groups. Flat
// mode stays on afterwards. Any upload failure, lack of memory included, is swallowed and the
// buffer still counts as cached, so it is not tried again until caching is forced or the buffer is
// released.
void TulVertexBuffer::CacheFaceIDVertexBuffers(
    const boost::shared_ptr<TulIMaterialSwitcher>& switcher,
    const boost::shared_ptr<const TulIGeometryDataSource>& geometry) {
    if (geometry == nullptr) return;
    AssignDataSource(geometry);
    WeakBindMaterialSwitcher(switcher);
    fFlat.fEnabled = true;
    fFlat.PrepareFaceIDBuffers(geometry);
    if (fFlat.IsEmpty()) return;
    try {
        KillGLVertexBufferObjects();
        LoadVertexBufferData();
    } catch (...) {
        KillGLVertexBufferObjects();
    }
    fCached = true;
    fTopologyChanged = false;
}

// Removes only the GL side; the arrays in memory stay and can be uploaded again. The vertex array
// name is set back to invalid, so a repeated call does not delete it twice.
void TulVertexBuffer::KillGLVertexBufferObjects() {
    for (AttributeStreamState& stream : fStreams)
        stream.KillGLBuffer();
    if (fVAO != kInvalidGLName) {
        glDeleteVertexArrays(1, &fVAO);
        KIV_CHECK_GL();
        fVAO = kInvalidGLName;
    }
}

// Also forgets the geometry and the cached state, so AssignDataSource must be called before the
// buffer can be filled again. Tags, flat arrays and the skin transformer stay until destruction.
// The visibility flag is raised so that hide bits are worked out afresh for the next geometry.
void TulVertexBuffer::ReleaseGPUResources() {
    KillGLVertexBufferObjects();
    fRepairColors.clear();
    fRepairColors.shrink_to_fit();
    fCached = false;
    fDataSource.reset();
    fPerFaceVisibilityDirty = true;
}
