/*
 * Tests GrowableArray for growth, shrinking, element lifetime and behaviour when memory is
 * refused. Plain integers show sizes and values, while reference-counted and uniquely owned
 * objects show whether each element is moved, released or destroyed exactly when it should be. A
 * live-object counter is shared by the tests, so each has to end with its objects gone. Near the
 * end, a std::vector serves as a model that the array must match after each step of a script,
 * whichever allocation is refused.
 */
#include "engine/quor/src/Core/QuorGrowableArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using Quor::GrowableArray;
using Quor::Ref;
using quor_test::CountingAllocator;
using quor_test::ScopedGlobalAllocator;

// A counted object that knows its name and how many of its kind are alive.
class Tracked : public Quor::RefCountedObject {
  public:
    explicit Tracked(int id) : mnId(id) { ++sLive; }
    ~Tracked() override { --sLive; }
    int id() const { return mnId; }
    // Shared by all instances: constructors raise it and destructors lower it, so a leaked element
    // or a missing release shows as a wrong count.
    static inline int sLive = 0;

  private:
    int mnId;
};

class QuorGrowableArray : public ::testing::Test {
  protected:
    CountingAllocator allocator;
    ScopedGlobalAllocator scope{&allocator};
};

TEST_F(QuorGrowableArray, AppendDoublesFromEightAndRemovalHalvesOnceBelowHalfFull) {
    GrowableArray<int> array;
    EXPECT_EQ(array.capacity(), 0);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(array.append(i));
    EXPECT_EQ(array.capacity(), 8);
    ASSERT_TRUE(array.append(8));
    EXPECT_EQ(array.capacity(), 16);
    EXPECT_TRUE(quor_test::IsAligned(array.data(), 16));

    GrowableArray<int> halving;
    // Without the keep flag this only reserves room: the size is 0 and the capacity 32, ready for
    // the sixteen appends.
    ASSERT_TRUE(halving.resize(32, false));
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(halving.append(i));
    // Going from 16 to 15 elements drops below half of 32, so the capacity falls to 16.
    halving.removeLast();
    EXPECT_EQ(halving.size(), 15);
    EXPECT_EQ(halving.capacity(), 16);
    while (halving.size() > 7)
        halving.removeLast();
    // Seven is below half of 16 as well, yet the capacity is expected to stay at 16.
    EXPECT_EQ(halving.capacity(), 16);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(halving[i], i);
}

TEST_F(QuorGrowableArray, RemovalIsUnorderedAndDestroysOnlyTheLastSlot) {
    GrowableArray<Ref<Tracked>> array;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(array.append(Ref<Tracked>(new Tracked(i))));
    EXPECT_EQ(Tracked::sLive, 5);

    array.removeAt(4);  // the last: only it goes
    ASSERT_EQ(array.size(), 4);
    EXPECT_EQ(Tracked::sLive, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(array[i]->id(), i);

    array.removeAt(1);  // the former last now sits at 1
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(Tracked::sLive, 3);
    EXPECT_EQ(array[0]->id(), 0);
    EXPECT_EQ(array[1]->id(), 3);
    EXPECT_EQ(array[2]->id(), 2);
    // A count of 1 means the array holds the sole reference; a stale copy left behind by the
    // removal would make it 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array[i]->getReferenceCount(), 1u);
}

TEST_F(QuorGrowableArray, ResizeKeepingContentsReleasesTheDroppedReferences) {
    {
        GrowableArray<Ref<Tracked>> array;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(array.append(Ref<Tracked>(new Tracked(i))));
        // Elements 3 and 4 do not fit the new capacity, so their references must be released while
        // the first three move over intact.
        ASSERT_TRUE(array.resize(3, true));
        EXPECT_EQ(array.size(), 3);
        EXPECT_EQ(array.capacity(), 3);
        EXPECT_EQ(Tracked::sLive, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(array[i]->id(), i);
            EXPECT_EQ(array[i]->getReferenceCount(), 1u);
        }
        ASSERT_TRUE(array.resize(10, false));
        EXPECT_EQ(array.size(), 0);
        EXPECT_EQ(Tracked::sLive, 0);
        // Leaves one element in the array so that its destructor has something to release at the
        // end of the scope.
        ASSERT_TRUE(array.append(Ref<Tracked>(new Tracked(9))));
    }
    EXPECT_EQ(Tracked::sLive, 0);
}

TEST_F(QuorGrowableArray, SetSizeDefaultConstructsAndDestroys) {
    GrowableArray<Ref<Tracked>> array;
    ASSERT_TRUE(array.setSize(3));
    EXPECT_EQ(array.capacity(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(array[i]);
    // The array slot becomes the only owner, so shrinking to two elements must destroy the object.
    array[2] = new Tracked(2);
    ASSERT_TRUE(array.setSize(2));
    EXPECT_EQ(Tracked::sLive, 0);

    GrowableArray<int> numbers;
    ASSERT_TRUE(numbers.append(7));
    // Existing values survive the growth, and the nineteen new integers must read as zero rather
    // than hold leftover memory.
    ASSERT_TRUE(numbers.setSize(20));
    EXPECT_EQ(numbers[0], 7);
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(numbers[i], 0);
}

TEST_F(QuorGrowableArray, AppendingAnOwnElementSurvivesTheGrowth) {
    GrowableArray<Ref<Tracked>> array;
    // Eight elements fill the first capacity exactly, so the next append has to move the storage.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(array.append(Ref<Tracked>(new Tracked(i))));
    ASSERT_TRUE(array.append(array[0]));  // the storage moves while the value is read
    EXPECT_EQ(array[8]->id(), 0);
    // Elements 0 and 8 now refer to the same object, hence two references.
    EXPECT_EQ(array[0]->getReferenceCount(), 2u);
}

TEST_F(QuorGrowableArray, FailedGrowthKeepsTheContents) {
    GrowableArray<Ref<Tracked>> array;
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(array.append(Ref<Tracked>(new Tracked(i))));
    allocator.failAllocation(1);
    EXPECT_FALSE(array.append(Ref<Tracked>(new Tracked(8))));
    ASSERT_EQ(array.size(), 8);
    EXPECT_EQ(array.capacity(), 8);
    // The refused object was held only by the temporary passed to append, so it is gone once that
    // statement ends.
    EXPECT_EQ(Tracked::sLive, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(array[i]->id(), i);

    allocator.failAllocation(1);
    EXPECT_FALSE(array.setSize(9));
    EXPECT_EQ(array.size(), 8);
    // A refusal applies to one allocation only, so the same append succeeds when tried again.
    ASSERT_TRUE(array.append(Ref<Tracked>(new Tracked(8))));
    EXPECT_EQ(array.size(), 9);
}

// Owning pointers, which cannot be copied, move through growth and removal; a refused growth
// destroys the element it was given and keeps the rest.
TEST_F(QuorGrowableArray, OwningElementsMoveAndARefusedOneIsDestroyed) {
    {
        GrowableArray<std::unique_ptr<Tracked>> array;
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(array.append(std::make_unique<Tracked>(i)));
        allocator.failAllocation(1);
        EXPECT_FALSE(array.append(std::make_unique<Tracked>(8)));
        EXPECT_EQ(Tracked::sLive, 8);
        ASSERT_TRUE(array.append(std::make_unique<Tracked>(8)));
        EXPECT_EQ(array.capacity(), 16);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(array[i]->id(), i);
        // Removal moves the last element, number 8, into position 2 and destroys number 2, leaving
        // eight alive.
        array.removeAt(2);
        EXPECT_EQ(Tracked::sLive, 8);
        EXPECT_EQ(array[2]->id(), 8);
    }
    EXPECT_EQ(Tracked::sLive, 0);
}

// A script of appends, removals, resizes and size changes, run once per allocation with
// that allocation refused: the array always equals a model that takes only the steps
// that succeeded, and every block returns to the allocator.
TEST_F(QuorGrowableArray, FailingEachAllocationInTurnKeepsTheArrayConsistent) {
    int allocationsOfAFullRun = 0;
    for (int failAt = 0;; ++failAt) {
        {
            const int before = allocator.allocations();
            allocator.failAllocation(failAt);
            GrowableArray<int> array;
            std::vector<int> model;
            // Compares size and every value with the model after each step; a failed ASSERT leaves
            // only this lambda, not the whole test.
            auto check = [&] {
                ASSERT_EQ(array.size(), static_cast<int>(model.size()));
                ASSERT_LE(array.size(), array.capacity());
                for (int i = 0; i < array.size(); ++i)
                    ASSERT_EQ(array[i], model[i]);
            };
            for (int i = 0; i < 40; ++i) {
                // The model grows only when the array reports success, so a refused append has to
                // leave the array unchanged.
                if (array.append(i)) model.push_back(i);
                check();
            }
            for (int i = 0; i < 30; ++i) {
                // At most one append was refused, so at least 39 elements exist before these 30
                // removals and the divisor never reaches zero. In the unrefused pass, i = 6 sees
                // 34 elements and removes index 42 % 34 = 8.
                const int at = (i * 7) % array.size();
                array.removeAt(at);
                // Mirrors the unordered removal: the last value replaces the removed one and the
                // end is dropped. If the index is the last, the assignment changes nothing.
                model[at] = model.back();
                model.pop_back();
                check();
            }
            // The minimum keeps the model from growing, because a resize that keeps contents can
            // only drop elements, not add them.
            if (array.resize(5, true)) model.resize(std::min<std::size_t>(model.size(), 5));
            check();
            // After a successful shrink this grows from 5 to 12, so seven zeros are added to the
            // model.
            if (array.setSize(12)) model.resize(12, 0);
            check();
            if (failAt == 0) allocationsOfAFullRun = allocator.allocations() - before;
        }
        allocator.failAllocation(0);
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "refusing allocation " << failAt;
        // Stops once the refused number lies beyond the measured count, so every allocation of the
        // full script has had its turn.
        if (failAt > allocationsOfAFullRun) break;
    }
    EXPECT_GT(allocationsOfAFullRun, 5);
}

TEST_F(QuorGrowableArray, MisuseIsReportedAndChangesNothing) {
    quor_test::LogCapture log;
    GrowableArray<int> array;
    array.removeLast();
    EXPECT_NE(log.text().find("FAILED QUOR_KIV_ASSERT"), std::string::npos);
    EXPECT_NE(log.text().find("[ mnSize!=0 ]"), std::string::npos);
    EXPECT_EQ(array.size(), 0);

    // Drops the report of removeLast, so the search below sees only what the bad index produced.
    log.clear();
    ASSERT_TRUE(array.append(5));
    array[3] = 9;
    EXPECT_NE(log.text().find("[ nX>=0 && nX < mnSize ]"), std::string::npos);
    EXPECT_EQ(array.size(), 1);
    EXPECT_EQ(array[0], 5);
}

}  // namespace
