#include "base/source/KivScopedSetting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int gLevel = 3;
int gWrites = 0;

int Level() {
    return gLevel;
}

void SetLevel(int level) {
    gLevel = level;
    ++gWrites;
}

using StLevel = KivScopedSetting<&Level, &SetLevel>;

}  // namespace

// Nested scopes and a throw through both leave the value as it was, written back through the
// owner's setter (once per scope on entry and once on exit), never behind its back.
TEST(KivScopedSetting, NestedScopesPutEachValueBackThroughTheSetterAlsoWhenThrown) {
    gLevel = 3;
    gWrites = 0;
    try {
        const StLevel outer(5);
        EXPECT_EQ(Level(), 5);
        {
            const StLevel inner(7);
            EXPECT_EQ(Level(), 7);
            EXPECT_EQ(inner.Saved(), 5);
        }
        EXPECT_EQ(Level(), 5);
        const StLevel thrown(9);
        throw std::runtime_error("walk failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Level(), 3);
    EXPECT_EQ(gWrites, 6);
}
