#pragma once
// Quor::BVHP: the bounding-volume tree of a primitive collection's analytic primitives. A
// balanced binary tree in which every leaf holds exactly one primitive and each node bounds its
// primitives by a box and by four slabs along fixed diagonal axes, fourteen planes in all
// (QuorPrimitiveTreeWalk.h for the queries that use them).
//
// The build splits each range at its middle (the first ⌈c/2⌉ of c primitives go to the first
// child) along the largest extent of its box, ordered by the primitives' centroids, and leaves
// the caller's list in the tree's order: a leaf's primitive index is a position in that list.
// The depth is ⌈log₂ n⌉.
//
// Layout. The 2n − 1 nodes of n primitives lie in two parallel arrays from the global allocator,
// the boxes (32 bytes a node, read at every visit) and the slabs (read only where a search tests
// them). The root is node 0; the two children of a node are neighbours, so that one visit reads
// one pair of boxes, and each subtree follows its parent in memory. A box's fourth minimum lane
// carries the node's link instead of a bound (no box test reads that lane): the index of its
// first child, or −1 − the primitive's index for a leaf.
//
// Built on the application's thread while the process's worker pool is idle: a large tree has
// the pool split its subtrees, which comes out the same tree as the calling thread alone would
// build. Read by any number of threads while rendering.

#include <bit>
#include <cstdint>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

template <class P>
class BVHP {
  public:
    struct alignas(16) Box {
        float4 boundsMin;  // the fourth lane holds the link
        float4 boundsMax;

        int32_t link() const { return std::bit_cast<int32_t>(boundsMin[3]); }
        bool isLeaf() const { return link() < 0; }
        int32_t firstChild() const { return link(); }
        int32_t primitiveIndex() const { return -1 - link(); }
    };

    struct alignas(16) Slabs {
        float4 slabMin;  // lane j: the minimum of (point · a_j) over the node's primitives
        float4 slabMax;
    };

    BVHP() : mSlabAxes(SlabAxes()) {}
    BVHP(const BVHP&) = delete;
    BVHP& operator=(const BVHP&) = delete;

    // The rows a₀ = (1, 1, 1, 0)/√3, a₁ = (1, −1, 1, 0)/√3, a₂ = (−1, 1, 1, 0)/√3 and
    // a₃ = (−1, −1, 1, 0)/√3: the slab axes that build and queries share.
    static gml::Matrix4f SlabAxes();

    // Rebuilds the tree over primitives and reorders the list. Nothing is built for an empty
    // list. False, with the tree left empty and the list untouched, when the nodes cannot be
    // allocated.
    bool build(std::vector<P*>& primitives);
    void clear() {
        mBoxes.clear();
        mSlabs.clear();
    }

    bool empty() const { return mBoxes.empty(); }
    int nodeCount() const { return mBoxes.size(); }
    const Box* boxes() const { return mBoxes.data(); }
    const Slabs* slabs() const { return mSlabs.data(); }
    const Box& box(int i) const { return mBoxes[i]; }
    const Slabs& slabs(int i) const { return mSlabs[i]; }
    const gml::Matrix4f& slabAxes() const { return mSlabAxes; }

  private:
    GrowableArray<Box> mBoxes;
    GrowableArray<Slabs> mSlabs;
    gml::Matrix4f mSlabAxes;
};

}  // namespace Quor
