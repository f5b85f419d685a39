/*
 * Fills tree nodes and counts how many triangles of a subtree fall on each side of a slab. An
 * inner node copies its children's boxes and totals when it is made, so both children must be
 * finished first. The counting walk settles whole subtrees from those totals and goes deeper only
 * where a node's box decides neither way.
 */
#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"

#include "engine/quor/src/primitive/QuorTriangle.h"

namespace Quor {

void TriTreeNode::setLeaf(int n, Triangle** tris) {
    BBox box;
    for (int i = 0; i < n; ++i)
        box.grow(tris[i]->getBounds());
    setLeaf(n, tris, box);
}

void TriTreeNode::setLeaf(int n, Triangle** tris, const BBox& bounds, const BBox* entryBounds) {
    mBounds = bounds;
    mnCount = n;
    mpFirst = tris;
    mpSecond = nullptr;
    mpEntryBounds = entryBounds;
}

void TriTreeNode::setInternal(TriTreeNode* lower, TriTreeNode* upper) {
    mpFirst = lower;
    mpSecond = upper;
    mpEntryBounds = nullptr;
    mBounds = lower->mBounds;
    mBounds.grow(upper->mBounds);
    mnCount = lower->mnCount + upper->mnCount;
}

void TriTreeNode::setEmpty() {
    mBounds = BBox::Empty();
    mnCount = 0;
    mpFirst = nullptr;
    mpSecond = nullptr;
    mpEntryBounds = nullptr;
}

void TriTreeNode::getElementCounts(int axis, float a, float b, float minWidth, int* below,
                                   int* above) const {
    const TriTreeNode* node = this;
    while (true) {
        // This test comes first, so a box that meets both conditions counts below only: with a = b
        // = 5, a flat box at 5 goes below, [5, 8] above, and [3, 7] to both.
        if (b >= node->mBounds.mvMax[axis]) {
            *below += node->mnCount;
            return;
        }
        if (node->mBounds.mvMin[axis] >= a) {
            *above += node->mnCount;
            return;
        }
        if (node->isLeaf()) {
            Triangle* const* tris = node->getTriangles();
            for (int i = 0; i < node->mnCount; ++i) {
                const BBox box = tris[i]->getBounds();
                if (b >= box.mvMax[axis]) {
                    *below += 1;
                } else {
                    *above += 1;
                    if (box.mvMin[axis] < a) *below += 1;
                }
            }
            return;
        }
        // Trades accuracy for a shorter walk. Leaves were handled above, so their triangles are
        // still counted one by one.
        if (minWidth > node->mBounds.mvMax[axis] - node->mBounds.mvMin[axis]) {
            *below += node->mnCount;
            *above += node->mnCount;
            return;
        }
        node->getLower()->getElementCounts(axis, a, b, minWidth, below, above);
        node = node->getUpper();
    }
}

}  // namespace Quor
