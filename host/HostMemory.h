#pragma once
// The host's memory hooks for the engine allocator: the process heap, with every block
// counted, so that a test can see the engine give back all it took. The same pair serves
// the plug-in (through the render record) and the host's own copy of the allocator
// (ScopedHostMemoryHooks), so a block may be taken on one side and released on the other;
// since the blocks are the heap's own, they also mix safely with blocks that either side
// took from the heap while no hook was set.
//
// The hooks are called from any thread, the ray tracer's workers included; the counters
// are atomics and take no lock.

#include <cstdint>

#include "base/source/KivAlloc.h"

namespace marvane_host {

struct HostMemoryCounts {
    int64_t allocations = 0;
    int64_t releases = 0;  // of non-null blocks
    int64_t liveBlocks = 0;
    int64_t liveBytes = 0;  // as the heap reports the blocks' usable sizes
};

void* HostAllocate(uint64_t size, const char* file, int32_t line, bool throwFlag);
void HostRelease(void* block);

HostMemoryCounts HostMemoryCountsNow();

// Points the host's own engine allocator at the hooks above for the object's life, and
// puts back the previous hooks afterwards. Make it before the first scene record.
class ScopedHostMemoryHooks {
  public:
    ScopedHostMemoryHooks();
    ~ScopedHostMemoryHooks();
    ScopedHostMemoryHooks(const ScopedHostMemoryHooks&) = delete;
    ScopedHostMemoryHooks& operator=(const ScopedHostMemoryHooks&) = delete;

  private:
    KivMallocHook mPreviousMalloc;
    KivFreeHook mPreviousFree;
};

}  // namespace marvane_host
