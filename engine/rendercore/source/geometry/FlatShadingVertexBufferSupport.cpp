/*
 * Expands indexed triangles into unindexed vertex arrays, three fresh vertices per accepted
 * triangle. Prepare, PrepareFaceIDBuffers and PrepareCustomTriangleStream each release the
 * previous arrays, size new ones through AllocateArrays and then append one triangle at a time.
 * The vertex builders gather position, colour and frame, and AddVertexFromSSEAttributes writes
 * them at fVertexCount. An optional array that was not allocated stays null, and that null is what
 * makes the writer skip it. Only the per-face frames are computed in parallel; appending is serial
 * because every vertex takes the next free slot.
 */
#include "engine/rendercore/source/geometry/FlatShadingVertexBufferSupport.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <new>

#include "base/source/KivAlloc.h"
#include "base/source/KivException.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"

namespace {

constexpr int kGrainSize = 1;
constexpr double kChannelMax = 255.0;

// Takes the pointer by reference so that the member itself becomes null: a repeated release then
// does nothing, and the writer sees the array as absent.
template <class T>
void Release(T*& array) {
    if (array != nullptr) KivMemoryFree(array);
    array = nullptr;
}

template <class T>
T* Allocate(int vertices, int componentsPerVertex) {
    // The factors are widened before multiplying, so the product is formed in 64 bits. Six
    // vertices of three floats give 6 * 3 * 4 = 72 bytes.
    const uint64_t bytes =
        static_cast<uint64_t>(vertices) * static_cast<uint64_t>(componentsPerVertex) * sizeof(T);
    return static_cast<T*>(KivMemoryAllocLog(bytes, __FILE__, __LINE__, true));
}

// Streams are tightly packed, three floats per vertex, so vertex 2 starts at float 6. The caller
// supplies w because the stream has none.
gml::Vector4f Read3(const float* stream, int i, float w) {
    const float* v = stream + 3 * static_cast<std::ptrdiff_t>(i);
    return gml::Vector4f(v[0], v[1], v[2], w);
}

void Write3(float* stream, int i, const gml::Vector4f& v) {
    float* out = stream + 3 * static_cast<std::ptrdiff_t>(i);
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}

bool VertexInRange(const TulIGeometryDataSource& geometry, int v) {
    return v >= 0 && v < geometry.GetVertexCount();
}

// The three bytes of a face id, high to low, as a colour in [0, 1].
gml::Vector4f FaceIDColour(unsigned faceId) {
    // Id 0x010203 gives (1/255, 2/255, 3/255). Bits above the low 24 do not enter the colour.
    auto channel = [&](int shift) {
        return static_cast<float>(static_cast<double>((faceId >> shift) & 0xFFu) / kChannelMax);
    };
    return gml::Vector4f(channel(16), channel(8), channel(0), 1.0f);
}

// The frames of a triangle range; only reads the geometry and the transformer.
struct PerFaceTBNBody {
    // Every task shares these pointers. No lock is needed for the output because index t belongs
    // to exactly one range, and only out[t] is written for it.
    const TulIGeometryDataSource* geometry;
    const TulSkinTransformer* skin;
    TangentBinormalNormalBasis* out;

    void operator()(const tbb::blocked_range<int>& range) const {
        for (int t = range.begin(); t != range.end(); ++t) {
            // A triangle with a corner outside the vertices keeps the default frame: its
            // corners cannot be read.
            if (!TriangleCornersValid(*geometry, t)) continue;
            TangentBinormalNormalBasis& basis = out[t];
            geometry->GetTriangleFaceNormalTangentBinormal(basis.tangent, basis.binormal,
                                                           basis.normal, t, skin);
        }
    }
};

}  // namespace

// Positions have no bit because AllocateArrays creates them whatever the mask says. A null
// geometry yields 0, meaning no optional arrays.
int GetMeshVertexAttributePresenceMask(const TulGeometryPtr& geometry) {
    if (geometry == nullptr) return 0;
    int mask = 0;
    if (geometry->GetNormalPtr() != nullptr) mask |= kFlatNormals;
    if (geometry->GetColorPtr() != nullptr) mask |= kFlatColors;
    if (geometry->GetUVPtr() != nullptr) mask |= kFlatTexCoords;
    if (geometry->GetTangentPtr() != nullptr) mask |= kFlatTangents;
    if (geometry->GetBinormalPtr() != nullptr) mask |= kFlatBinormals;
    return mask;
}

int GetMeshVertexAttributeForFaceIDsMask() {
    return kFlatColors;
}

void CalculatePerFaceTBNBasis(TangentBinormalNormalBasis* out, const TulGeometryPtr& geometry) {
    if (out == nullptr || geometry == nullptr) return;
    const int count = geometry->GetTriangleCount();
    if (count < 1) return;
    // An affinity partitioner remembers how earlier loops were spread over the threads, which
    // helps only if the same object serves later calls; hence the static. Two loops must not use
    // it at once, which holds while calls come from the rendering thread alone.
    static tbb::affinity_partitioner partitioner;
    const PerFaceTBNBody body{geometry.get(), InstalledSkinTransformer(), out};
    tbb::parallel_for(tbb::blocked_range<int>(0, count, kGrainSize), body, partitioner);
}

// Tests the corners' vertex indices, not t itself, which the caller must keep below the triangle
// count. With 4 vertices, corners (0, 2, 3) pass, while (0, 2, 4) and (-1, 0, 1) fail.
bool TriangleCornersValid(const TulIGeometryDataSource& geometry, int t) {
    for (int corner = 0; corner < 3; ++corner)
        if (!VertexInRange(geometry, geometry.GetVertexIndex(t, corner))) return false;
    return true;
}

FlatShadingVertexBufferSupport::~FlatShadingVertexBufferSupport() {
    DeallocateMemoryBuffers();
}

// Overwrites the array pointers without freeing them, so DeallocateMemoryBuffers must run first,
// as all three callers ensure. For 2 triangles the capacity is 6 vertices: 18 position floats and,
// if the mask asks for them, 12 texture coordinate floats.
bool FlatShadingVertexBufferSupport::AllocateArrays(int triangles, int mask, bool bones) {
    fAttributeMask = mask;
    fCapacity = 3 * triangles;
    fVertexCount = 0;
    try {
        fPositions = Allocate<float>(fCapacity, 3);
        if (mask & kFlatColors) fColors = Allocate<float>(fCapacity, 3);
        if (mask & kFlatTexCoords) fTexCoords = Allocate<float>(fCapacity, 2);
        if (mask & kFlatNormals) fNormals = Allocate<float>(fCapacity, 3);
        if (mask & kFlatTangents) fTangents = Allocate<float>(fCapacity, 3);
        if (mask & kFlatBinormals) fBinormals = Allocate<float>(fCapacity, 3);
        if (bones) {
            fBoneIndices = Allocate<uint8_t>(fCapacity, 4);
            fBoneWeights = Allocate<float>(fCapacity, 4);
        }
    } catch (const kiv_exception&) {
        // A later allocation can fail after earlier ones succeeded. Releasing them all also puts
        // the capacity back to 0, so nothing can be appended to a half-built set.
        DeallocateMemoryBuffers();
        return false;
    }
    return true;
}

// Null geometry returns before anything is released, so the earlier arrays survive. Otherwise the
// frames must exist before the triangle loop, since AddVertex reads them; frames already made by
// PreparePerFaceTBN are reused when their count matches.
void FlatShadingVertexBufferSupport::Prepare(const TulGeometryPtr& geometry) {
    if (geometry == nullptr) return;
    if (!HasPerFaceTBNFor(*geometry)) PreparePerFaceTBN(geometry);
    DeallocateMemoryBuffers();
    if (AllocateArrays(geometry->GetTriangleCount(), GetMeshVertexAttributePresenceMask(geometry),
                       false)) {
        try {
            if (geometry->HasTriangles()) {
                for (int t = 0; t < geometry->GetTriangleCount(); ++t) {
                    if (geometry->ValidateTriangleIndexAgainstFaceIDFilter(t) &&
                        geometry->CheckTriangleVisibility(t))
                        AddFace(geometry, t, false);
                }
            }
        } catch (...) {
            // What was added so far stays; the layout draws those triangles.
        }
    }
    // The frames are needed only while vertices are copied. This stands outside the allocation
    // branch so that they are also freed when the arrays could not be allocated.
    DeallocatePerFaceTBN();
}

void FlatShadingVertexBufferSupport::PrepareFaceIDBuffers(const TulGeometryPtr& geometry) {
    if (geometry == nullptr) return;
    DeallocateMemoryBuffers();
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    // Bone arrays are made only when an active transformer has its GPU streams precomputed.
    // Otherwise they stay null and the writer drops the bone values it is handed.
    const bool bones =
        skin != nullptr && skin->TransformerActive() && skin->GPUStreamsPrecomputed();
    if (!AllocateArrays(geometry->GetTriangleCount(), GetMeshVertexAttributeForFaceIDsMask(),
                        bones))
        return;
    try {
        for (int t = 0; t < geometry->GetTriangleCount(); ++t) {
            if (geometry->ValidateTriangleIndexAgainstFaceIDFilter(t) &&
                geometry->CheckTriangleVisibility(t))
                AddFace(geometry, t, true);
        }
    } catch (...) {
    }
}

// Unlike the other two fillers, this one releases the old arrays before checking its arguments, so
// a null pointer or a count below 1 leaves the record empty. The face-id filter and visibility are
// not consulted here; the list alone decides what is drawn.
void FlatShadingVertexBufferSupport::PrepareCustomTriangleStream(
    const TulGeometryPtr& geometry, const int* triangles, int count, const int* faceOfTriangle,
    const TangentBinormalNormalBasis* bases, int basisCount) {
    DeallocateMemoryBuffers();
    if (geometry == nullptr || bases == nullptr || triangles == nullptr ||
        faceOfTriangle == nullptr || count < 1)
        return;
    if (!AllocateArrays(count, GetMeshVertexAttributePresenceMask(geometry), false)) return;
    try {
        for (int k = 0; k < count; ++k) {
            const int face = faceOfTriangle[k];
            // A skipped entry takes no slot. If entry 1 of three is rejected, entry 0 fills
            // vertices 0 to 2 and entry 2 fills vertices 3 to 5.
            if (face < 0 || face >= basisCount) continue;
            const int* corners = triangles + 3 * static_cast<std::ptrdiff_t>(k);
            // All corners are checked before any is added. AddTriangleVertex skips a single bad
            // vertex, which would break the grouping by threes for every triangle after it.
            if (!VertexInRange(*geometry, corners[0]) || !VertexInRange(*geometry, corners[1]) ||
                !VertexInRange(*geometry, corners[2]))
                continue;
            for (int c = 0; c < 3; ++c)
                AddTriangleVertex(geometry, corners[c], bases[face]);
        }
    } catch (...) {
    }
}

void FlatShadingVertexBufferSupport::PreparePerFaceTBN(const TulGeometryPtr& geometry) {
    DeallocatePerFaceTBN();
    if (geometry == nullptr) return;
    const int count = geometry->GetTriangleCount();
    if (count < 1) return;
    // Array new runs the member initialisers, so each entry starts as the default frame that
    // skipped triangles keep. The nothrow form returns null instead of throwing; AddVertex then
    // falls back to its own default normal.
    fPerFaceTBN.reset(new (std::nothrow)
                          TangentBinormalNormalBasis[static_cast<std::size_t>(count)]);
    if (fPerFaceTBN == nullptr) return;
    fPerFaceTBNCount = count;
    try {
        CalculatePerFaceTBNBasis(fPerFaceTBN.get(), geometry);
    } catch (...) {
        // An exception may leave only some frames computed, so the whole set is dropped rather
        // than being taken for complete by HasPerFaceTBNFor.
        DeallocatePerFaceTBN();
    }
}

bool FlatShadingVertexBufferSupport::HasPerFaceTBNFor(
    const TulIGeometryDataSource& geometry) const {
    // The null test matters for a geometry without triangles: with no frames stored the counts
    // would agree at 0. Beyond that, only the counts are compared.
    return fPerFaceTBN != nullptr && fPerFaceTBNCount == geometry.GetTriangleCount();
}

bool FlatShadingVertexBufferSupport::AddFace(const TulGeometryPtr& geometry, int t, bool faceIds) {
    if (!TriangleCornersValid(*geometry, t)) return false;
    // The id uses the triangle's index in the geometry, not its place in the arrays, so filtered
    // or hidden triangles do not shift it. With a first id of 100, triangle 5 gets 105 even if
    // triangles 0 to 4 were skipped.
    const unsigned id = static_cast<unsigned>(geometry->GetFirstTriangleFaceID() + t);
    for (int corner = 0; corner < 3; ++corner) {
        if (faceIds)
            AddVertexFaceID(geometry, t, corner, id);
        else
            AddVertex(geometry, t, corner);
    }
    return true;
}

void FlatShadingVertexBufferSupport::AddVertex(const TulGeometryPtr& geometry, int t, int corner) {
    const int v = geometry->GetVertexIndex(t, corner);
    if (!VertexInRange(*geometry, v)) return;
    gml::Vector4f position = Read3(geometry->GetVertexPtr(), v, 1.0f);
    // These defaults stand in for whatever the geometry or the frames do not supply. Bone weights
    // and indices remain zero in this path, since Prepare allocates no bone arrays.
    gml::Vector4f normal = gml::Direction(0.0f, 0.0f, 1.0f);
    gml::Vector4f uv(0.0f, 0.0f, 0.0f, 0.0f);
    gml::Vector4f tangent(0.0f, 0.0f, 0.0f, 0.0f);
    gml::Vector4f binormal(0.0f, 0.0f, 0.0f, 0.0f);
    gml::Vector4f colour(0.0f, 0.0f, 0.0f, 0.0f);
    const gml::Vector4f weights(0.0f, 0.0f, 0.0f, 0.0f);
    const unsigned char boneIndices[4] = {0, 0, 0, 0};
    if (const TulSkinTransformer* skin = InstalledSkinTransformer(); skin != nullptr)
        position = skin->TransformPosition(position, v);
    if (const float* uvs = geometry->GetUVPtr(); uvs != nullptr)
        uv = gml::Vector4f(uvs[2 * static_cast<std::ptrdiff_t>(v)],
                           uvs[2 * static_cast<std::ptrdiff_t>(v) + 1], 0.0f, 0.0f);
    // Normal, tangent and binormal come from the face's frame, giving all three corners the same
    // values. The geometry's own streams only decide, through the presence mask, whether these
    // arrays exist.
    if (fPerFaceTBN != nullptr && t >= 0 && t < fPerFaceTBNCount) {
        tangent = fPerFaceTBN[t].tangent;
        binormal = fPerFaceTBN[t].binormal;
        normal = fPerFaceTBN[t].normal;
    }
    if (const float* colours = geometry->GetColorPtr(); colours != nullptr)
        colour = Read3(colours, v, 1.0f);
    AddVertexFromSSEAttributes(position, colour, normal, uv, tangent, binormal, weights,
                               boneIndices);
}

void FlatShadingVertexBufferSupport::AddVertexFaceID(const TulGeometryPtr& geometry, int t,
                                                     int corner, unsigned faceId) {
    const int v = geometry->GetVertexIndex(t, corner);
    if (!VertexInRange(*geometry, v)) return;
    gml::Vector4f position = Read3(geometry->GetVertexPtr(), v, 1.0f);
    gml::Vector4f weights(0.0f, 0.0f, 0.0f, 0.0f);
    unsigned char boneIndices[4] = {0, 0, 0, 0};
    if (const TulSkinTransformer* skin = InstalledSkinTransformer(); skin != nullptr) {
        // There are three cases for the position. An already skinned stream is read directly;
        // without one the transformer is applied here; but if the GPU streams are precomputed, the
        // untransformed position is kept and goes out with the bone data below.
        if (const float* skinned = skin->GetSkinnedVerticesStream(); skinned != nullptr) {
            position = Read3(skinned, v, 1.0f);
        } else if (!skin->GPUStreamsPrecomputed()) {
            position = skin->TransformPosition(position, v);
        }
        const float* streamWeights = skin->GetBoneWeightsStream();
        const uint8_t* streamIndices = skin->GetBoneIndicesStream();
        // Weights and indices are useful only as a pair, so both streams must be present;
        // otherwise both stay zero.
        if (streamWeights != nullptr && streamIndices != nullptr) {
            const float* w = streamWeights + 4 * static_cast<std::ptrdiff_t>(v);
            weights = gml::Vector4f(w[0], w[1], w[2], w[3]);
            for (int i = 0; i < 4; ++i)
                boneIndices[i] = streamIndices[4 * v + i];
        }
    }
    const gml::Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    AddVertexFromSSEAttributes(position, FaceIDColour(faceId), zero, zero, zero, zero, weights,
                               boneIndices);
}

// Takes a vertex index directly because the sorted list carries its own corners. The position goes
// through the installed transformer, but the given basis is stored as passed in.
void FlatShadingVertexBufferSupport::AddTriangleVertex(const TulGeometryPtr& geometry, int vertex,
                                                       const TangentBinormalNormalBasis& basis) {
    if (!VertexInRange(*geometry, vertex)) return;
    gml::Vector4f position = Read3(geometry->GetVertexPtr(), vertex, 1.0f);
    gml::Vector4f uv(0.0f, 0.0f, 0.0f, 0.0f);
    gml::Vector4f colour(0.0f, 0.0f, 0.0f, 0.0f);
    const gml::Vector4f weights(0.0f, 0.0f, 0.0f, 0.0f);
    const unsigned char boneIndices[4] = {0, 0, 0, 0};
    if (const TulSkinTransformer* skin = InstalledSkinTransformer(); skin != nullptr)
        position = skin->TransformPosition(position, vertex);
    if (const float* uvs = geometry->GetUVPtr(); uvs != nullptr)
        uv = gml::Vector4f(uvs[2 * static_cast<std::ptrdiff_t>(vertex)],
                           uvs[2 * static_cast<std::ptrdiff_t>(vertex) + 1], 0.0f, 0.0f);
    if (const float* colours = geometry->GetColorPtr(); colours != nullptr)
        colour = Read3(colours, vertex, 1.0f);
    AddVertexFromSSEAttributes(position, colour, basis.normal, uv, basis.tangent, basis.binormal,
                               weights, boneIndices);
}

void FlatShadingVertexBufferSupport::AddVertexFromSSEAttributes(
    const gml::Vector4f& position, const gml::Vector4f& colour, const gml::Vector4f& normal,
    const gml::Vector4f& uv, const gml::Vector4f& tangent, const gml::Vector4f& binormal,
    const gml::Vector4f& weights, const unsigned char* boneIndices) {
    // A full or unallocated set ignores the vertex silently. This bound keeps every write below
    // within the arrays.
    if (fVertexCount >= fCapacity || fPositions == nullptr) return;
    const int i = fVertexCount;
    Write3(fPositions, i, position);
    if (fColors != nullptr) Write3(fColors, i, colour);
    if (fNormals != nullptr) Write3(fNormals, i, normal);
    if (fTangents != nullptr) Write3(fTangents, i, tangent);
    if (fBinormals != nullptr) Write3(fBinormals, i, binormal);
    if (fTexCoords != nullptr) {
        fTexCoords[2 * i] = uv.x();
        fTexCoords[2 * i + 1] = uv.y();
    }
    if (fBoneWeights != nullptr)
        for (int k = 0; k < 4; ++k)
            fBoneWeights[4 * i + k] = weights[static_cast<std::size_t>(k)];
    if (fBoneIndices != nullptr && boneIndices != nullptr)
        for (int k = 0; k < 4; ++k)
            fBoneIndices[4 * i + k] = boneIndices[k];
    // Advanced last, after all arrays have been written at the same index, so the count covers
    // only complete vertices.
    ++fVertexCount;
}

// Leaves the per-face frames alone, which lets Prepare compute them first and then clear the old
// arrays.
void FlatShadingVertexBufferSupport::DeallocateMemoryBuffers() {
    Release(fPositions);
    Release(fColors);
    Release(fTexCoords);
    Release(fNormals);
    Release(fTangents);
    Release(fBinormals);
    Release(fBoneIndices);
    Release(fBoneWeights);
    fVertexCount = 0;
    fCapacity = 0;
}

void FlatShadingVertexBufferSupport::DeallocatePerFaceTBN() {
    fPerFaceTBN.reset();
    fPerFaceTBNCount = 0;
}
