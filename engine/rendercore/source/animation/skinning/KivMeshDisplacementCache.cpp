/*
 * Turns the sparse displacement records of morph targets into dense tables indexed by vertex. A
 * target's cache first marks every vertex as undisplaced and then lets the position and normal
 * records overwrite their own entries; the mesh-wide cache builds one such pair of tables per
 * target.
 */
#include "engine/rendercore/source/animation/skinning/KivMeshDisplacementCache.h"

namespace {

constexpr int kMissingSource = -1;

// Entry v of table becomes the index of the last record that names vertex v.
void IndexRecords(std::vector<int32_t>& table, const KivMorphDelta* records, int32_t count) {
    if (records == nullptr) return;
    const auto vertexCount = static_cast<uint32_t>(table.size());
    // Ascending order lets the last record win: records naming vertices 5, 2 and 5 leave entry 5
    // at 2 and entry 2 at 1.
    for (int32_t k = 0; k < count; ++k) {
        if (records[k].index < vertexCount) table[records[k].index] = k;
    }
}

}  // namespace

KivMeshMorphTargetDisplacementCache::KivMeshMorphTargetDisplacementCache(
    const boost::shared_ptr<const TulIGeometryDataSource>& geometry, const KivMorph& target) {
    const int vertexCount = geometry != nullptr ? geometry->GetVertexCount() : 0;
    if (vertexCount <= 0) return;
    mPositionIndices.assign(static_cast<std::size_t>(vertexCount), kNoDisplacement);
    mNormalIndices.assign(static_cast<std::size_t>(vertexCount), kNoDisplacement);
    IndexRecords(mPositionIndices, target.positionDeltas, target.positionDeltaCount);
    IndexRecords(mNormalIndices, target.normalDeltas, target.normalDeltaCount);
}

KivMeshDisplacementCache::KivMeshDisplacementCache(
    const boost::shared_ptr<const TulIGeometryDataSource>& geometry,
    const boost::shared_ptr<const TulIMorphTargetsDataSource>& morphTargets) {
    if (geometry == nullptr || morphTargets == nullptr) throw kMissingSource;
    const int count = morphTargets->GetMorphTargetCount();
    mTargets.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    static const KivMorph kNoTarget{};
    for (int t = 0; t < count; ++t) {
        // A null target still takes up a slot, because Target(t) is looked up by the source's
        // target number.
        const KivMorph* target = morphTargets->GetMorphTarget(t);
        mTargets.push_back(std::make_unique<KivMeshMorphTargetDisplacementCache>(
            geometry, target != nullptr ? *target : kNoTarget));
    }
}
