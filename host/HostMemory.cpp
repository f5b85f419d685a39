/*
 * Allocates from the process heap while keeping running totals, and can swap the engine
 * allocator's two global hooks for this pair during a scope.
 */
#include "host/HostMemory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace marvane_host {

namespace {

std::atomic<int64_t> gAllocations{0};
std::atomic<int64_t> gReleases{0};
std::atomic<int64_t> gLiveBytes{0};

}  // namespace

void* HostAllocate(uint64_t size, const char*, int32_t, bool) {
    // malloc(0) may return null, which would look like a failure, so an empty request takes one
    // byte.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gLiveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
    return block;
}

void HostRelease(void* block) {
    if (block == nullptr) return;
    gReleases.fetch_add(1, std::memory_order_relaxed);
    // The size must be read before the free, and by the same measure as on allocation, so that the
    // live bytes return to zero.
    gLiveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
    std::free(block);
}

HostMemoryCounts HostMemoryCountsNow() {
    HostMemoryCounts counts;
    counts.allocations = gAllocations.load();
    counts.releases = gReleases.load();
    // The counters are loaded one by one, so the figures agree exactly only while no other thread
    // allocates.
    counts.liveBlocks = counts.allocations - counts.releases;
    counts.liveBytes = gLiveBytes.load();
    return counts;
}

ScopedHostMemoryHooks::ScopedHostMemoryHooks()
    : mPreviousMalloc(g3DMallocFunction), mPreviousFree(g3DFreeFunction) {
    g3DMallocFunction = &HostAllocate;
    g3DFreeFunction = &HostRelease;
}

ScopedHostMemoryHooks::~ScopedHostMemoryHooks() {
    g3DMallocFunction = mPreviousMalloc;
    g3DFreeFunction = mPreviousFree;
}

}  // namespace marvane_host
