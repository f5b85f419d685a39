#pragma once
// BinaryTreeBuilder<ITreeNode<ITreeLeaf>, ITreeLeaf>: builds the scene tree over every
// triangle of the scene (QuorTreeNode.h) from a list of bounded objects that may stand for
// whole hierarchies (QuorBoundedObject.h), opening them only where a split needs finer pieces.
//
// A node becomes a leaf below 6 triangles, below a bad split, beyond depth 59 or when it is at
// most the minimum extent wide. Otherwise it is split, in this order of preference:
//  - an empty-space cut, when its objects leave a fifth of the node empty above (or else
//    below) on some axis, the highest such axis winning;
//  - the cheapest surface-area split of a sweep over the axes by decreasing extent, the first
//    axis whose best split is cheaper than a leaf being taken;
//  - a forced halving of the object list, when nothing is cheap enough but the node holds 33
//    triangles or more.
// Objects straddling a plane go to one side when they stick out by at most 15 % of the node's
// extent; otherwise they are opened, a triangle being clipped into a lower and an upper part
// listed on both sides. A split whose straddlers cost more than the node (by a factor 1.0 up
// to 16 triangles, 1.5 above) is kept but makes both children leaves. Leaf entries are ordered
// by the low four bits of their triangles' flag words.
//
// The build keeps an explicit stack and fails beyond 96 pending nodes. With a pool and a
// subtree weight (Options), the nodes heavier than that weight are split level by level, the
// nodes of one level side by side on the workers, and each lighter subtree is then built whole
// by one worker; every piece works on its own copy of its objects and each subtree on its own
// pools. A node's split depends only on its own objects in their order, so the tree is the
// one-thread build's, node for node. On any failure the pools are cleared and the result is
// null.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorPartitionArray.h"
#include "engine/quor/src/DataStructs/QuorTreeBuildNode.h"
#include "engine/quor/src/DataStructs/QuorTreeNode.h"
#include "engine/quor/src/DataStructs/QuorTreePools.h"

namespace Quor {

class ThreadLoopGroup;

template <class Node, class Leaf>
class BinaryTreeBuilder;

template <>
class BinaryTreeBuilder<ITreeNode<ITreeLeaf>, ITreeLeaf> {
  public:
    using Node = ITreeNode<ITreeLeaf>;
    using BuildNode = ITreeBuildNode<ITreeLeaf>;

    static constexpr int kMinSplitWeight = 6;
    static constexpr int kMaxDepth = 59;
    static constexpr float kEmptySpaceFraction = 0.8f;
    static constexpr int kOpeningCap = 4096;
    static constexpr int kForcedSplitWeight = 33;
    static constexpr float kStraddleWindow = 0.15f;
    static constexpr int kBadSplitSmallWeight = 16;
    static constexpr float kBadSplitFactorSmall = 1.0f;
    static constexpr float kBadSplitFactorLarge = 1.5f;
    static constexpr int kStackLimit = 96;

    struct Options {
        // Nodes heavier than this many triangles are split on the pool side by side; a
        // lighter subtree is built whole by one worker, or on the calling thread when it is
        // lighter than mnMinSubtreeWeight. 0 builds everything on the calling thread.
        int mnSubtreeWeight = 0;
        int mnMinSubtreeWeight = 2048;
        ThreadLoopGroup* mpPool = nullptr;
    };

    struct Statistics {
        int mnMaxDepth = 0;
        int mnInnerNodes = 0;
        int mnLeaves = 0;
        int64_t mnEntries = 0;
        int mnSubtrees = 0;
    };

    // The root of the tree over objects.mObjects[root.mnBegin .. root.mnEnd − 1], its nodes
    // and entries from pools; null on failure, with pools cleared.
    static Node* buildTree(TreePools& pools, PartitionArray& objects, const BuildNode& root,
                           const Options& options, Statistics* statistics = nullptr);
    static Node* buildTree(TreePools& pools, PartitionArray& objects, const BuildNode& root) {
        return buildTree(pools, objects, root, Options{});
    }
};

// Orders entries by the low four flag bits of their triangles with the exchange sort: for
// each position, for each later position, swap when the earlier key is greater. Equal keys may
// change places, exactly as that sort moves them.
void OrderLeafEntries(ITreeLeaf* entries, int count);

}  // namespace Quor
