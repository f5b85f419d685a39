#pragma once
// Test allocators for the ray tracer's memory paths. CountingAllocator hands out blocks at odd
// addresses (so that every aligned placement has to move the object), remembers each live block,
// refuses a chosen allocation, and checks that every block it gets back is one it handed out.
// ScopedGlobalAllocator installs an allocator as the process-wide one for one test.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "engine/quor/src/asset/QuorAllocator.h"

namespace quor_test {

class CountingAllocator final : public Quor::IAllocator {
  public:
    ~CountingAllocator() { EXPECT_TRUE(mLive.empty()) << mLive.size() << " blocks never returned"; }

    void* allocate(std::size_t size) override {
        ++mnAllocations;
        if (mnFailAt != 0 && mnAllocations == mnFailAt) return nullptr;
        if (mbFailAll) return nullptr;
        auto* raw = static_cast<unsigned char*>(std::malloc(size + 2));
        if (raw == nullptr) return nullptr;
        // malloc's blocks are 16-aligned; one byte in makes every block odd.
        unsigned char* block = raw + 1;
        mLive.insert(block);
        return block;
    }

    void free(void* block) override {
        if (block == nullptr) return;
        const auto found = mLive.find(block);
        ASSERT_NE(found, mLive.end()) << "a block that was never handed out came back";
        mLive.erase(found);
        std::free(static_cast<unsigned char*>(block) - 1);
    }

    // Refuses the n-th allocation from now on (1 = the next one); 0 refuses none.
    void failAllocation(int n) { mnFailAt = n == 0 ? 0 : mnAllocations + n; }
    void failAll(bool fail) { mbFailAll = fail; }

    std::size_t liveBlocks() const { return mLive.size(); }
    int allocations() const { return mnAllocations; }

  private:
    std::set<void*> mLive;
    int mnAllocations = 0;
    int mnFailAt = 0;
    bool mbFailAll = false;
};

class ScopedGlobalAllocator {
  public:
    explicit ScopedGlobalAllocator(Quor::IAllocator* allocator)
        : mpPrevious(Quor::GlobalAllocator::mpAllocator) {
        Quor::GlobalAllocator::mpAllocator = allocator;
    }
    ~ScopedGlobalAllocator() { Quor::GlobalAllocator::mpAllocator = mpPrevious; }
    ScopedGlobalAllocator(const ScopedGlobalAllocator&) = delete;
    ScopedGlobalAllocator& operator=(const ScopedGlobalAllocator&) = delete;

  private:
    Quor::IAllocator* mpPrevious;
};

inline bool IsAligned(const void* p, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

}  // namespace quor_test
