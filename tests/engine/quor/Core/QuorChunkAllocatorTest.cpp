/*
 * Checks how ChunkAllocator carves runs of elements out of larger chunks, when it opens a new
 * chunk and how it gives memory back. Runs are handed out one after another from the current
 * chunk; a run that does not fit closes that chunk, even if room is left. The chunk size is set
 * before the first allocation, and the counting allocator of the fixture shows whether clear and
 * the destructor return every block. The last test repeats one fill while refusing a different
 * allocation each time.
 */
#include "engine/quor/src/Core/QuorChunkAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/engine/quor/asset/QuorCountingAllocator.h"

namespace {

using Quor::ChunkAllocator;
using quor_test::CountingAllocator;
using quor_test::ScopedGlobalAllocator;

struct alignas(8) LeafEntry {
    const void* triangle;
};
// Eight floats and four 32-bit integers make 48 bytes, a multiple of 16, so consecutive elements
// of a run stay aligned as well.
struct alignas(16) VectorNode {
    float bounds[8];
    uint32_t children[4];
};

class QuorChunkAllocator : public ::testing::Test {
  protected:
    CountingAllocator allocator;
    ScopedGlobalAllocator scope{&allocator};
};

TEST_F(QuorChunkAllocator, LargeRequestsGetChunksOfTheirOwnSize) {
    ChunkAllocator<LeafEntry> pool;
    pool.setChunkSize(1024);

    LeafEntry* first = pool.allocate(2);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(pool.getChunkCount(), 1);
    EXPECT_EQ(pool.getChunk(0)->count, 1024u);

    LeafEntry* fits = pool.allocate(600);  // 1022 left: the same chunk
    EXPECT_EQ(fits, first + 2);
    EXPECT_EQ(pool.getChunkCount(), 1);

    LeafEntry* own = pool.allocate(600);  // 422 left: a chunk of exactly 600
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(pool.getChunkCount(), 2);
    EXPECT_EQ(pool.getChunk(1)->count, 600u);
    EXPECT_EQ(own, pool.getChunk(1)->storage);

    LeafEntry* small = pool.allocate(2);  // the 600 chunk is full: a standard chunk
    ASSERT_EQ(pool.getChunkCount(), 3);
    EXPECT_EQ(pool.getChunk(2)->count, 1024u);
    EXPECT_EQ(small, pool.getChunk(2)->storage);

    LeafEntry* huge = pool.allocate(5000);
    ASSERT_NE(huge, nullptr);
    ASSERT_EQ(pool.getChunkCount(), 4);
    EXPECT_EQ(pool.getChunk(3)->count, 5000u);
    // The standard chunk before it still had room, but a request that did not fit closed it:
    // the next small run opens a fresh chunk.
    LeafEntry* after = pool.allocate(2);
    ASSERT_EQ(pool.getChunkCount(), 5);
    EXPECT_EQ(after, pool.getChunk(4)->storage);
}

TEST_F(QuorChunkAllocator, RunsAreDisjointAlignedAndWritable) {
    ChunkAllocator<VectorNode> pool;
    pool.setChunkSize(64);
    std::vector<std::pair<VectorNode*, int>> runs;
    for (int i = 0; i < 200; ++i) {
        // Lengths vary from 1 to 40, for example 1 + 39 = 40 at i = 3, so no run exceeds the chunk
        // of 64 but many miss the room left.
        const int n = 1 + (i * 13) % 40;
        VectorNode* run = pool.allocate(n);
        ASSERT_NE(run, nullptr);
        ASSERT_TRUE(quor_test::IsAligned(run, 16));
        for (int k = 0; k < n; ++k)
            run[k].children[0] = static_cast<uint32_t>(i);
        runs.emplace_back(run, n);
    }
    // Compared only after all runs are written, so that a later run overlapping an earlier one
    // shows up as a foreign number.
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (int k = 0; k < runs[i].second; ++k)
            ASSERT_EQ(runs[i].first[k].children[0], i) << "run " << i << " was overwritten";
}

TEST_F(QuorChunkAllocator, ClearGivesEverythingBackAndKeepsTheChunkSize) {
    ChunkAllocator<LeafEntry> pool;
    pool.setChunkSize(16);
    // A chunk of 16 holds five runs of 3 with one element left over, so the fifty runs spread over
    // several chunks.
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(pool.allocate(3), nullptr);
    EXPECT_GT(allocator.liveBlocks(), 0u);
    pool.clear();
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(pool.getCurrentChunk(), nullptr);
    // Clearing an already empty pool must be harmless.
    pool.clear();
    EXPECT_EQ(pool.getChunkSize(), 16u);
    ASSERT_NE(pool.allocate(1), nullptr);
    ASSERT_EQ(pool.getChunkCount(), 1);
    EXPECT_EQ(pool.getChunk(0)->count, 16u);
}

// Refusing each allocation of a small fill in turn: the refused request (and only that
// kind of step) yields null, the pool goes on serving, and every block comes back.
TEST_F(QuorChunkAllocator, FailingEachAllocationInTurnNeverCrashesOrLeaks) {
    int allocationsOfAFullRun = 0;
    // Pass 0 refuses nothing and only measures how many allocations a fill makes; later passes
    // refuse that numbered allocation.
    for (int failAt = 0;; ++failAt) {
        const int before = allocator.allocations();
        allocator.failAllocation(failAt);
        {
            ChunkAllocator<VectorNode> pool;
            pool.setChunkSize(8);
            int refused = 0;
            for (int i = 0; i < 60; ++i) {
                // Lengths run from 1 to 11, so some exceed the chunk size of 8: i = 2 gives 1 + 10
                // = 11.
                const int n = 1 + (i * 5) % 11;
                VectorNode* run = pool.allocate(n);
                if (run == nullptr) {
                    ++refused;
                    continue;
                }
                for (int k = 0; k < n; ++k)
                    run[k].children[3] = 7;
            }
            EXPECT_LE(refused, 1) << "refusing allocation " << failAt;
        }
        if (failAt == 0) allocationsOfAFullRun = allocator.allocations() - before;
        // Disarms a refusal that was never reached, so it cannot carry over into later
        // allocations.
        allocator.failAllocation(0);
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "refusing allocation " << failAt;
        if (failAt > allocationsOfAFullRun) break;
    }
    EXPECT_GT(allocationsOfAFullRun, 10);
}

}  // namespace
