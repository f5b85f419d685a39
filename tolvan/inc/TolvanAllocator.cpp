/*
 * Keeps one raw block and grows it on demand: a covered request returns at once, then slack in the
 * current block is tried, then a larger block replaces it. Growth can move the data, so pointers
 * from Data() must be fetched again.
 */
#include "tolvan/inc/TolvanAllocator.h"

#include <algorithm>
#include <cstring>

#include "base/source/KivAlloc.h"

namespace Tlv {

namespace {

uint64_t RoundUp(uint64_t value, uint64_t step) {
    return (value + step - 1) / step * step;
}

}  // namespace

TolvanAllocator::TolvanAllocator(const char* name) {
    SetName(name);
}

TolvanAllocator::~TolvanAllocator() {
    ReleaseStorage();
}

void TolvanAllocator::SetName(const char* name) {
    std::memset(mName, 0, sizeof(mName));
    // The zeroed array is one byte longer than the copy limit, so a cut name stays terminated.
    if (name != nullptr) std::strncpy(mName, name, kNameLength);
}

bool TolvanAllocator::EnsureCapacity(uint64_t bytes, uint64_t granule) {
    if (bytes <= mCapacity) return true;
    const uint64_t wanted = RoundUp(bytes, granule);
    // Succeeds only when the granule changes: 1,049,088 bytes at offset 0 give capacity 1,048,576
    // for granule 1024, but all for 512.
    if (mBlock != nullptr && wanted <= mBlockSize - mStartOffset) {
        mValidSize = mBlockSize;
        mCapacity = (mBlockSize - mStartOffset) / granule * granule;
        return true;
    }
    const uint64_t newSize = RoundUp(wanted, kGrowthStep) + kSpareBytes;
    auto* block = static_cast<unsigned char*>(KIV_ALLOC(newSize, false));
    if (block == nullptr) return false;
    const auto address = reinterpret_cast<uintptr_t>(block);
    // Address remainder 16 gives 496; the outer remainder turns 512 into 0.
    const auto offset = static_cast<uint32_t>((kSpareBytes - address % kSpareBytes) % kSpareBytes);
    if (mBlock != nullptr) {
        const uint64_t preserved = std::min(mValidSize - mStartOffset, newSize - offset);
        std::memcpy(block + offset, mData, preserved);
        KivMemoryFree(mBlock);
    }
    mBlock = block;
    mBlockSize = newSize;
    mValidSize = newSize;
    mStartOffset = offset;
    mData = block + offset;
    mCapacity = (newSize - offset) / granule * granule;
    return true;
}

void TolvanAllocator::ReleaseStorage() {
    if (mBlock != nullptr) KivMemoryFree(mBlock);
    // Cleared so that the destructor cannot free the block again.
    mBlock = nullptr;
    mData = nullptr;
    mBlockSize = 0;
    mValidSize = 0;
    mStartOffset = 0;
    mCapacity = 0;
}

}  // namespace Tlv
