/*
 * Exercises the resizing and bounds checking of Array1D over a counting allocator that can be told
 * to refuse a request. The fixture installs that allocator before a test creates its array, so
 * live blocks can be counted and failures forced. The flag given to resize decides whether old
 * elements survive, both when it succeeds and when it fails.
 */
#include "engine/quor/src/Core/QuorArray1D.h"

#include <gtest/gtest.h>

#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using Quor::Array1D;
using quor_test::CountingAllocator;
using quor_test::ScopedGlobalAllocator;

class QuorArray1D : public ::testing::Test {
  protected:
    CountingAllocator allocator;
    // Declared after allocator, so it is constructed after it and destroyed before it; the pointer
    // it holds stays valid throughout.
    ScopedGlobalAllocator scope{&allocator};
};

TEST_F(QuorArray1D, ResizeKeepsThePrefixOnlyWhenAsked) {
    Array1D<int> array;
    EXPECT_EQ(array.size(), 0);
    ASSERT_TRUE(array.resize(5, false));
    EXPECT_TRUE(quor_test::IsAligned(array.data(), 16));
    for (int i = 0; i < 5; ++i)
        array[i] = 10 + i;

    ASSERT_TRUE(array.resize(8, true));
    EXPECT_EQ(array.size(), 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array[i], 10 + i);

    ASSERT_TRUE(array.resize(3, true));
    EXPECT_EQ(array.size(), 3);
    EXPECT_EQ(array[2], 12);
    EXPECT_EQ(allocator.liveBlocks(), 1u);
}

TEST_F(QuorArray1D, FailedResizeKeepsTheContentsOnlyWhenAsked) {
    Array1D<int> array;
    ASSERT_TRUE(array.resize(4, false));
    for (int i = 0; i < 4; ++i)
        array[i] = i;

    allocator.failAllocation(1);
    EXPECT_FALSE(array.resize(100, true));
    ASSERT_EQ(array.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(array[i], i);

    allocator.failAllocation(1);
    // Without the keep flag a refused resize leaves the array empty, with a null data pointer and
    // no live block.
    EXPECT_FALSE(array.resize(100, false));
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST_F(QuorArray1D, AccessOutsideIsReportedAndTouchesNoElement) {
    quor_test::LogCapture log;
    Array1D<int> array;
    ASSERT_TRUE(array.resize(2, false));
    array[0] = 1;
    array[1] = 2;
    // With two elements the valid indices are 0 and 1, so 2 and -1 test both sides of the range.
    array[2] = 99;
    array[-1] = 98;
    EXPECT_NE(log.text().find("[ nX>=0 && nX < mnSize ]"), std::string::npos);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(array[1], 2);
}

}  // namespace
