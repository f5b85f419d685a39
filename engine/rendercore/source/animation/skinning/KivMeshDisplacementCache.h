#pragma once
// Per-vertex lookup tables of a mesh's morph targets. A morph target lists its position and
// normal displacements sparsely (vertex index, delta); the cache turns "which record moves
// vertex v" into one array access per target: entry v holds the record's index, or
// kNoDisplacement. Built once per skin transformer, read concurrently afterwards.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"
#include "engine/rendercore/source/datasources/TulIMorphTargetsDataSource.h"
#include "scene/source/KivMorph.h"

class KivMeshMorphTargetDisplacementCache {
  public:
    static constexpr int32_t kNoDisplacement = -1;

    // Both tables get one entry per vertex of the geometry (none for a geometry without
    // vertices). A later record for the same vertex replaces an earlier one; records
    // outside the vertex range are ignored.
    KivMeshMorphTargetDisplacementCache(
        const boost::shared_ptr<const TulIGeometryDataSource>& geometry, const KivMorph& target);
    virtual ~KivMeshMorphTargetDisplacementCache() = default;

    const int32_t* PositionIndices() const { return mPositionIndices.data(); }
    const int32_t* NormalIndices() const { return mNormalIndices.data(); }
    int32_t PositionIndexCount() const { return static_cast<int32_t>(mPositionIndices.size()); }
    int32_t NormalIndexCount() const { return static_cast<int32_t>(mNormalIndices.size()); }

  private:
    std::vector<int32_t> mPositionIndices;
    std::vector<int32_t> mNormalIndices;
};

class KivMeshDisplacementCache {
  public:
    // One target cache per morph target, in target order. Throws the int -1 when either
    // source is null. A target the source does not deliver gets an empty cache.
    KivMeshDisplacementCache(
        const boost::shared_ptr<const TulIGeometryDataSource>& geometry,
        const boost::shared_ptr<const TulIMorphTargetsDataSource>& morphTargets);
    virtual ~KivMeshDisplacementCache() = default;

    int TargetCount() const { return static_cast<int>(mTargets.size()); }
    const KivMeshMorphTargetDisplacementCache& Target(int t) const { return *mTargets[t]; }

  private:
    std::vector<std::unique_ptr<KivMeshMorphTargetDisplacementCache>> mTargets;
};
