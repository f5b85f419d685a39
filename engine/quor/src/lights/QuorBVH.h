#pragma once
// The mesh light's bounding-volume tree over its triangle records, without child pointers:
// node i has children 2i + 1 and 2i + 2, the root is node 0, and n records get 4n nodes, which
// always hold the children of every interior node. A leaf names one record by its position;
// an interior node has primitive index −1. Nodes the build never reaches keep the default
// (empty box, −1).
//
// The build splits each range at the middle of its records sorted by centroid along the box's
// longest axis (ties go to the later axis); the left child takes the larger half. It reorders
// the records in place. Built on the application's thread; read-only while rendering.

#include <cstdint>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/lights/QuorMeshLightPrimitive.h"

namespace Quor {

template <class Prim>
class BVH {
  public:
    struct alignas(16) Node {
        float4 mvMin = float4::Splat(kBigValuef);
        float4 mvMax = float4::Splat(-kBigValuef);
        int32_t mPrimitiveIndex = -1;

        bool isLeaf() const { return mPrimitiveIndex != -1; }
    };

    // Builds over list[0, n); n = 0 leaves the nodes as they are. False, with no nodes, when
    // the node array cannot be allocated.
    bool build(int n, Prim* list);
    // The node boxes, bottom-up from node.
    void computeBoundsOfChildren(int node, const Prim* list);
    // No nodes.
    void clear() { mNodes.setSize(0); }

    int getNumberOfNodes() const { return mNodes.size(); }
    // Null for an index outside the node array.
    const Node* getTreeNode(int i) const {
        return i >= 0 && i < mNodes.size() ? &mNodes[i] : nullptr;
    }

  private:
    GrowableArray<Node> mNodes;
};

extern template class BVH<MeshLightPrimitive>;

}  // namespace Quor
