/*
 * Exercises a pool that hands out tree nodes in blocks of W, together with data pools that keep
 * one value per node. The typed tests run each case with blocks of 4 and of 8 nodes, driving
 * allocation, release and growth and then comparing the free list and free count with what was
 * taken. Data pools attach themselves to the node pool on construction, so growing the nodes grows
 * their storage too; injected allocation failures check that a growth which cannot finish changes
 * nothing. The remaining tests cover a data pool's own reserving, client numbers and several
 * threads sharing one pool.
 */
#include "tolvan/inc/TreeNodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "tests/tolvan/ScopedFailingAllocations.h"
#include "tolvan/inc/TreeDataPool.h"

namespace {

// Wraps the block width in a type, because googletest's typed suites are parameterised by types
// and not by integers.
template <int W>
struct Width {
    static constexpr int kWidth = W;
};

template <typename P>
class TreeNodePoolTest : public ::testing::Test {
  protected:
    static constexpr int W = P::kWidth;
    using Pool = Tlv::TreeNodePool<unsigned int, W>;
    using Data = Tlv::TreeDataPool<unsigned int, unsigned int, W>;
    static constexpr unsigned int kNone = Pool::kNone;

    // The capacity of a pool whose link storage is one growth step.
    static unsigned int FirstCapacity(const Pool& pool) {
        // Each node takes 8 bytes of links, so a block takes 8 * W. Dividing and multiplying by
        // that drops a partial block at the end: with W = 4 and 100 usable bytes, 3 blocks of 32
        // bytes fit, giving 96 / 8 = 12 nodes.
        const uint64_t usable = Tlv::TolvanAllocator::kGrowthStep +
                                Tlv::TolvanAllocator::kSpareBytes - pool.StartOffset();
        return static_cast<unsigned int>(usable / (8 * W) * (8 * W) / 8);
    }

    // The free list, walked from its head, is consistent with the links and the free count.
    static void ExpectConsistentFreeList(const Pool& pool) {
        // Trails one block behind the walk, so each back link can be compared with the block just
        // left. It starts at kNone because the head has no predecessor, and it ends as the
        // expected tail; for an empty list both are kNone.
        unsigned int previous = kNone;
        unsigned int count = 0;
        for (unsigned int b = pool.FreeHead(); b != kNone; b = pool.Next(b)) {
            ASSERT_EQ(b % W, 0u);
            ASSERT_FALSE(pool.IsHandedOut(b));
            ASSERT_EQ(pool.Previous(b), previous);
            previous = b;
            // Bounds the walk by the number of blocks in the pool, so links that form a cycle fail
            // here instead of looping for ever.
            ASSERT_LE(++count, pool.NodeCapacity() / W);
        }
        EXPECT_EQ(pool.FreeTail(), previous);
        EXPECT_EQ(count * W, pool.FreeCount());
    }
};

using Widths = ::testing::Types<Width<4>, Width<8>>;
TYPED_TEST_SUITE(TreeNodePoolTest, Widths);

// W + 1 nodes round up to two blocks: with W = 4, a request for 5 nodes takes nodes 0 to 7, the
// free count drops by 8 and the next run starts at node 8.
TYPED_TEST(TreeNodePoolTest, FirstRunGrowsTheLinksByOneStep) {
    constexpr int W = TestFixture::W;
    typename TestFixture::Pool pool;
    EXPECT_EQ(pool.AllocateRun(W + 1), 0u);
    EXPECT_EQ(pool.NodeCapacity(), TestFixture::FirstCapacity(pool));
    EXPECT_EQ(pool.FreeCount(), pool.NodeCapacity() - 2 * W);
    EXPECT_EQ(pool.GrowthCount(), 1u);
    // The next run is the first fit behind it, one block rounded up.
    EXPECT_EQ(pool.AllocateRun(1), static_cast<unsigned int>(2 * W));
    EXPECT_TRUE(pool.IsHandedOut(0) && pool.IsHandedOut(W) && pool.IsHandedOut(2 * W));
    this->ExpectConsistentFreeList(pool);
}

// Takes the free list through its edge cases in order: full to empty by a run, empty to three
// blocks by a release, back to empty one block at a time, and then growth from nothing. Each stage
// relies on the state the one before it left.
TYPED_TEST(TreeNodePoolTest, EmptyingAndRefillingTheFreeList) {
    constexpr int W = TestFixture::W;
    typename TestFixture::Pool pool;
    ASSERT_EQ(pool.AllocateRun(W), 0u);
    // The rest of the pool in one run leaves no free block.
    ASSERT_EQ(pool.AllocateRun(pool.FreeCount()), static_cast<unsigned int>(W));
    EXPECT_EQ(pool.FreeHead(), TestFixture::kNone);
    EXPECT_EQ(pool.FreeTail(), TestFixture::kNone);
    EXPECT_EQ(pool.FreeCount(), 0u);

    // A run of three blocks returned to the empty list stands in ascending order.
    pool.ReleaseRun(4 * W, 3 * W);
    EXPECT_EQ(pool.FreeHead(), static_cast<unsigned int>(4 * W));
    EXPECT_EQ(pool.Next(4 * W), static_cast<unsigned int>(5 * W));
    EXPECT_EQ(pool.FreeTail(), static_cast<unsigned int>(6 * W));
    this->ExpectConsistentFreeList(pool);

    // Single blocks come from the head; the last one empties the list again.
    EXPECT_EQ(pool.AllocateBlock(), static_cast<unsigned int>(4 * W));
    EXPECT_EQ(pool.AllocateBlock(), static_cast<unsigned int>(5 * W));
    EXPECT_EQ(pool.AllocateBlock(), static_cast<unsigned int>(6 * W));
    EXPECT_EQ(pool.FreeHead(), TestFixture::kNone);
    EXPECT_EQ(pool.FreeTail(), TestFixture::kNone);

    // With nothing free, a single block grows the pool and new blocks follow at the tail.
    const unsigned int old = pool.NodeCapacity();
    // The grown part begins where the old capacity ended, so the first new block carries the old
    // capacity as its node number.
    EXPECT_EQ(pool.AllocateBlock(), old);
    EXPECT_GT(pool.NodeCapacity(), old);
    this->ExpectConsistentFreeList(pool);
}

// Enough nodes are free in total, but no two released blocks are neighbours, so a run of two
// blocks has to come from new storage although the free count alone would cover it.
TYPED_TEST(TreeNodePoolTest, ScatteredFreeBlocksServeALongRunFromTheGrownEnd) {
    constexpr int W = TestFixture::W;
    typename TestFixture::Pool pool;
    ASSERT_EQ(pool.AllocateRun(W), 0u);
    ASSERT_EQ(pool.AllocateRun(pool.FreeCount()), static_cast<unsigned int>(W));
    const unsigned int capacity = pool.NodeCapacity();
    // Releases every second block: with W = 4 these start at nodes 0, 8, 16 and so on, each
    // followed by a block still handed out.
    for (unsigned int b = 0; b < capacity; b += 2 * W)
        pool.ReleaseBlock(b);
    const uint32_t growths = pool.GrowthCount();
    EXPECT_EQ(pool.AllocateRun(2 * W), capacity);
    EXPECT_GT(pool.NodeCapacity(), capacity);
    EXPECT_GT(pool.GrowthCount(), growths);
    this->ExpectConsistentFreeList(pool);
}

TYPED_TEST(TreeNodePoolTest, RandomUseAcrossGrowthNeverHandsOutABlockTwiceAndKeepsData) {
    constexpr int W = TestFixture::W;
    typename TestFixture::Pool pool;
    typename TestFixture::Data data(pool, "tags");
    // A fixed seed for each width makes a failure repeatable with the same standard library.
    std::mt19937 rng(1234 + W);
    std::set<unsigned int> live;                              // first nodes of live blocks
    std::vector<std::pair<unsigned int, unsigned int>> held;  // (first node, node count)
    // Added to the node number to form the stored value, so node 40 holds 41. Every node then has
    // a different value, and none of them is zero, which exposes data lost or shifted by a growth.
    unsigned int tag = 1;
    // Records a run as handed out and fills its data. A failed ASSERT inside a lambda leaves just
    // the lambda, so the walk goes on after a failure here.
    const auto take = [&](unsigned int first, unsigned int count) {
        ASSERT_NE(first, TestFixture::kNone);
        for (unsigned int b = first; b < first + count; b += W)
            ASSERT_TRUE(live.insert(b).second) << "block " << b << " handed out twice";
        for (unsigned int n = first; n < first + count; ++n)
            data[n] = tag + n;
        held.emplace_back(first, count);
    };
    const auto verify = [&] {
        for (const auto& [first, count] : held)
            for (unsigned int n = first; n < first + count; ++n)
                ASSERT_EQ(data[n], tag + n);
        // Free and held nodes together must make up the whole pool; a block lost or counted twice
        // breaks the sum.
        EXPECT_EQ(pool.FreeCount() + live.size() * W, pool.NodeCapacity());
        TestFixture::ExpectConsistentFreeList(pool);
    };

    std::uniform_int_distribution<int> op(0, 99);
    take(pool.AllocateRun(9 * W), 9 * W);
    const unsigned int firstCapacity = pool.NodeCapacity();
    for (int step = 0; step < 100000; ++step) {
        const int o = op(rng);
        // Out of 100 draws, 75 take a block, 2 take a run and 23 give something back, so holdings
        // pile up and force growth. An empty list also leads here, because held.size() - 1 below
        // would wrap around.
        if (o < 75 || held.empty()) {
            const unsigned int first = pool.AllocateBlock();
            take(first, W);
        } else if (o < 77) {
            const unsigned int count = std::uniform_int_distribution<unsigned int>(1, 40)(rng);
            // The pool hands out whole blocks, so the bookkeeping must use the rounded count: 9
            // nodes become 12 with W = 4 and 16 with W = 8.
            const unsigned int rounded = (count + W - 1) / W * W;
            take(pool.AllocateRun(count), rounded);
        } else {
            const size_t i = std::uniform_int_distribution<size_t>(0, held.size() - 1)(rng);
            const auto [first, count] = held[i];
            // A short run that was rounded to one block also goes back through ReleaseBlock, so
            // blocks taken by one call are returned by the other.
            if (count == W) {
                pool.ReleaseBlock(first);
            } else {
                pool.ReleaseRun(first, count);
            }
            for (unsigned int b = first; b < first + count; b += W)
                live.erase(b);
            // Fills the gap with the last entry, as the order of the list has no meaning. This
            // also holds when i is the last entry itself.
            held[i] = held.back();
            held.pop_back();
        }
        if (step % 25000 == 0) verify();
    }
    EXPECT_GT(pool.NodeCapacity(), firstCapacity) << "the walk never grew the pool";
    EXPECT_GE(data.Capacity(), pool.NodeCapacity());
    verify();
}

TYPED_TEST(TreeNodePoolTest, OnlyThirtyTwoDataPoolsGrowWithTheNodes) {
    constexpr int W = TestFixture::W;
    typename TestFixture::Pool pool;
    // Declared after the node pool so that it is destroyed first: the data pools unregister from
    // the node pool as they go.
    std::vector<std::unique_ptr<typename TestFixture::Data>> pools;
    for (int i = 0; i < 33; ++i)
        pools.push_back(std::make_unique<typename TestFixture::Data>(pool, "p"));
    EXPECT_EQ(pool.PoolCount(), 32);
    EXPECT_TRUE(pool.Register(pools[0].get()));  // a second registration counts once
    EXPECT_EQ(pool.PoolCount(), 32);
    EXPECT_FALSE(pool.IsRegistered(pools[32].get()));
    ASSERT_TRUE(pool.Grow(W));
    EXPECT_GE(pools[31]->Capacity(), pool.NodeCapacity());
    // The 33rd data pool was turned away, so the growth passed it by and it still has no storage.
    EXPECT_EQ(pools[32]->Capacity(), 0u);
    // A pool registered once nodes exist is sized at once.
    pools.erase(pools.begin());  // unregisters
    typename TestFixture::Data late(pool, "late");
    EXPECT_GE(late.Capacity(), pool.NodeCapacity());
}

// Covers two failures: growth where a data pool cannot follow, and growth where no memory is to be
// had. In both, the old capacity and the stored value must survive, and a later growth must
// succeed.
TYPED_TEST(TreeNodePoolTest, FailedGrowthKeepsCapacityAndHandsOutNothing) {
    constexpr int W = TestFixture::W;
    typename TestFixture::Pool pool;
    typename TestFixture::Data data(pool, "values");
    ASSERT_EQ(pool.AllocateRun(W), 0u);
    data[0] = 77;
    const unsigned int capacity = pool.NodeCapacity();
    const unsigned int freeCount = pool.FreeCount();
    {
        // The link storage of the grown pool (8 bytes a node) may be had, the data pool's
        // block (4 bytes a node) may not.
        ScopedFailingAllocations fail(uint64_t{4} * 4 * capacity);
        EXPECT_FALSE(pool.Grow(4 * capacity));
        EXPECT_EQ(pool.NodeCapacity(), capacity);
        EXPECT_EQ(pool.FreeCount(), freeCount);
        // One node more than is free cannot be served without growing, so the failure surfaces as
        // kNone.
        EXPECT_EQ(pool.AllocateRun(pool.FreeCount() + 1), TestFixture::kNone);
    }
    {
        ScopedFailingAllocations fail;
        // Exactly the free nodes are asked for, which needs no allocation and succeeds even now.
        // It leaves nothing free, so the single block after it has to grow the pool and fails.
        ASSERT_NE(pool.AllocateRun(pool.FreeCount()), TestFixture::kNone);
        EXPECT_EQ(pool.AllocateBlock(), TestFixture::kNone);
        EXPECT_EQ(pool.NodeCapacity(), capacity);
    }
    EXPECT_EQ(data[0], 77u);
    EXPECT_TRUE(pool.Grow(4 * capacity));
    EXPECT_GE(data.Capacity(), pool.NodeCapacity());
    EXPECT_EQ(data[0], 77u);
    this->ExpectConsistentFreeList(pool);
}

TEST(TreeDataPool, FailedReserveKeepsContentsAndCapacity) {
    Tlv::TreeNodePool<unsigned int, 8> nodes;
    Tlv::TreeDataPool<float, unsigned int, 8> values(nodes, "a_name_longer_than_sixteen");
    EXPECT_STREQ(values.GetName(), "a_name_longer_th");
    ASSERT_TRUE(values.Reserve(100));
    values[99] = 2.5f;
    const unsigned int capacity = values.Capacity();
    // Capacity is kept in whole blocks, so reserving 100 values with blocks of 8 gives at least
    // 104.
    EXPECT_EQ(capacity % 8, 0u);
    {
        ScopedFailingAllocations fail;
        EXPECT_TRUE(values.Reserve(capacity));  // covered: nothing to allocate
        EXPECT_FALSE(values.Reserve(capacity + 1));
    }
    EXPECT_EQ(values.Capacity(), capacity);
    EXPECT_EQ(values[99], 2.5f);
    ASSERT_TRUE(values.Resize(capacity + 1));
    EXPECT_EQ(values[99], 2.5f);
}

// A returned number is given out again before a new one: after 1 comes back, the next takers get 1
// and then 3. The entry written for client 2 must keep its contents through this.
TEST(TreeNodePool, ClientNumbersAreReusedAndTheTableGrows) {
    Tlv::TreeNodePool<unsigned int, 4> pool;
    EXPECT_EQ(pool.TakeClient(), 0);
    EXPECT_EQ(pool.TakeClient(), 1);
    EXPECT_EQ(pool.TakeClient(), 2);  // grown from 2 to 6 entries
    pool.Client(2).resolutionX = 9;
    pool.ReturnClient(1);
    EXPECT_EQ(pool.TakeClient(), 1);
    EXPECT_EQ(pool.TakeClient(), 3);
    EXPECT_EQ(pool.Client(2).resolutionX, 9u);
}

}  // namespace

namespace {

// Several threads splitting cells of one tree take and return child blocks under the pool's
// mutex, across growth of the pool.
TEST(TreeNodePoolThreaded, ConcurrentBlocksAreNeverSharedAcrossThreads) {
    using Pool = Tlv::TreeNodePool<unsigned int, 8>;
    Pool pool;
    Tlv::TreeDataPool<unsigned int, unsigned int, 8> unused(pool, "grows_along");
    // This block is not recorded in any thread's list, which is why the final sum adds one to the
    // number of blocks kept.
    ASSERT_NE(pool.AllocateRun(8), Pool::kNone);
    constexpr int kThreads = 4;
    constexpr int kBlocksPerThread = 12000;  // together beyond the first capacity
    // Sized before the threads start, so the outer vector does not move while they run. Each
    // thread writes to its own inner vector, which leaves the pool as the one shared object they
    // change.
    std::vector<std::vector<unsigned int>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&pool, &taken, t] {
            std::mt19937 rng(t);
            std::vector<unsigned int>& mine = taken[t];
            for (int i = 0; i < kBlocksPerThread; ++i) {
                mine.push_back(pool.AllocateBlock());
                if (rng() % 4 == 0) {
                    pool.ReleaseBlock(mine.back());
                    mine.pop_back();
                }
            }
        });
    // Joining comes before the lists are read and before the pool goes out of scope.
    for (auto& thread : threads)
        thread.join();
    std::vector<unsigned int> all;
    for (const auto& mine : taken)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    // Sorting puts equal numbers side by side, so a block given to two threads shows up as an
    // adjacent pair.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front() % 8, 0u);
    EXPECT_NE(all.back(), Pool::kNone);
    EXPECT_GT(pool.GrowthCount(), 1u);
    EXPECT_EQ(pool.FreeCount() + 8 * (all.size() + 1), pool.NodeCapacity());
}

}  // namespace
