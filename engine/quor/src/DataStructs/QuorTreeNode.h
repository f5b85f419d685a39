#pragma once
// The scene tree as the binary tree builder writes it (QuorBinaryTreeBuilder.h). Each inner
// node splits on one axis with two values: the lower child is bounded above by mfSplit0 and
// the upper child below by mfSplit1, so the two may overlap or leave a gap (−1e16 or 1e16
// for a child that is empty by construction). The two children of an inner node are one
// allocation, child 0 first, and the tag word holds their address with the axis in its two
// low bits; a leaf has tag 0 and a run of consecutive entries, each a triangle pointer.
//
// Every node also keeps the box of the objects it was built from, which contains every part
// of every triangle listed below it; the walk's packed tree takes its boxes from there.
//
// Nodes and entries are raw records from chunk pools. The tree lives only while the ray
// query structure packs it for the walks.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorBBox.h"

namespace Quor {

class Triangle;

struct ITreeLeaf {
    Triangle* mpTriangle;
};

template <class Leaf>
struct ITreeNode {
    static constexpr uint64_t kAxisBits = 3;

    uint64_t mnTag;
    float mfSplit0;
    float mfSplit1;
    Leaf* mpEntries;
    int32_t mnCount;
    float mfBounds[6];  // minimum x, y, z, then maximum x, y, z
    // The packer's plan for the subtree (rayquerystructs/QuorPackedTriangleTree.cpp): for
    // each budget of 1 to 8 child slots, the least walk cost and the choice that reaches it.
    float mfPlanCost[8];
    uint8_t mnPlanChoice[8];
    uint8_t mnPlanSplit[8];

    bool isLeaf() const { return mnTag == 0; }
    int axis() const { return static_cast<int>(mnTag & kAxisBits); }
    ITreeNode* children() const { return reinterpret_cast<ITreeNode*>(mnTag & ~kAxisBits); }

    void setInner(ITreeNode* block, int splitAxis, float split0, float split1) {
        mnTag = reinterpret_cast<uint64_t>(block) | static_cast<uint64_t>(splitAxis);
        mfSplit0 = split0;
        mfSplit1 = split1;
        mpEntries = nullptr;
        mnCount = 0;
    }
    void setLeaf(Leaf* entries, int count) {
        mnTag = 0;
        mfSplit0 = 0.0f;
        mfSplit1 = 0.0f;
        mpEntries = entries;
        mnCount = count;
    }
    void setBounds(const BBox& box) {
        for (int a = 0; a < 3; ++a) {
            mfBounds[a] = box.mvMin[a];
            mfBounds[3 + a] = box.mvMax[a];
        }
    }
};

static_assert(alignof(ITreeNode<ITreeLeaf>) >= 8, "the tag word needs two free low bits");

}  // namespace Quor
