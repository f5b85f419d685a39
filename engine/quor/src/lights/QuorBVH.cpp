/*
 * Builds a bounding volume hierarchy over a list of primitives by median splits, and can recompute
 * its boxes later without splitting again. Nodes hold no child links: the children of node i are
 * at 2i + 1 and 2i + 2. build sorts the caller's list in place and leaves store positions in it,
 * so computeBoundsOfChildren needs the list in the order build left it.
 */
#include "engine/quor/src/lights/QuorBVH.h"

#include <algorithm>
#include <array>
#include <climits>

namespace Quor {

namespace {

// The axis of the largest extent; ties go to the later axis.
int SplitAxis(const float4& extent) {
    // Extents (2, 2, 1) give axis 1, and (3, 1, 3) give axis 2.
    if (extent[0] <= extent[1]) return extent[1] <= extent[2] ? 2 : 1;
    return extent[0] <= extent[2] ? 2 : 0;
}

}  // namespace

template <class Prim>
bool BVH<Prim>::build(int n, Prim* list) {
    if (n <= 0) return true;
    mNodes.setSize(0);
    // Halving keeps every index below 4n: five primitives reach index 8 of 20 slots. The first
    // test keeps 4 * n from overflowing.
    if (n > INT_MAX / 4 || !mNodes.setSize(4 * n)) {
        mNodes.setSize(0);
        return false;
    }

    struct Range {
        int node, begin, end;
    };
    // One entry per tree level plus one; the halves keep the tree within 32 levels.
    std::array<Range, 64> stack;
    int depth = 0;
    stack[depth++] = {0, 0, n};
    while (depth > 0) {
        const Range range = stack[--depth];
        Node& node = mNodes[range.node];
        const int m = range.end - range.begin;
        if (m == 1) {
            node.mvMin = list[range.begin].getBoundsMin();
            node.mvMax = list[range.begin].getBoundsMax();
            // No later sort touches a range of one, so this position stays right.
            node.mPrimitiveIndex = range.begin;
            continue;
        }
        BBox box;
        for (int i = range.begin; i < range.end; ++i) {
            box.grow(list[i].getBoundsMin());
            box.grow(list[i].getBoundsMax());
        }
        node.mvMin = box.mvMin;
        node.mvMax = box.mvMax;
        node.mPrimitiveIndex = -1;
        const int axis = SplitAxis(box.mvMax - box.mvMin);
        std::sort(list + range.begin, list + range.end, [axis](const Prim& a, const Prim& b) {
            return a.getCentroid()[axis] < b.getCentroid()[axis];
        });
        // The left half takes the odd primitive: m = 5 splits into 3 and 2. With m at least 2
        // here, neither half is empty.
        const int mid = range.begin + m - m / 2;
        // The right child is pushed last, so it is built first.
        stack[depth++] = {2 * range.node + 1, range.begin, mid};
        stack[depth++] = {2 * range.node + 2, mid, range.end};
    }
    return true;
}

template <class Prim>
void BVH<Prim>::computeBoundsOfChildren(int index, const Prim* list) {
    if (index < 0 || index >= mNodes.size()) return;
    Node& node = mNodes[index];
    if (node.isLeaf()) {
        node.mvMin = list[node.mPrimitiveIndex].getBoundsMin();
        node.mvMax = list[node.mPrimitiveIndex].getBoundsMax();
        return;
    }
    const int left = 2 * index + 1, right = 2 * index + 2;
    // Both children must be up to date before their boxes are merged. Ancestors of index are not
    // touched, so only a call with 0 refreshes the whole tree.
    computeBoundsOfChildren(left, list);
    computeBoundsOfChildren(right, list);
    BBox box;
    for (const int child : {left, right}) {
        if (const Node* c = getTreeNode(child)) {
            box.grow(c->mvMin);
            box.grow(c->mvMax);
        }
    }
    node.mvMin = box.mvMin;
    node.mvMax = box.mvMax;
}

// The template bodies are visible only in this source file, so another primitive type needs its
// own instantiation here.
template class BVH<MeshLightPrimitive>;

}  // namespace Quor
