#pragma once
// Per-node data of the spatial trees. A data pool is a growable array with one element per
// node number; it registers with its node pool (the DataPoolManager), which keeps every
// registered pool large enough for all the nodes it can hand out. A manager keeps at most 32
// pools; a further pool is not registered and is not grown with the nodes.
//
// The element of node n is Data()[n]. Pools take no lock: node numbers are handed out under
// the node pool's mutex, the data behind them belongs to whoever holds the node.

#include <algorithm>
#include <cstdint>

#include "tolvan/inc/TolvanAllocator.h"

namespace Tlv {

template <typename Id>
class TreeDataPoolBase {
  public:
    virtual ~TreeDataPoolBase() = default;
    virtual const char* GetName() const = 0;
    // Room for `nodes` elements; false (contents kept) when the storage cannot grow.
    virtual bool Reserve(Id nodes) = 0;
    // The four-wide trees' name for Reserve.
    bool Resize(Id nodes) { return Reserve(nodes); }
};

template <typename Id>
class DataPoolManager {
  public:
    static constexpr int kMaxPools = 32;

    DataPoolManager() = default;
    DataPoolManager(const DataPoolManager&) = delete;
    DataPoolManager& operator=(const DataPoolManager&) = delete;

    // Registers once; sizes the pool at once when nodes exist. False when 32 pools are
    // registered already (the pool stays unregistered) or the first sizing failed.
    bool Register(TreeDataPoolBase<Id>* pool) {
        if (IsRegistered(pool)) return true;
        if (mPoolCount == kMaxPools) return false;
        mPools[mPoolCount++] = pool;
        return mNodeCapacity == 0 || pool->Reserve(mNodeCapacity);
    }
    void Unregister(const TreeDataPoolBase<Id>* pool) {
        auto* end = mPools + mPoolCount;
        auto* found = std::find(mPools, end, pool);
        if (found == end) return;
        std::copy(found + 1, end, found);
        mPools[--mPoolCount] = nullptr;
    }
    bool IsRegistered(const TreeDataPoolBase<Id>* pool) const {
        return std::find(mPools, mPools + mPoolCount, pool) != mPools + mPoolCount;
    }
    int PoolCount() const { return mPoolCount; }
    Id NodeCapacity() const { return mNodeCapacity; }

  protected:
    // Sizes every registered pool; false when one of them could not grow.
    bool ReserveAll(Id nodes) {
        bool all = true;
        for (int i = 0; i < mPoolCount; ++i)
            all = mPools[i]->Reserve(nodes) && all;
        return all;
    }

    Id mNodeCapacity = 0;

  private:
    int mPoolCount = 0;
    TreeDataPoolBase<Id>* mPools[kMaxPools] = {};
};

// One element of T per node. Width is the tree's block size (4 or 8 children); the capacity
// is kept a multiple of one block's elements.
template <typename T, typename Id, int Width>
class TreeDataPool : public TolvanAllocator, public TreeDataPoolBase<Id> {
  public:
    TreeDataPool(DataPoolManager<Id>& manager, const char* name)
        : TolvanAllocator(name), mManager(&manager) {
        mManager->Register(this);
    }
    ~TreeDataPool() override { mManager->Unregister(this); }

    const char* GetName() const override { return Name(); }
    bool Reserve(Id nodes) override {
        return EnsureCapacity(static_cast<uint64_t>(nodes) * sizeof(T), Width * sizeof(T));
    }

    Id Capacity() const { return static_cast<Id>(CapacityBytes() / sizeof(T)); }
    T* Elements() { return static_cast<T*>(Data()); }
    const T* Elements() const { return static_cast<const T*>(Data()); }
    T& operator[](Id node) { return Elements()[node]; }
    const T& operator[](Id node) const { return Elements()[node]; }

  private:
    DataPoolManager<Id>* mManager;
};

}  // namespace Tlv
