#pragma once
// The node pool of a spatial tree: hands out node numbers in blocks of Width consecutive
// nodes (the children of one cell: 4 in 2D, 8 in 3D) and in runs of blocks (the base cells of
// a grid), keeps the free blocks in a doubly linked list and grows in large steps, growing
// every registered data pool with it.
//
// Links: the block starting at node s owns the two words 2·(s / Width) (previous free block)
// and 2·(s / Width) + 1 (next free block) of the link storage; links hold first node numbers,
// kNone for none, and kInUse in the previous word marks a block that is handed out. The link
// storage reserves 8 bytes per node.
//
// Threads: single blocks are taken (AllocateBlock) and given back (ReleaseBlock) under the
// pool's recursive mutex, so several threads may split cells of one tree at once. Runs, the
// return of a base run, client records and all per-node data take no lock.
//
// Each tree that uses the pool takes a client number at construction; its record holds the
// tree's base-grid description, from which neighbour searches read the geometry.

#include <cstdint>
#include <mutex>
#include <vector>

#include "tolvan/inc/TolvanAllocator.h"
#include "tolvan/inc/TreeDataPool.h"

namespace Tlv {

// The base-grid description of one tree, sixteen 32-bit words.
struct TreeClientRecord {
    uint32_t resolutionX, resolutionY, resolutionZ;
    uint32_t borderX, borderY, borderZ;
    uint32_t strideY, strideZ;
    uint32_t totalX, totalY, totalZ;
    uint32_t baseCellCount;
    uint32_t baseCellCountRounded;  // up to a whole number of blocks
    uint32_t originCell;            // the node number of base cell (0, 0, 0)
    uint32_t runStart;              // the first node of the base run
    uint32_t maxDepth;
};
static_assert(sizeof(TreeClientRecord) == 64);

template <typename Id, int Width>
class TreeNodePool : public TolvanAllocator, public DataPoolManager<Id> {
  public:
    static_assert(Width == 4 || Width == 8, "blocks hold the children of one cell");
    static constexpr Id kNone = static_cast<Id>(~Id(0));
    static constexpr Id kInUse = static_cast<Id>(~Id(1));
    static constexpr Id kNodesPerStep = 1024;
    static constexpr uint64_t kLinkBytesPerNode = 8;
    static constexpr Id kMaxNodes = static_cast<Id>(0xFFFF0000u);

    explicit TreeNodePool(const char* name = "node_pool") : TolvanAllocator(name) {}
    virtual const char* GetName() const { return Name(); }
    virtual ~TreeNodePool() = default;

    // Raises the node capacity to at least `count` (whole steps of 1,024 nodes), free-lists the
    // new blocks at the tail in ascending order and grows every data pool. False when the
    // links or a data pool cannot grow: then the capacity and free list stay as they were.
    bool Grow(Id count);
    // The first node of a free block, taken from the head of the free list, growing the pool
    // by the tiered policy when it is empty; kNone when the pool cannot grow.
    Id AllocateBlock();
    // The first node of `count` consecutive nodes (whole blocks), first fit from node 0, or
    // from newly grown capacity when no free run is long enough; kNone when it cannot grow
    // or `count` is 0.
    Id AllocateRun(Id count);
    // Pushes one block at the head of the free list (only while some node is handed out).
    // A block that is not handed out is left alone, so a block is never listed twice.
    void ReleaseBlock(Id first);
    // Gives back a run block by block in node order: the first block at the head, each further
    // block right behind the one before it. Blocks not handed out are skipped.
    void ReleaseRun(Id first, Id count);

    int TakeClient();
    void ReturnClient(int client);
    TreeClientRecord& Client(int client) { return mClients[client]; }
    const TreeClientRecord& Client(int client) const { return mClients[client]; }

    Id FreeCount() const { return mFreeCount; }
    uint32_t GrowthCount() const { return mGrowthCount; }
    Id FreeHead() const { return mFreeHead; }
    Id FreeTail() const { return mFreeTail; }
    Id Previous(Id first) const { return Links()[LinkIndex(first)]; }
    Id Next(Id first) const { return Links()[LinkIndex(first) + 1]; }
    bool IsHandedOut(Id first) const { return Previous(first) == kInUse; }
    std::recursive_mutex& Mutex() { return mMutex; }

  private:
    static uint64_t LinkIndex(Id first) { return 2 * static_cast<uint64_t>(first / Width); }
    Id* Links() { return static_cast<Id*>(Data()); }
    const Id* Links() const { return static_cast<const Id*>(Data()); }
    Id& PreviousOf(Id first) { return Links()[LinkIndex(first)]; }
    Id& NextOf(Id first) { return Links()[LinkIndex(first) + 1]; }
    Id SingleBlockGrowthTarget() const;
    Id FindFreeRun(Id count) const;
    void Unlink(Id first);

    Id mFreeCount = 0;
    uint32_t mGrowthCount = 0;
    std::recursive_mutex mMutex;
    Id mFreeHead = kNone;
    Id mFreeTail = kNone;
    std::vector<TreeClientRecord> mClients;
    std::vector<int32_t> mClientLinks;  // next free client, -1 at the end and for clients in use
    int32_t mFreeClientCount = 0;
    int32_t mFreeClientHead = -1;
};

extern template class TreeNodePool<unsigned int, 4>;
extern template class TreeNodePool<unsigned int, 8>;

}  // namespace Tlv
