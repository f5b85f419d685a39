#pragma once
// Quor::TriTreeNode: a node of the coarse binary tree that every transformed mesh keeps over
// its triangles (QuorGridTreeBuilder.h). No ray walks it: the scene tree build opens it level
// by level where it needs finer pieces of a large mesh. An inner node has two non-empty
// children; a leaf lists its triangles as a run of pointers inside its builder's cell array,
// which it does not own, and may point at its triangles' boxes in the same order (the build of
// the scene tree then reads them there instead of from the corners). The box is the union of
// the corners below, seeded with the empty box; the count is the number of triangles below.
//
// Nodes are raw records handed out by the builder's chunk pool (16-byte aligned) and written
// once per build; afterwards any thread may read them.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorBBox.h"

namespace Quor {

class Triangle;

struct alignas(16) TriTreeNode {
    BBox mBounds;
    int32_t mnCount;
    // An inner node's lower child, or a leaf's triangle run (a Triangle** in disguise).
    void* mpFirst;
    // An inner node's upper child; null exactly for a leaf.
    TriTreeNode* mpSecond;
    // A leaf's boxes of its triangles, one for each; null for an inner node or a leaf made
    // without them.
    const BBox* mpEntryBounds;

    // A leaf of the n triangles at tris[0 .. n − 1].
    void setLeaf(int n, Triangle** tris);
    // The same with the union of the triangles' boxes already worked out, and the boxes
    // themselves at entryBounds[0 .. n − 1] (or null).
    void setLeaf(int n, Triangle** tris, const BBox& bounds, const BBox* entryBounds = nullptr);
    void setInternal(TriTreeNode* lower, TriTreeNode* upper);
    // The leaf with no triangle: empty box, count 0.
    void setEmpty();

    bool isLeaf() const { return mpSecond == nullptr; }
    const BBox& getBoundingBox() const { return mBounds; }
    int getElementCount() const { return mnCount; }
    TriTreeNode* getLower() const { return static_cast<TriTreeNode*>(mpFirst); }
    TriTreeNode* getUpper() const { return mpSecond; }
    Triangle* const* getTriangles() const { return static_cast<Triangle* const*>(mpFirst); }
    const BBox* getEntryBounds() const { return mpEntryBounds; }

    // Adds to *below the triangles of the subtree that lie at or below b on the axis and to
    // *above those at or above a; one reaching over both counts in both. Subtrees narrower than
    // minWidth count whole on both sides.
    void getElementCounts(int axis, float a, float b, float minWidth, int* below, int* above) const;
};

// The entry boxes' pointer takes the room that the alignment leaves.
static_assert(sizeof(TriTreeNode) == 64);

}  // namespace Quor
