// The bulk side of the skin transformer: deformed CPU streams built on worker threads, and
// the per-vertex and per-bone data of GPU skinning.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "base/math/KivBoneTransforms.h"
#include "base/source/KivAlloc.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInternals.h"

KivBoneMatricesGPUStream gCurrentGPUMatrixBoneStream;

namespace {

constexpr int kGrainSize = 1;
constexpr std::size_t kGPUArrayFloats = 4 * kTulGPUBonePaletteSize;
// For a rotation, 1 + trace equals 4w². Near a half turn it falls towards zero, and dividing by
// its root would magnify rounding errors, so at or below this value the conversion starts from the
// largest diagonal element instead.
constexpr double kQuaternionTraceThreshold = 1e-5;

// (x, y, z, w) of vertex i of a three-float stream; zeros for a stream the geometry lacks.
gml::Vector4f Read3(const float* stream, int i, float w) {
    if (stream == nullptr) return gml::Vector4f(0.0f, 0.0f, 0.0f, w);
    const float* v = stream + 3 * static_cast<std::ptrdiff_t>(i);
    return gml::Vector4f(v[0], v[1], v[2], w);
}

void Write3(float* stream, int i, const gml::Vector4f& v) {
    float* out = stream + 3 * static_cast<std::ptrdiff_t>(i);
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}

// Puts the filter flags back to "both" when a loop ends, also by an exception.
template <class Skin>
class FilterScope {
  public:
    FilterScope(Skin& skin, int mask) : mSkin(skin) { mSkin.SetTransformationFilterFlags(mask); }
    ~FilterScope() { mSkin.ResetTransformationFilterFlags(); }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

  private:
    Skin& mSkin;
};

}  // namespace

// Expects an orthonormal upper 3×3 part for column vectors and returns (x, y, z, w) at unit
// length. An all-zero matrix gives the identity: 1 + trace is 1, w becomes 0.5, and normalisation
// makes it (0, 0, 0, 1).
gml::Vector4f KivRotationMatrixToUnitQuaternion(const gml::Matrix4f& m) {
    const double trace = 1.0 + static_cast<double>(m(0, 0)) + m(1, 1) + m(2, 2);
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
    bool largestDiagonal = false;
    if (trace > kQuaternionTraceThreshold) {
        // A quarter turn about z has m(1, 0) = 1, m(0, 1) = −1 and 1 + trace = 2, so s ≈ 1.414 and
        // both w and z come out as about 0.707.
        const double s = std::sqrt(trace);
        w = s / 2.0;
        x = (m(2, 1) - m(1, 2)) / (2.0 * s);
        y = (m(0, 2) - m(2, 0)) / (2.0 * s);
        z = (m(1, 0) - m(0, 1)) / (2.0 * s);
    } else {
        largestDiagonal = true;
        // Starting from the largest diagonal element keeps s well away from zero. A half turn
        // about x, with diagonal (1, −1, −1), gives s = 4 and x = 1 with y, z and w zero; the sign
        // rule below then turns x into −1.
        if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
            const double s = 2.0 * std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2));
            x = s / 4.0;
            y = (m(0, 1) + m(1, 0)) / s;
            z = (m(0, 2) + m(2, 0)) / s;
            w = (m(2, 1) - m(1, 2)) / s;
        } else if (m(1, 1) > m(2, 2)) {
            const double s = 2.0 * std::sqrt(1.0 + m(1, 1) - m(0, 0) - m(2, 2));
            x = (m(0, 1) + m(1, 0)) / s;
            y = s / 4.0;
            z = (m(1, 2) + m(2, 1)) / s;
            w = (m(0, 2) - m(2, 0)) / s;
        } else {
            const double s = 2.0 * std::sqrt(1.0 + m(2, 2) - m(0, 0) - m(1, 1));
            x = (m(0, 2) + m(2, 0)) / s;
            y = (m(1, 2) + m(2, 1)) / s;
            z = s / 4.0;
            w = (m(1, 0) - m(0, 1)) / s;
        }
    }
    // q and −q are one rotation: keep w ≥ 0, and for a half turn (w = 0) the sign that the
    // shader expects.
    if (w < 0.0 || (largestDiagonal && w == 0.0)) {
        x = -x;
        y = -y;
        z = -z;
        w = -w;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0.0) {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    }
    return gml::Vector4f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                         static_cast<float>(w));
}

namespace {

// The rotation of a bone's normal matrix with its scale divided out of each column: the
// conversion above holds for orthonormal matrices only, and a scaled bone's normal matrix
// (the inverse transpose) is scaled by the reciprocal.
gml::Vector4f RotationQuaternionOf(const gml::Matrix4f& normalMatrix) {
    // Without the division, a bone turned 90° about z and scaled by 2 would come in with a normal
    // matrix of half the size: 1 + trace would be 1.5 rather than 2, and the quaternion would
    // describe a turn of about 67°.
    gml::Matrix4f rotation = normalMatrix;
    for (int c = 0; c < 3; ++c) {
        gml::Vector4f& column = rotation.col[c];
        column.w() = 0.0f;
        const float length = std::sqrt(gml::Dot3(column, column));
        if (length > 0.0f && std::isfinite(length)) column = column / length;
    }
    return KivRotationMatrixToUnitQuaternion(rotation);
}

}  // namespace

template <class T>
TulSkinTransformer::EngineBlock<T> TulSkinTransformer::AllocateEngineBlock(int64_t count,
                                                                           const char* file,
                                                                           int line) {
    // The count is in elements, not bytes. An empty mesh still asks for one element, so the
    // allocator is not handed a zero size.
    const auto bytes = static_cast<uint64_t>(std::max<int64_t>(count, 1)) * sizeof(T);
    return EngineBlock<T>(static_cast<T*>(KivMemoryAllocLog(bytes, file, line, true)));
}

// The vertex count goes to zero together with the streams, because SkinExistingGeometryStreams
// uses it as a bound of its in-place loop.
void TulSkinTransformer::ReleaseGeometryStreams() {
    mSkinnedVertices.reset();
    mSkinnedNormals.reset();
    mSkinnedTangents.reset();
    mSkinnedBinormals.reset();
    mStreamVertexCount = 0;
}

void TulSkinTransformer::ReleaseGPUSkinningStreams() {
    mBoneIndices.reset();
    mBoneWeights.reset();
}

void TulSkinTransformer::ReleaseGPUUniformArrays() {
    mGPUBoneRows1.reset();
    mGPUBoneRows2.reset();
    mGPUBoneRows3.reset();
    mGPUBoneQuaternions.reset();
}

// Deforms the geometry's arrays into the transformer's CPU streams. The builder holds the
// mesh for the whole loop, so the bodies lock nothing.
struct TulSkinTransformer::ParallelSkinner {
    // TBB copies the body for its tasks, so it holds plain pointers. Some point at locals of
    // PrecomputeGeometryStreams, which stay alive because parallel_for returns only when its tasks
    // are done.
    const TulSkinTransformer* skin;
    const LockedMesh* mesh;
    const ActiveMorphTargets* morphs;
    const float* vertices;
    const float* normals;
    const float* tangents;
    const float* binormals;

    void operator()(const tbb::blocked_range<int>& range) const {
        // Blend shapes have no tangent displacements: alone they keep the frames.
        const bool keepFrames = skin->mApplyMorphTargets && !skin->mApplyBones;
        // Index i writes just its own three floats in each stream, so the ranges can run on
        // different threads in whatever order without locking.
        for (int i = range.begin(); i != range.end(); ++i) {
            Write3(skin->mSkinnedVertices.get(), i,
                   skin->PositionOf(*mesh, *morphs, Read3(vertices, i, 1.0f), i));
            Write3(skin->mSkinnedNormals.get(), i,
                   skin->DirectionOf(*mesh, *morphs, Read3(normals, i, 0.0f), i));
            // Even when the frames are kept they are copied, so the tangent and binormal blocks do
            // not stay uninitialised; a geometry without them gives zeros as input.
            const gml::Vector4f tangent = Read3(tangents, i, 0.0f);
            const gml::Vector4f binormal = Read3(binormals, i, 0.0f);
            Write3(skin->mSkinnedTangents.get(), i,
                   keepFrames ? tangent : skin->DirectionOf(*mesh, *morphs, tangent, i));
            Write3(skin->mSkinnedBinormals.get(), i,
                   keepFrames ? binormal : skin->DirectionOf(*mesh, *morphs, binormal, i));
        }
    }
};

// Deforms the CPU streams in place.
struct TulSkinTransformer::ParallelReSkinner {
    const TulSkinTransformer* skin;
    const LockedMesh* mesh;
    const ActiveMorphTargets* morphs;

    void operator()(const tbb::blocked_range<int>& range) const {
        const bool keepFrames = skin->mApplyMorphTargets && !skin->mApplyBones;
        float* vertices = skin->mSkinnedVertices.get();
        float* normals = skin->mSkinnedNormals.get();
        float* tangents = skin->mSkinnedTangents.get();
        float* binormals = skin->mSkinnedBinormals.get();
        for (int i = range.begin(); i != range.end(); ++i) {
            // Input and output are the same slot, so each run deforms the result of the run
            // before: a pass for blend shapes followed by one for bones combines the two, while
            // repeating a pass applies it twice.
            Write3(vertices, i, skin->PositionOf(*mesh, *morphs, Read3(vertices, i, 1.0f), i));
            Write3(normals, i, skin->DirectionOf(*mesh, *morphs, Read3(normals, i, 0.0f), i));
            if (keepFrames) continue;
            Write3(tangents, i, skin->DirectionOf(*mesh, *morphs, Read3(tangents, i, 0.0f), i));
            Write3(binormals, i, skin->DirectionOf(*mesh, *morphs, Read3(binormals, i, 0.0f), i));
        }
    }
};

struct TulSkinTransformer::ParallelFaceNormalCompute {
    const TulSkinTransformer* skin;
    const TulIGeometryDataSource* geometry;

    void operator()(const tbb::blocked_range<int>& range) const {
        for (int t = range.begin(); t != range.end(); ++t)
            Write3(skin->mSkinnedFaceNormals.get(), t, geometry->GetTriangleNormal(t, skin));
    }
};

struct TulSkinTransformer::ParallelBoneIndicesWeightCompute {
    const TulSkinTransformer* skin;

    void operator()(const tbb::blocked_range<int>& range) const {
        for (int i = range.begin(); i != range.end(); ++i) {
            gml::Vector4f weights;
            int indices[kKivMaxBoneInfluences];
            KivGetBoneWeightsIndices(weights, indices, skin->InfluencesOf(i));
            for (int k = 0; k < kKivMaxBoneInfluences; ++k) {
                // An index past the shader's palette would read beyond its uniforms: such an
                // influence is dropped.
                const bool inPalette = indices[k] >= 0 && indices[k] < kTulGPUBonePaletteSize;
                // Four slots belong to a vertex, so vertex 2 uses 8 to 11. kKivMaxBoneInfluences
                // must therefore not exceed 4, or a vertex would write into its neighbour's slots.
                const std::size_t slot = 4 * static_cast<std::size_t>(i) + k;
                skin->mBoneWeights[slot] = inPalette ? weights[k] : 0.0f;
                skin->mBoneIndices[slot] = static_cast<uint8_t>(inPalette ? indices[k] & 0xff : 0);
            }
        }
    }
};

// Builds the four streams from the geometry's own arrays, for the transformations that mask
// selects. The old streams go first, so a false result means no streams and a count of zero, not
// stale data. A mesh without vertices still succeeds.
bool TulSkinTransformer::PrecomputeGeometryStreams(int mask) {
    ReleaseGeometryStreams();
    try {
        LockedMesh locked;
        if (!LockMesh(locked) || locked.geometry == nullptr) return false;
        const TulIGeometryDataSource& geometry = *locked.geometry;
        const int n = std::max(geometry.GetVertexCount(), 0);
        mSkinnedVertices = AllocateEngineBlock<float>(3 * int64_t{n}, __FILE__, __LINE__);
        mSkinnedNormals = AllocateEngineBlock<float>(3 * int64_t{n}, __FILE__, __LINE__);
        mSkinnedTangents = AllocateEngineBlock<float>(3 * int64_t{n}, __FILE__, __LINE__);
        mSkinnedBinormals = AllocateEngineBlock<float>(3 * int64_t{n}, __FILE__, __LINE__);
        mStreamVertexCount = n;

        // Declared ahead of the loop, since the bodies read mApplyMorphTargets and mApplyBones. It
        // is destroyed after parallel_for has returned or thrown, and before the handler below
        // runs.
        const FilterScope filter(*this, mask);
        const ActiveMorphTargets morphs(*this, locked);
        const ParallelSkinner body{this,
                                   &locked,
                                   &morphs,
                                   geometry.GetVertexPtr(),
                                   geometry.GetNormalPtr(),
                                   geometry.GetTangentPtr(),
                                   geometry.GetBinormalPtr()};
        // The partitioner outlives the call because TBB uses it to replay the earlier assignment
        // of ranges to threads, which helps while the same data are still in their caches. An
        // exception in a body is rethrown here, on the calling thread.
        tbb::parallel_for(tbb::blocked_range<int>(0, n, kGrainSize), body, mPartitioners->skinner);
        return true;
    } catch (...) {
        ReleaseGeometryStreams();
        return false;
    }
}

// Needs the streams of an earlier successful PrecomputeGeometryStreams; it returns false and
// leaves them untouched when one is absent or the mesh cannot be locked.
bool TulSkinTransformer::SkinExistingGeometryStreams(int mask) {
    if (mSkinnedVertices == nullptr || mSkinnedNormals == nullptr || mSkinnedTangents == nullptr ||
        mSkinnedBinormals == nullptr) {
        return false;
    }
    LockedMesh locked;
    if (!LockMesh(locked) || locked.geometry == nullptr) return false;
    // The streams were built for the vertex count of their time; never run past them.
    const int n = std::min(locked.geometry->GetVertexCount(), mStreamVertexCount);
    const FilterScope filter(*this, mask);
    const ActiveMorphTargets morphs(*this, locked);
    const ParallelReSkinner body{this, &locked, &morphs};
    // With 100 vertices at build time and 120 now, just the first 100 are deformed.
    tbb::parallel_for(tbb::blocked_range<int>(0, std::max(n, 0), kGrainSize), body,
                      mPartitioners->reSkinner);
    return true;
}

bool TulSkinTransformer::PrecomputeFaceNormals() {
    mSkinnedFaceNormals.reset();
    mFaceNormalCount = 0;
    try {
        LockedMesh locked;
        if (!LockMesh(locked) || locked.geometry == nullptr) return false;
        const int count = std::max(locked.geometry->GetTriangleCount(), 0);
        mSkinnedFaceNormals = AllocateEngineBlock<float>(3 * int64_t{count}, __FILE__, __LINE__);
        const ParallelFaceNormalCompute body{this, locked.geometry};
        tbb::parallel_for(tbb::blocked_range<int>(0, count, kGrainSize), body,
                          mPartitioners->faceNormals);
        // Set only after the loop: until then GetSkinnedFaceNormal sees a count of zero and
        // computes the normal instead of reading an unfilled block.
        mFaceNormalCount = count;
        return true;
    } catch (...) {
        mSkinnedFaceNormals.reset();
        mFaceNormalCount = 0;
        return false;
    }
}

bool TulSkinTransformer::PrecomputeGPUSkinningStreams() {
    ReleaseGPUSkinningStreams();
    try {
        LockedMesh locked;
        if (!LockMesh(locked) || locked.geometry == nullptr) return false;
        const int n = std::max(locked.geometry->GetVertexCount(), 0);
        mBoneIndices = AllocateEngineBlock<uint8_t>(4 * int64_t{n}, __FILE__, __LINE__);
        mBoneWeights = AllocateEngineBlock<float>(4 * int64_t{n}, __FILE__, __LINE__);
        const ParallelBoneIndicesWeightCompute body{this};
        tbb::parallel_for(tbb::blocked_range<int>(0, n, kGrainSize), body,
                          mPartitioners->boneWeights);
        return true;
    } catch (...) {
        ReleaseGPUSkinningStreams();
        return false;
    }
}

// Turns the bone matrices into the four arrays meant for shader uniforms. The arrays are allocated
// once and reused. Zeroing them first leaves the palette entries beyond the bone count at zero, or
// the whole arrays when the mesh's bones or the matrices are missing.
void TulSkinTransformer::UpdateGPUUniformDataStreamsFromBoneMatrices() {
    for (auto* array : {&mGPUBoneRows1, &mGPUBoneRows2, &mGPUBoneRows3, &mGPUBoneQuaternions}) {
        if (*array == nullptr) array->reset(new (std::nothrow) float[kGPUArrayFloats]);
        if (*array == nullptr) {
            // All four or none: a partly allocated set would give the caller of
            // GetBonesUniformGPUDataStream null arrays among filled ones.
            ReleaseGPUUniformArrays();
            return;
        }
        std::fill_n(array->get(), kGPUArrayFloats, 0.0f);
    }
    LockedMesh locked;
    if (!LockMesh(locked) || locked.bones == nullptr || mBoneMatrices == nullptr) return;
    const int count = std::min({locked.bones->GetBoneCount(), mBoneCount, kTulGPUBonePaletteSize});
    for (int b = 0; b < count; ++b) {
        const gml::Matrix4f& m = mBoneMatrices[static_cast<std::size_t>(b)];
        const gml::Vector4f q =
            RotationQuaternionOf(mBoneNormalMatrices[static_cast<std::size_t>(b)]);
        // The first three rows are stored, each with its translation component last; the fourth
        // row of an affine matrix is constant and left out. For bone 2 translated by (5, 6, 7),
        // float 11 of the three row arrays holds 5, 6 and 7.
        for (int c = 0; c < 4; ++c) {
            const std::size_t slot = 4 * static_cast<std::size_t>(b) + c;
            mGPUBoneRows1[slot] = m(0, c);
            mGPUBoneRows2[slot] = m(1, c);
            mGPUBoneRows3[slot] = m(2, c);
            mGPUBoneQuaternions[slot] = q[static_cast<std::size_t>(c)];
        }
    }
}

// Hands out bare pointers to arrays that this transformer goes on owning, so they hold only until
// it releases or replaces them. boneCount can be 0 beside non-null arrays, and the row and
// quaternion arrays are null until UpdateGPUUniformDataStreamsFromBoneMatrices has allocated them.
void TulSkinTransformer::GetBonesUniformGPUDataStream(KivBoneMatricesGPUStream& out) const {
    out.boneCount = 0;
    out.boneMatrices = out.boneNormalMatrices = nullptr;
    out.firstRows = out.secondRows = out.thirdRows = out.quaternions = nullptr;
    LockedMesh locked;
    if (LockMesh(locked) && locked.bones != nullptr) {
        // Never more than the arrays hold.
        out.boneCount =
            std::min({locked.bones->GetBoneCount(), mBoneCount, kTulGPUBonePaletteSize});
    }
    out.boneMatrices = mBoneMatrices.get();
    out.boneNormalMatrices = mBoneNormalMatrices.get();
    out.firstRows = mGPUBoneRows1.get();
    out.secondRows = mGPUBoneRows2.get();
    out.thirdRows = mGPUBoneRows3.get();
    out.quaternions = mGPUBoneQuaternions.get();
}

gml::Vector4f TulSkinTransformer::GetSkinnedFaceNormal(int triangle) const {
    const gml::Vector4f kUp = gml::Direction(0.0f, 0.0f, 1.0f);
    LockedMesh locked;
    if (!LockMesh(locked) || locked.geometry == nullptr) return kUp;
    if (triangle < 0 || triangle >= locked.geometry->GetTriangleCount()) return kUp;
    // The range test above uses the mesh's present triangle count, this one the stored count: with
    // 10 stored normals and 12 triangles now, triangle 11 is computed on demand.
    if (mSkinnedFaceNormals != nullptr && triangle < mFaceNormalCount) {
        return Read3(mSkinnedFaceNormals.get(), triangle, 0.0f);
    }
    return locked.geometry->GetTriangleNormal(triangle, this);
}

bool TulSkinTransformer::GeometryStreamsPrecomputed() const {
    // Either flag is enough, because blend-shaped and bone-skinned results share the same four
    // streams.
    return (mStreamFlags & (kBlendShapedStreams | kBoneSkinnedStreams)) != 0;
}

bool TulSkinTransformer::GPUStreamsPrecomputed() const {
    return (mStreamFlags & kGPUSkinningStreams) != 0;
}

// The flags decide first: a block built while neither geometry flag is set is not offered. The
// pointer is borrowed, with three floats a vertex, and the next PrecomputeGeometryStreams
// invalidates it.
const float* TulSkinTransformer::GetSkinnedVerticesStream() const {
    return GeometryStreamsPrecomputed() ? mSkinnedVertices.get() : nullptr;
}

const float* TulSkinTransformer::GetSkinnedNormalsStream() const {
    return GeometryStreamsPrecomputed() ? mSkinnedNormals.get() : nullptr;
}

const float* TulSkinTransformer::GetSkinnedTangentsStream() const {
    return GeometryStreamsPrecomputed() ? mSkinnedTangents.get() : nullptr;
}

const float* TulSkinTransformer::GetSkinnedBinormalsStream() const {
    return GeometryStreamsPrecomputed() ? mSkinnedBinormals.get() : nullptr;
}

const uint8_t* TulSkinTransformer::GetBoneIndicesStream() const {
    return GPUStreamsPrecomputed() ? mBoneIndices.get() : nullptr;
}

const float* TulSkinTransformer::GetBoneWeightsStream() const {
    return GPUStreamsPrecomputed() ? mBoneWeights.get() : nullptr;
}
