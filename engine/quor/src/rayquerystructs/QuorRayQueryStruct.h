#pragma once
// Quor::RayQueryStruct: the scene's ray acceleration structure. The scene calls prepare with
// its root instance whenever a frame is prepared; a rebuild happens when forced or when the
// root differs from the one built for. It takes a snapshot of the root's render tree
// (SceneBuildNode), builds the scene tree over every triangle below it
// (DataStructs/QuorBinaryTreeBuilder.h), packs that tree for the walks
// (QuorPackedTriangleTree.h) and keeps the world bounds in the forms the walks read. There is
// no refit: a rebuild starts from empty pools. Rays reach the tree only through the walks of
// renderers/defaultraytracer/QuorTriangleWalks.h.
//
// Root bounds: before the first build a box of half-size 1e-5 around (1e-20, 1e-20, 1e-20),
// fourth lanes 1; after a build the hierarchy's world box widened by 0.1 % of its extent on
// each lane (1e-5 where the extent is exactly 0). An empty scene's inverted box stays inverted
// and no ray enters it.
//
// The octant table: row i (bit k of i set when a ray's direction is negative on axis k) is
// (i & 1, (i >> 1) & 1, (i >> 2) & 1, 1 − (i & 1), 1 − ((i >> 1) & 1), 1 − ((i >> 2) & 1)):
// for a node split on axis a, entry a is the child visited first and entry 3 + a the second.
//
// Built on the thread that drives the render, before the workers start (large scenes build and
// pack their tree on the worker pool meanwhile); read-only while rendering.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/DataStructs/QuorBinaryTreeBuilder.h"
#include "engine/quor/src/DataStructs/QuorSceneBuildNode.h"
#include "engine/quor/src/DataStructs/QuorTreePools.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/rayquerystructs/QuorPackedTriangleTree.h"

namespace Quor {

class BaseGeometryInst;
class RenderTree;

class RayQueryStruct : public GlobalAlignedObject<> {
  public:
    static constexpr float kMinimumExtent = 1e-4f;
    static constexpr int kInitialSplitEvents = 512;
    // Scenes of at least this many triangles build and pack their tree on the worker pool.
    static constexpr int kParallelBuildWeight = 65536;

    struct Statistics {
        BinaryTreeBuilder<ITreeNode<ITreeLeaf>, ITreeLeaf>::Statistics mBuild;
        int mnPackedNodes = 0;
        int mnTrianglePacks = 0;
        int64_t mnPackedBytes = 0;
    };

    RayQueryStruct();
    ~RayQueryStruct();
    RayQueryStruct(const RayQueryStruct&) = delete;
    RayQueryStruct& operator=(const RayQueryStruct&) = delete;

    // Usable for rendering: true for an empty root (nothing changes) and when no rebuild is
    // due; otherwise the result of the rebuild. A failed rebuild leaves the structure unbuilt,
    // so the next prepare with the same root builds again instead of answering true.
    bool prepare(Ref<BaseGeometryInst> root, bool force);
    // Back to the empty state: no instance, no tree, not built.
    void clear();

    // Rebuilds over the render tree (its boxes and counts are computed first, on this thread);
    // false, with no tree, when memory runs out.
    bool buildFromRenderTree(RenderTree& renderTree);
    // Rebuilds over a snapshot of a hierarchy; false, with no tree, when memory runs out.
    bool buildFromHierarchy(const SceneBuildNode& root);

    // Whether large scenes may build on the worker pool (on by default).
    void setParallelBuild(bool parallel) { mbParallelBuild = parallel; }

    bool isBuilt() const { return mbBuilt; }
    // Whether a prepare for root without force would keep the structure as it is.
    bool isBuiltFor(const BaseGeometryInst* root) const {
        return mbBuilt && mBuiltFor.get() == root;
    }
    bool hasTree() const { return mbHasTree; }
    const BBox& getRootBounds() const { return mRootBounds; }
    // min.x, max.x, min.y, max.y, min.z, max.z of the root bounds, each in all four lanes.
    const float4* getRootBoundsByAxis() const { return mvRootBoundsByAxis; }
    const int32_t (&getOctantTable() const)[8][6] { return mnOctantTable; }
    const PackedTriangleTree& getTree() const { return mTree; }
    const Statistics& getStatistics() const { return mStatistics; }

  private:
    void setRootBounds(const BBox& box);
    // The logged clear-tree sequence.
    void clearTree();
    bool build(const SceneBuildNode& root);

    TreePools mPools;
    BBox mRootBounds;
    float4 mvRootBoundsByAxis[6];
    PackedTriangleTree mTree;
    int32_t mnOctantTable[8][6];
    Statistics mStatistics;
    Ref<BaseGeometryInst> mBuiltFor;
    bool mbBuilt = false;
    bool mbHasTree = false;
    bool mbParallelBuild = true;
};

// Debugging aid: loads the node and writes it, indented by depth, to standard output (a node
// prints nothing of itself); its children are not visited.
void printRenderTree(RenderTree* node, int depth);

}  // namespace Quor
