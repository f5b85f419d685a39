#pragma once
// A host whose memory hooks count the engine allocator's requests, can fail any one of
// them, and know which blocks are live: for showing that an operation cleans up after
// every possible allocation failure.
//
//   ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
//       KivMesh* copy = source->CopyMesh(false);
//       EXPECT_EQ(copy == nullptr, hooks.FailureHappened());
//       delete copy;
//   });
//
// runs the body once to count its requests, then once more with each request failing in
// turn, and after every run expects no block of the run to be left live. Work that should
// never fail (building the inputs inside the body) goes in hooks.Reliably(...): its
// blocks are tracked, but not counted or failed. Blocks allocated before the hooks were
// installed are released to the heap like any other.
//
// The hooks are process-wide: one instance at a time, on one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "base/source/KivAlloc.h"

class CountingAllocatorHooks {
  public:
    static constexpr int64_t kNever = -1;

    CountingAllocatorHooks() {
        mPreviousMalloc = g3DMallocFunction;
        mPreviousFree = g3DFreeFunction;
        State() = {};
        g3DMallocFunction = &Allocate;
        g3DFreeFunction = &Release;
    }
    ~CountingAllocatorHooks() {
        g3DMallocFunction = mPreviousMalloc;
        g3DFreeFunction = mPreviousFree;
        State() = {};
    }
    CountingAllocatorHooks(const CountingAllocatorHooks&) = delete;
    CountingAllocatorHooks& operator=(const CountingAllocatorHooks&) = delete;

    // Starts a new count; the request with this index (from 0) fails, kNever for none.
    void Restart(int64_t failingRequest) {
        State().requests = 0;
        State().failingRequest = failingRequest;
        State().failureHappened = false;
    }
    int64_t Requests() const { return State().requests; }
    bool FailureHappened() const { return State().failureHappened; }
    std::size_t LiveBlocks() const { return State().live.size(); }

    template <class Work>
    void Reliably(Work&& work) {
        const bool previous = State().reliable;
        State().reliable = true;
        work();
        State().reliable = previous;
    }

  private:
    struct Counters {
        int64_t requests = 0;
        int64_t failingRequest = kNever;
        bool failureHappened = false;
        bool reliable = false;
        std::unordered_set<void*> live;
    };
    static Counters& State() {
        static Counters counters;
        return counters;
    }

    // Called under the engine allocator's lock: the standard heap only.
    static void* Allocate(uint64_t size, const char*, int32_t, bool) {
        Counters& state = State();
        if (!state.reliable) {
            const int64_t request = state.requests++;
            if (request == state.failingRequest) {
                state.failureHappened = true;
                return nullptr;
            }
        }
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block != nullptr) state.live.insert(block);
        return block;
    }
    static void Release(void* block) {
        if (block == nullptr) return;
        State().live.erase(block);
        std::free(block);
    }

    KivMallocHook mPreviousMalloc = nullptr;
    KivFreeHook mPreviousFree = nullptr;
};

// Runs body(hooks) once without failures and then once with each of its requests failing
// in turn; after each run no block allocated during it may be live.
template <class Body>
void ExpectCleanUnderEachAllocationFailure(Body&& body) {
    CountingAllocatorHooks hooks;
    hooks.Restart(CountingAllocatorHooks::kNever);
    body(hooks);
    const int64_t requests = hooks.Requests();
    EXPECT_EQ(hooks.LiveBlocks(), 0u) << "blocks left live by the run without failures";
    EXPECT_GT(requests, 0) << "the body never allocates";
    for (int64_t failing = 0; failing < requests; ++failing) {
        hooks.Restart(failing);
        body(hooks);
        EXPECT_TRUE(hooks.FailureHappened()) << "request " << failing << " was never made";
        EXPECT_EQ(hooks.LiveBlocks(), 0u)
            << "blocks left live when request " << failing << " failed";
    }
}
