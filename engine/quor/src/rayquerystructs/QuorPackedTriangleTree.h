#pragma once
// The scene tree in the form the ray walks read (renderers/defaultraytracer/QuorTriangleWalks.h):
// the builder's binary tree (DataStructs/QuorTreeNode.h) collapsed into nodes of up to eight
// children with one box each, and its leaves' triangles copied, four at a time, into packs that
// hold the test constants of the triangle records lane by lane. A leaf is thus tested with
// four-wide arithmetic without touching the records, and a walk step reads one node of four
// cache lines instead of following about three levels of a binary tree.
//
// Which binary nodes become wide nodes, and which small subtrees become one leaf, is planned
// bottom up for the least expected walk cost: the area of a box standing for the chance that a
// ray enters it, a node visit and a pack test each cost about one trip to memory. Builder leaves
// are never split. A builder leaf keeps its order (its triangles fill its packs in order, the
// last pack's spare lanes are never visible); a merged subtree becomes one leaf of its distinct
// triangles, ordered by flag key like a builder leaf. Either way a leaf lists every triangle the
// builder listed below it, so a walk finds the same nearest hit.
//
// Boxes are the builder's object boxes, widened by 2^-19 of their coordinates' magnitude so
// that the rounding of clipped triangle boxes never loses a hit; the walks widen the distances
// they compare as well. A child slot is an inner node (pack count 0), a leaf (its first pack
// and pack count) or empty (index −1 and an inverted box that no ray enters). The inner
// children of a node lie next to each other, and the whole tree lies in one block, on large
// pages where the system offers them.
//
// Built once per rebuild on the preparing thread, which may spread the work over the worker
// pool; read by every render thread at once.

#include <cstddef>
#include <cstdint>

#include "engine/quor/src/DataStructs/QuorTreeNode.h"

namespace Quor {

class Triangle;
class ThreadLoopGroup;

class PackedTriangleTree {
  public:
    static constexpr int kNodeWidth = 8;
    static constexpr int kPackWidth = 4;

    struct alignas(64) Node {
        // Row 2a holds the minima and row 2a + 1 the maxima on axis a of the children.
        float mvBounds[6][kNodeWidth];
        int32_t mnChild[kNodeWidth];
        uint32_t mnPackCount[kNodeWidth];
    };

    // The lane word of a pack: the dominant axis (3 when the record's is out of range), the
    // flag byte, and the sign of the normal's dominant component.
    static constexpr uint32_t kLaneAxisMask = 0x3;
    static constexpr uint32_t kLaneBadAxis = 0x3;
    static constexpr int kLaneFlagShift = 8;
    static constexpr uint32_t kLaneNegativeNormal = 0x80000000u;

    // Four triangles' test constants, lane by lane (primitive/QuorTriangle.h): three cache
    // lines. The records they come from are in the tree's triangle array, four per pack.
    struct alignas(64) TrianglePack {
        uint32_t lane[kPackWidth];
        float nu[kPackWidth];
        float nv[kPackWidth];
        float ak[kPackWidth];
        float au[kPackWidth];
        float av[kPackWidth];
        float beta0[kPackWidth];
        float beta1[kPackWidth];
        float gamma0[kPackWidth];
        float gamma1[kPackWidth];
        float det[kPackWidth];
        float invDet[kPackWidth];
    };

    // A child slot: an inner node when packs is 0 and child ≥ 0, a leaf when packs > 0.
    struct Ref {
        int32_t child = -1;
        uint32_t packs = 0;
        bool isLeaf() const { return packs != 0; }
        bool isEmpty() const { return child < 0; }
    };

    PackedTriangleTree() = default;
    PackedTriangleTree(const PackedTriangleTree&) = delete;
    PackedTriangleTree& operator=(const PackedTriangleTree&) = delete;
    ~PackedTriangleTree() { clear(); }

    // Packs the tree below root (null for no tree), spreading the subtrees over the pool's
    // workers when one is given; the tree is the same either way. False, with nothing kept,
    // when memory runs out. The plan is written into the binary tree's nodes on the way
    // (ITreeNode::mfPlanCost).
    bool build(ITreeNode<ITreeLeaf>* root, ThreadLoopGroup* pool = nullptr);
    void clear();

    Ref getRoot() const { return mRoot; }
    const Node* getNodes() const { return mpNodes; }
    const TrianglePack* getPacks() const { return mpPacks; }
    // The record of lane l of pack p is getTriangles()[kPackWidth · p + l]; null for a spare lane.
    Triangle* const* getTriangles() const { return mpTriangles; }
    int getNodeCount() const { return mnNodes; }
    int getPackCount() const { return mnPacks; }
    int64_t getByteCount() const {
        return static_cast<int64_t>(mnNodes) * static_cast<int64_t>(sizeof(Node)) +
               static_cast<int64_t>(mnPacks) *
                   static_cast<int64_t>(sizeof(TrianglePack) + kPackWidth * sizeof(Triangle*));
    }

    // A leaf's triangles in leaf order.
    struct LeafView {
        Triangle* const* triangles;
        uint32_t packCount;
        // Spare lanes come only at the end of the last pack.
        int size() const {
            int count = 0;
            while (count < static_cast<int>(packCount) * kPackWidth && triangles[count] != nullptr)
                ++count;
            return count;
        }
        Triangle* operator[](int i) const { return triangles[i]; }
    };

    // Calls visit(leaf, depth) for every non-empty leaf; depth counts nodes from the root (0
    // when the root is a leaf).
    template <class Visit>
    void forEachLeaf(Visit&& visit) const {
        if (!mRoot.isEmpty()) visitLeaves(mRoot, 0, visit);
    }

  private:
    template <class Visit>
    void visitLeaves(Ref ref, int depth, Visit& visit) const {
        if (ref.isLeaf()) {
            visit(LeafView{mpTriangles + kPackWidth * ref.child, ref.packs}, depth);
            return;
        }
        const Node& node = mpNodes[ref.child];
        for (int c = 0; c < kNodeWidth; ++c) {
            const Ref child{node.mnChild[c], node.mnPackCount[c]};
            if (!child.isEmpty()) visitLeaves(child, depth + 1, visit);
        }
    }

    // One block holds the nodes, the packs and the records, in that order; a large tree starts
    // on a large-page boundary, so that the system may back all of it with large pages.
    void* mpBlock = nullptr;
    Node* mpNodes = nullptr;
    TrianglePack* mpPacks = nullptr;
    Triangle** mpTriangles = nullptr;
    int32_t mnNodes = 0;
    int32_t mnPacks = 0;
    Ref mRoot;
};

static_assert(sizeof(PackedTriangleTree::Node) == 256);
static_assert(sizeof(PackedTriangleTree::TrianglePack) == 192);

}  // namespace Quor
