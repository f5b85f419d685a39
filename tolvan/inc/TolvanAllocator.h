#pragma once
// A growable raw memory block, the storage under every pool of the spatial trees.
//
// Storage grows in whole MiB steps plus 512 spare bytes; the data starts at an offset below
// 512 bytes into the block (the next 512-byte boundary), so the usable capacity is the block
// size minus that offset, cut down to a multiple of the caller's granule. Growth keeps the
// old contents. A failed growth changes nothing. Blocks come from the engine allocator
// without the throw flag, so a failure is reported, never thrown.
//
// Not thread-safe: the owner serialises every call.

#include <cstdint>

namespace Tlv {

class TolvanAllocator {
  public:
    static constexpr uint64_t kGrowthStep = 1u << 20;
    static constexpr uint64_t kSpareBytes = 512;
    static constexpr int kNameLength = 16;

    explicit TolvanAllocator(const char* name = nullptr);
    ~TolvanAllocator();
    TolvanAllocator(const TolvanAllocator&) = delete;
    TolvanAllocator& operator=(const TolvanAllocator&) = delete;

    // Makes at least `bytes` usable, the capacity a multiple of `granule` (a divisor of
    // 1 MiB). True when the capacity covers them afterwards; false leaves everything as it was.
    bool EnsureCapacity(uint64_t bytes, uint64_t granule);
    // Frees the block; the allocator is empty again.
    void ReleaseStorage();

    const char* Name() const { return mName; }
    void SetName(const char* name);
    void* Data() { return mData; }
    const void* Data() const { return mData; }
    uint64_t CapacityBytes() const { return mCapacity; }
    uint64_t BlockSize() const { return mBlockSize; }
    uint32_t StartOffset() const { return mStartOffset; }

  private:
    uint64_t mBlockSize = 0;
    uint64_t mValidSize = 0;  // the extent preserved when the block moves
    uint32_t mStartOffset = 0;
    uint64_t mCapacity = 0;
    char mName[kNameLength + 1] = {};
    unsigned char* mBlock = nullptr;
    unsigned char* mData = nullptr;
};

}  // namespace Tlv
