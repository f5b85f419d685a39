/*
 * Hands out blocks and runs from one range of node numbers that only grows, with the free blocks
 * chained through the link storage. Taking and releasing keep the links, the head and tail, and
 * mFreeCount (nodes, not blocks) in step. A block is either in the list or carries kInUse in its
 * previous word; the run search and both releases rely on that mark. When the list cannot serve a
 * request, allocation turns to Grow.
 */
#include "tolvan/inc/TreeNodePool.h"

#include <algorithm>

namespace Tlv {

template <typename Id, int Width>
bool TreeNodePool<Id, Width>::Grow(Id count) {
    // Rounds up to whole steps, at least one: a count of 0 asks for 1,024 nodes, 1,025 for 2,048.
    const uint64_t steps = (std::max<uint64_t>(count, 1) + kNodesPerStep - 1) / kNodesPerStep;
    const uint64_t wanted = std::min<uint64_t>(steps * kNodesPerStep, kMaxNodes);
    const Id oldCapacity = this->mNodeCapacity;
    if (wanted <= oldCapacity) return true;
    if (!EnsureCapacity(wanted * kLinkBytesPerNode, kLinkBytesPerNode * Width)) return false;
    // The storage may be larger than requested, and all of it is used: one MiB of links serves
    // 131,072 nodes.
    const Id newCapacity = static_cast<Id>(
        std::min<uint64_t>(CapacityBytes() / kLinkBytesPerNode, kMaxNodes) / Width * Width);
    // The data pools first: nodes are published only once every pool can hold them.
    if (!this->ReserveAll(newCapacity)) return false;
    // New blocks join behind the tail, so blocks already free are handed out first.
    for (Id first = oldCapacity; first < newCapacity; first += Width) {
        PreviousOf(first) = mFreeTail;
        NextOf(first) = kNone;
        if (mFreeTail == kNone) {
            mFreeHead = first;
        } else {
            NextOf(mFreeTail) = first;
        }
        mFreeTail = first;
        mFreeCount += Width;
    }
    this->mNodeCapacity = newCapacity;
    return true;
}

// Four-fold while small, down to five quarters when large: growth stays rare.
template <typename Id, int Width>
Id TreeNodePool<Id, Width>::SingleBlockGrowthTarget() const {
    // An empty pool yields 0, which Grow turns into one step. At 131,072 nodes the target is
    // 262,144, at 400,000 it is 600,000.
    const uint64_t c = this->mNodeCapacity;
    uint64_t target;
    if (c < 40000) {
        target = 4 * c;
    } else if (c < 400000) {
        target = 2 * c;
    } else if (c < 4000000) {
        target = c / 2 * 3;
    } else {
        target = c / 4 * 5;
    }
    return static_cast<Id>(std::min<uint64_t>(target, kMaxNodes));
}

template <typename Id, int Width>
Id TreeNodePool<Id, Width>::AllocateBlock() {
    std::lock_guard lock(mMutex);
    // Free nodes come in whole blocks, so this means an empty list. Grow's result can be ignored:
    // if it adds nothing, the head is still kNone below.
    if (mFreeCount < static_cast<Id>(Width)) {
        ++mGrowthCount;
        Grow(SingleBlockGrowthTarget());
    }
    if (mFreeHead == kNone) return kNone;
    const Id first = mFreeHead;
    if (first == mFreeTail) mFreeTail = kNone;
    mFreeHead = NextOf(first);
    if (mFreeHead != kNone) PreviousOf(mFreeHead) = kNone;
    PreviousOf(first) = kInUse;
    NextOf(first) = kNone;
    mFreeCount -= Width;
    return first;
}

// Walks the blocks in node order by their mark, since neighbours in the free list need not be
// neighbours in number. The count must be whole blocks, at least one. With Width 8 and count 16,
// block 0 in use and blocks 8 and 16 free give 8.
template <typename Id, int Width>
Id TreeNodePool<Id, Width>::FindFreeRun(Id count) const {
    const Id blocksWanted = count / Width;
    Id runStart = 0;
    Id runBlocks = 0;
    for (Id first = 0; first < this->mNodeCapacity; first += Width) {
        if (IsHandedOut(first)) {
            runBlocks = 0;
            runStart = first + Width;
            continue;
        }
        if (++runBlocks == blocksWanted) return runStart;
    }
    return kNone;
}

// Takes a block from any position in the list. It must be free, because its links are followed as
// node numbers.
template <typename Id, int Width>
void TreeNodePool<Id, Width>::Unlink(Id first) {
    const Id previous = PreviousOf(first);
    const Id next = NextOf(first);
    if (previous == kNone) {
        mFreeHead = next;
    } else {
        NextOf(previous) = next;
    }
    if (next == kNone) {
        mFreeTail = previous;
    } else {
        PreviousOf(next) = previous;
    }
    PreviousOf(first) = kInUse;
    NextOf(first) = kNone;
    mFreeCount -= Width;
}

template <typename Id, int Width>
Id TreeNodePool<Id, Width>::AllocateRun(Id count) {
    const uint64_t rounded = (static_cast<uint64_t>(count) + Width - 1) / Width * Width;
    if (rounded == 0 || rounded > kMaxNodes) return kNone;
    const Id n = static_cast<Id>(rounded);
    if (mFreeCount < n) {
        ++mGrowthCount;
        // The argument is a total capacity, so a pool already that large stays as it is and the
        // second growth below provides the run.
        if (!Grow(static_cast<Id>(std::min<uint64_t>(2 * rounded, kMaxNodes)))) return kNone;
    }
    Id start = FindFreeRun(n);
    if (start == kNone) {
        const Id oldCapacity = this->mNodeCapacity;
        ++mGrowthCount;
        if (static_cast<uint64_t>(oldCapacity) + n > kMaxNodes || !Grow(oldCapacity + n)) {
            return kNone;
        }
        // All nodes from the old capacity up are new and free, so the run fits there.
        start = oldCapacity;
    }
    for (Id first = start; first < start + n; first += Width)
        Unlink(first);
    return start;
}

template <typename Id, int Width>
void TreeNodePool<Id, Width>::ReleaseBlock(Id first) {
    std::lock_guard lock(mMutex);
    if (mFreeCount >= this->mNodeCapacity || first >= this->mNodeCapacity || !IsHandedOut(first)) {
        return;
    }
    PreviousOf(first) = kNone;
    NextOf(first) = mFreeHead;
    if (mFreeHead == kNone) {
        mFreeTail = first;
    } else {
        PreviousOf(mFreeHead) = first;
    }
    mFreeHead = first;
    mFreeCount += Width;
}

template <typename Id, int Width>
void TreeNodePool<Id, Width>::ReleaseRun(Id first, Id count) {
    Id behind = kNone;  // the block returned just before
    // The 64-bit sum cannot wrap, and the cut keeps the loop within the links.
    const Id end =
        static_cast<Id>(std::min<uint64_t>(uint64_t{first} + count, this->mNodeCapacity));
    for (Id block = first; block < end; block += Width) {
        if (!IsHandedOut(block)) continue;
        if (behind == kNone) {
            PreviousOf(block) = kNone;
            NextOf(block) = mFreeHead;
            if (mFreeHead == kNone) {
                mFreeTail = block;
            } else {
                PreviousOf(mFreeHead) = block;
            }
            mFreeHead = block;
        } else {
            const Id after = NextOf(behind);
            PreviousOf(block) = behind;
            NextOf(block) = after;
            NextOf(behind) = block;
            if (after == kNone) {
                mFreeTail = block;
            } else {
                PreviousOf(after) = block;
            }
        }
        // Remembering this block keeps the run ascending: with Width 8, returning 16, 24 and 32
        // before head 40 leaves 16, 24, 32, 40.
        behind = block;
        mFreeCount += Width;
    }
}

// The record table grows 0, 2, 6, 14. Growing can move the records, so a reference from Client()
// must not be held across this call. A reused number still has its previous owner's record.
template <typename Id, int Width>
int TreeNodePool<Id, Width>::TakeClient() {
    if (mFreeClientCount == 0) {
        const auto oldCount = static_cast<int32_t>(mClients.size());
        const int32_t newCount = 2 * oldCount + 2;
        mClients.resize(static_cast<size_t>(newCount), TreeClientRecord{});
        mClientLinks.resize(static_cast<size_t>(newCount), -1);
        for (int32_t i = oldCount; i < newCount; ++i)
            mClientLinks[static_cast<size_t>(i)] = i + 1 < newCount ? i + 1 : -1;
        mFreeClientHead = oldCount;
        mFreeClientCount = newCount - oldCount;
    }
    const int32_t client = mFreeClientHead;
    mFreeClientHead = mClientLinks[static_cast<size_t>(client)];
    mClientLinks[static_cast<size_t>(client)] = -1;
    --mFreeClientCount;
    return client;
}

template <typename Id, int Width>
void TreeNodePool<Id, Width>::ReturnClient(int client) {
    mClientLinks[static_cast<size_t>(client)] = mFreeClientHead;
    mFreeClientHead = client;
    ++mFreeClientCount;
}

// The member bodies are visible only here, so another Id or Width needs its own instantiation.
template class TreeNodePool<unsigned int, 4>;
template class TreeNodePool<unsigned int, 8>;

}  // namespace Tlv
