/*
 * Owns the node and entry pools of a tree: one main pair, plus extra pairs added for subtrees and
 * dropped together.
 */
#include "engine/quor/src/DataStructs/QuorTreePools.h"

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

TreePools::Pair* TreePools::addSubtreePools() {
    std::unique_ptr<Pair> pair(new Pair());
    if (pair == nullptr) return nullptr;
    // Taken before the move, which leaves pair empty.
    Pair* const made = pair.get();
    return mSubtrees.append(std::move(pair)) ? made : nullptr;
}

// Pointers handed out by addSubtreePools dangle after this.
void TreePools::dropSubtreePools() {
    mSubtrees.clear();
}

void TreePools::release() {
    mMain.mTreeAlloc.clear();
    mMain.mLeafAlloc.clear();
    dropSubtreePools();
}

// Unlike release, also sets the main pools' chunk size, once they are emptied.
void TreePools::clearTree() {
    quorlog("\t\t mTreeAlloc.clear()...\n");
    mMain.mTreeAlloc.clear();
    quorlog("\t\t mLeafAlloc.clear() ...\n");
    mMain.mLeafAlloc.clear();
    quorlog("\t\t mTreeAlloc.setChunkSize(%d) ...\n", kChunkSize);
    mMain.mTreeAlloc.setChunkSize(kChunkSize);
    quorlog("\t\t mLeafAlloc.setChunkSize(%d)...\n", kChunkSize);
    mMain.mLeafAlloc.setChunkSize(kChunkSize);
    dropSubtreePools();
    quorlog("\t\t clearTree done!..\n");
}

}  // namespace Quor
