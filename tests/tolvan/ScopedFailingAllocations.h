#pragma once
// Makes the engine allocator fail every request of at least `minBytes` while in scope
// (0 fails all of them); smaller requests and all releases go to the process heap.

#include <cstdint>
#include <cstdlib>

#include "base/source/KivAlloc.h"

class ScopedFailingAllocations {
  public:
    explicit ScopedFailingAllocations(uint64_t minBytes = 0) {
        sMinBytes = minBytes;
        mPreviousMalloc = g3DMallocFunction;
        mPreviousFree = g3DFreeFunction;
        g3DMallocFunction = &Allocate;
        g3DFreeFunction = &Release;
    }
    ~ScopedFailingAllocations() {
        g3DMallocFunction = mPreviousMalloc;
        g3DFreeFunction = mPreviousFree;
    }
    ScopedFailingAllocations(const ScopedFailingAllocations&) = delete;
    ScopedFailingAllocations& operator=(const ScopedFailingAllocations&) = delete;

  private:
    static void* Allocate(uint64_t size, const char*, int32_t, bool) {
        return size >= sMinBytes ? nullptr : std::malloc(size);
    }
    static void Release(void* block) { std::free(block); }

    static inline uint64_t sMinBytes = 0;
    KivMallocHook mPreviousMalloc;
    KivFreeHook mPreviousFree;
};
