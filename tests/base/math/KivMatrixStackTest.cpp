/*
 * Exercises two last-in, first-out stacks, one storing 4×4 matrices by value and a nested one
 * storing pointers to matrices. Both are popped past their last entry, where the first yields the
 * identity and the second a null pointer. The stacks are local to a test, so the tests share no
 * state.
 */
#include "base/math/KivMatrixStack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Gives the sixteen elements distinct values, so a lane lost or swapped in storage breaks
// equality.
gml::Matrix4f Filled(float start) {
    gml::Matrix4f m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = start + 0.37f * static_cast<float>(i);
    return m;
}

TEST(KivSSEMatrixStack, PopsInReverseOrderThenTheIdentity) {
    KivSSEMatrixStack stack;
    const gml::Matrix4f a = Filled(1.0f), b = Filled(-3.0f);
    stack.Push(a);
    stack.Push(b);
    EXPECT_EQ(stack.Pop(), b);
    EXPECT_EQ(stack.Pop(), a);
    EXPECT_EQ(stack.Pop(), gml::Matrix4f::Identity());
    EXPECT_EQ(stack.Pop(), gml::Matrix4f::Identity());
}

TEST(KivSSEMatrixStack, KeepsMatricesBitForBitAndIndependentOfTheSource) {
    KivSSEMatrixStack stack;
    gml::Matrix4f m = Filled(0.1f);
    // Equality treats -0 and +0 as the same, and flush-to-zero arithmetic would drop a denormal;
    // the memcmp below shows that both survive.
    m.data()[5] = -0.0f;
    m.data()[6] = std::numeric_limits<float>::denorm_min();
    const gml::Matrix4f original = m;
    stack.Push(m);
    m.data()[0] = 1000.0f;
    const gml::Matrix4f back = stack.Pop();
    EXPECT_EQ(std::memcmp(&back, &original, sizeof back), 0);
}

TEST(KivSSEMatrixStack, DeepStackUnwindsInOrder) {
    // Many pushes, then release with matrices still stored: run under the address
    // sanitizer, this also shows that the destructor frees every block.
    KivSSEMatrixStack stack;
    for (int i = 0; i < 1000; ++i)
        stack.Push(Filled(static_cast<float>(i)));
    // Stops halfway, leaving matrices 0 to 499 for the destructor.
    for (int i = 999; i >= 500; --i)
        ASSERT_EQ(stack.Pop(), Filled(static_cast<float>(i)));
}

TEST(KivSSEMatrixPointerStack, ReturnsPointersLastInFirstOutAndNullWhenEmpty) {
    KivSSEMatrixStack::KivSSEMatrixPointerStack stack;
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
    const gml::Matrix4f a, b;
    stack.Push(&a);
    stack.Push(&b);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_TRUE(stack.IsEmpty());
}

}  // namespace
