#pragma once
// The memory of one scene tree while it is built and packed: the node pool and the leaf-entry
// pool of the tree (chunks of 1024 records), and the pools of the subtrees that other threads
// built, which the tree links into. Everything goes at once with clearTree.
//
// Owned by the ray query structure; used by one build at a time.

#include <memory>

#include "engine/quor/src/Core/QuorChunkAllocator.h"
#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/DataStructs/QuorTreeNode.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"

namespace Quor {

class TreePools {
  public:
    using Node = ITreeNode<ITreeLeaf>;
    static constexpr int kChunkSize = 1024;

    struct Pair : GlobalAlignedObject<> {
        Pair() {
            mTreeAlloc.setChunkSize(kChunkSize);
            mLeafAlloc.setChunkSize(kChunkSize);
        }
        ChunkAllocator<Node> mTreeAlloc;
        ChunkAllocator<ITreeLeaf> mLeafAlloc;
    };

    TreePools() = default;
    TreePools(const TreePools&) = delete;
    TreePools& operator=(const TreePools&) = delete;
    ~TreePools() = default;

    // A new pair for a subtree built elsewhere, kept until clearTree; null when memory runs out.
    Pair* addSubtreePools();
    // Gives back every pool, logging each step through quorlog, and restores the chunk sizes.
    void clearTree();
    // The same without a word: the tree is not needed once it is packed.
    void release();

    Pair mMain;

  private:
    void dropSubtreePools();

    GrowableArray<std::unique_ptr<Pair>> mSubtrees;
};

}  // namespace Quor
