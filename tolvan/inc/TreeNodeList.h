#pragma once
// A growable list of node numbers kept beside a tree (the adaptive grid's coarsening list).
// Its logical capacity starts at 4,096 bytes and doubles; the storage behind it grows in whole
// MiB steps like every tree pool, keeping the entries.

#include <cstdint>

#include "tolvan/inc/TolvanAllocator.h"

namespace Tlv {

template <typename Id>
class TreeNodeList {
  public:
    static constexpr uint64_t kFirstCapacityBytes = 4096;

    // False, with the list unchanged, when it cannot grow.
    bool Append(Id node) {
        if ((static_cast<uint64_t>(mCount) + 1) * sizeof(Id) > mCapacityBytes) {
            const uint64_t grown = mCapacityBytes == 0 ? kFirstCapacityBytes : 2 * mCapacityBytes;
            if (!mStorage.EnsureCapacity(grown, sizeof(Id))) return false;
            mCapacityBytes = grown;
        }
        static_cast<Id*>(mStorage.Data())[mCount++] = node;
        return true;
    }
    void Clear() { mCount = 0; }
    uint32_t Count() const { return mCount; }
    uint64_t CapacityBytes() const { return mCapacityBytes; }
    Id operator[](uint32_t i) const { return static_cast<const Id*>(mStorage.Data())[i]; }

  private:
    TolvanAllocator mStorage;
    uint32_t mCount = 0;
    uint64_t mCapacityBytes = 0;
};

}  // namespace Tlv
