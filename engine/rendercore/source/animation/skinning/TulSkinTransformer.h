#pragma once
// Deforms one mesh placement for drawing, picking and ray tracing: first its blend shapes
// (each morph target adds its weighted displacement to position and, separately, to
// normal), then its bones (linear blend skinning, at most four influences per vertex).
//
// It answers per-vertex queries and, on request, precomputes whole deformed streams on
// worker threads (CPU skinning) and the per-vertex and per-bone data of GPU skinning.
// Weights, blend-shape tables, streams and hashes are snapshots taken at construction;
// only UpdateBoneMatrices refreshes the bone pose later. WhatChanged tells the owner which
// inputs changed since, so that it refreshes the pose or builds a new transformer.
//
// The transformer holds its mesh weakly and never keeps it alive. A mesh with no usable
// bones gives an inactive transformer (TransformerActive() false), which owners discard:
// a mesh with morph targets and no bones is drawn without blend shapes.
//
// Threads: the const queries may run concurrently (the stream loops do); everything else
// (filters, UpdateBoneMatrices, destruction) happens on the rendering thread while no loop
// runs. Construction throws the int kErrorBadMesh (mesh absent, expired or without
// geometry; a singular bone matrix) or kErrorNoMemory (bone matrices).

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/animation/skinning/KivMeshDisplacementCache.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"
#include "scene/source/KivMorphInfo.h"

// The unit quaternion (x, y, z, w) of the upper-left 3×3 rotation of m, w ≥ 0.
gml::Vector4f KivRotationMatrixToUnitQuaternion(const gml::Matrix4f& m);

class TulSkinTransformer {
  public:
    // Stream flags: what the constructor precomputes.
    static constexpr int kBlendShapedStreams = 1;
    static constexpr int kBoneSkinnedStreams = 2;
    static constexpr int kGPUSkinningStreams = 4;
    // Transformation filter masks of SetTransformationFilterFlags.
    static constexpr int kFilterMorphTargets = 1;
    static constexpr int kFilterBones = 2;
    static constexpr int kFilterUnchanged = -1;
    // WhatChanged bits.
    static constexpr int kChangeNoBoneMatrices = 1;  // always reported as 11
    static constexpr int kChangeBonesOrGeometry = 2;
    static constexpr int kChangeMorphTargets = 4;
    static constexpr int kChangeStreamFlags = 8;
    // Thrown ints.
    static constexpr int kErrorBadMesh = -1;
    static constexpr int kErrorNoMemory = -2;
    static constexpr int kMaxBones = 65534;  // more leaves the transformer inactive
    static constexpr int kMorphWeightCount = kKivMaxNodeMorphs;

    TulSkinTransformer(const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh,
                       int streamFlags);
    virtual ~TulSkinTransformer();
    TulSkinTransformer(const TulSkinTransformer&) = delete;
    TulSkinTransformer& operator=(const TulSkinTransformer&) = delete;

    bool TransformerActive() const { return mBoneMatrices != nullptr; }
    int BoneCount() const { return mBoneCount; }

    // The deformed position (w = 1) of a vertex from its rest position. (0, 0, 0, 1) when
    // the mesh has expired.
    gml::Vector4f TransformPosition(const gml::Vector4f& position, int vertexIndex) const;
    // The deformed direction (normal, tangent, binormal), not normalised; w is 0 when a
    // step applied, else that of direction.
    gml::Vector4f TransformVector(const gml::Vector4f& direction, int vertexIndex) const;
    // The blend-shape step alone; w = 1 for positions, 0 for normals.
    gml::Vector4f GetBlendShapedTransformedVertex(const gml::Vector4f& position,
                                                  int vertexIndex) const;
    gml::Vector4f GetBlendShapedTransformedNormal(const gml::Vector4f& normal,
                                                  int vertexIndex) const;

    // Unless mask is kFilterUnchanged: blend shapes by bit 0, bones by bit 1.
    void SetTransformationFilterFlags(int mask);
    void ResetTransformationFilterFlags();
    // While set, TransformPosition skips blend shapes (the transparency projection).
    void SetSuppressPositionMorphing(bool suppress) { mSuppressPositionMorphing = suppress; }

    // Which inputs differ between this transformer and mesh with the requested stream
    // flags (kChange... bits); 0 when this transformer's mesh has expired or mesh has no
    // geometry.
    int WhatChanged(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
                    int streamFlags) const;
    // Re-reads the bone pose: matrices, normal matrices and the GPU bone uniforms. Throws
    // kErrorBadMesh for a singular matrix.
    void UpdateBoneMatrices();

    // Construction steps.
    void CreateTulMeshSkinTransformer(
        const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh);
    void PrecomputeWeightsPerVertex();
    void PrecomputeMeshDisplacementCacheThrow();

    // Bulk streams. The builders return false, with their streams released, on failure.
    // mask is the transformation filter of the loop: 1 blend shapes, 2 bones, 3 both.
    bool PrecomputeGeometryStreams(int mask);
    bool SkinExistingGeometryStreams(int mask);
    bool PrecomputeFaceNormals();
    bool PrecomputeGPUSkinningStreams();
    void UpdateGPUUniformDataStreamsFromBoneMatrices();
    void GetBonesUniformGPUDataStream(KivBoneMatricesGPUStream& out) const;
    // The deformed normal of triangle t (precomputed when available); (0, 0, 1, 0) for t
    // outside the triangles.
    gml::Vector4f GetSkinnedFaceNormal(int triangle) const;

    bool GeometryStreamsPrecomputed() const;
    bool GPUStreamsPrecomputed() const;
    // Three floats per vertex, or null unless CPU streams were built.
    const float* GetSkinnedVerticesStream() const;
    const float* GetSkinnedNormalsStream() const;
    const float* GetSkinnedTangentsStream() const;
    const float* GetSkinnedBinormalsStream() const;
    // Four per vertex, or null unless GPU streams were built.
    const uint8_t* GetBoneIndicesStream() const;
    const float* GetBoneWeightsStream() const;

    int StreamFlags() const { return mStreamFlags; }
    const std::string& GeometryHash() const { return mGeometryHash; }
    const std::string& BonesHash() const { return mBonesHash; }
    const std::string& MorphTargetsHash() const { return mMorphTargetsHash; }

  private:
    // The mesh's sources, locked once for a run of queries, and the morph targets that
    // contribute, resolved once for that run.
    struct LockedMesh;
    class ActiveMorphTargets;
    // One worker-affinity record per stream loop kind, so that a loop run again hands each
    // worker the vertices it had before.
    struct LoopPartitioners;

    struct EngineBlockDeleter {
        void operator()(void* block) const;
    };
    template <class T>
    using EngineBlock = std::unique_ptr<T[], EngineBlockDeleter>;

    template <class T>
    static EngineBlock<T> AllocateEngineBlock(int64_t count, const char* file, int line);

    bool LockMesh(LockedMesh& out) const;
    gml::Vector4f PositionOf(const LockedMesh& mesh, const ActiveMorphTargets& morphs,
                             const gml::Vector4f& position, int vertexIndex) const;
    gml::Vector4f DirectionOf(const LockedMesh& mesh, const ActiveMorphTargets& morphs,
                              const gml::Vector4f& direction, int vertexIndex) const;
    bool BlendsPositions(const LockedMesh& mesh) const;
    bool BlendsNormals(const LockedMesh& mesh) const;
    bool SkinsWithBones(const LockedMesh& mesh) const;
    const std::vector<KivVertexWeight>& InfluencesOf(int vertexIndex) const;
    void ReadBoneMatrices(const TulIBoneDataSource& bones, int count);
    void ReleaseGeometryStreams();
    void ReleaseGPUSkinningStreams();
    void ReleaseGPUUniformArrays();

    struct ParallelSkinner;
    struct ParallelReSkinner;
    struct ParallelFaceNormalCompute;
    struct ParallelBoneIndicesWeightCompute;

    int mStreamFlags = 0;
    boost::weak_ptr<const TulITransformedMeshDataSource> mMeshDataSource;
    std::string mGeometryHash;
    std::string mBonesHash;
    std::string mMorphTargetsHash;
    KivMorphWeight mMorphWeights[kMorphWeightCount] = {};

    EngineBlock<float> mSkinnedVertices;
    EngineBlock<float> mSkinnedNormals;
    EngineBlock<float> mSkinnedTangents;
    EngineBlock<float> mSkinnedBinormals;
    EngineBlock<float> mSkinnedFaceNormals;
    EngineBlock<uint8_t> mBoneIndices;
    EngineBlock<float> mBoneWeights;
    int mStreamVertexCount = 0;  // length of the four CPU streams, in vertices
    int mFaceNormalCount = 0;    // length of mSkinnedFaceNormals, in triangles

    std::vector<std::vector<KivVertexWeight>> mWeightsPerVertex;
    std::unique_ptr<gml::Matrix4f[]> mBoneMatrices;        // 16-byte aligned
    std::unique_ptr<gml::Matrix4f[]> mBoneNormalMatrices;  // transpose of the inverse
    int mBoneCount = 0;                                    // length of both

    std::unique_ptr<float[]> mGPUBoneRows1;  // kTulGPUBonePaletteSize × 4 floats each
    std::unique_ptr<float[]> mGPUBoneRows2;
    std::unique_ptr<float[]> mGPUBoneRows3;
    std::unique_ptr<float[]> mGPUBoneQuaternions;

    bool mApplyMorphTargets = true;
    bool mApplyBones = true;
    bool mSuppressPositionMorphing = false;
    std::unique_ptr<KivMeshDisplacementCache> mDisplacementCache;
    std::unique_ptr<LoopPartitioners> mPartitioners;
};
