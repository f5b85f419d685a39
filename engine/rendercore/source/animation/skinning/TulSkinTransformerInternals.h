#pragma once
// The skin transformer's working records, shared by its per-vertex queries and its stream
// loops (not part of its interface). A query locks the mesh once and resolves the
// contributing morph targets once; a stream loop does both once for the whole loop, so
// that its bodies take no lock and touch no reference count.

#include <tbb/partitioner.h>

#include <array>
#include <boost/shared_ptr.hpp>

#include "base/math/GmlVector.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"

// Loops of one transformer never overlap: its builders run on the rendering thread.
struct TulSkinTransformer::LoopPartitioners {
    tbb::affinity_partitioner skinner;
    tbb::affinity_partitioner reSkinner;
    tbb::affinity_partitioner faceNormals;
    tbb::affinity_partitioner boneWeights;
};

struct TulSkinTransformer::LockedMesh {
    boost::shared_ptr<const TulITransformedMeshDataSource> mesh;
    const TulIGeometryDataSource* geometry = nullptr;
    const TulIBoneDataSource* bones = nullptr;
    const TulIMorphTargetsDataSource* morphs = nullptr;
    int morphTargetCount = 0;
};

// The morph targets that move vertices: weight at least kMinimumWeight and the target's
// name equal to its weight record's (first 255 characters). Targets past the 50 weight
// records have no weight. No allocation.
class TulSkinTransformer::ActiveMorphTargets {
  public:
    static constexpr float kMinimumWeight = 1e-13f;
    static constexpr std::size_t kNameCharactersCompared = 255;

    ActiveMorphTargets() = default;
    ActiveMorphTargets(const TulSkinTransformer& skin, const LockedMesh& mesh);

    // Σ weight·delta over the targets that displace vertex i (i ≥ 0), w = 0.
    gml::Vector4f PositionOffset(int i) const;
    gml::Vector4f NormalOffset(int i) const;

  private:
    struct Target {
        const KivMeshMorphTargetDisplacementCache* cache = nullptr;
        const KivMorph* morph = nullptr;
        float weight = 0.0f;
    };
    std::array<Target, kMorphWeightCount> mTargets{};
    int mCount = 0;
};
