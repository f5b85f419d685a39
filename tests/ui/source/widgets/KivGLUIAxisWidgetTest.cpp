// The axis widget's handles by mesh name, with the clone mark, and its handle groups.

#include "ui/source/widgets/KivGLUIAxisWidget.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/source/KivAlloc.h"

TEST(KivAxisWidgetHandles, NamesGiveTheirHandleAndCloneMark) {
    struct Case {
        const char* name;
        uint32_t handle;
        bool clone;
    };
    // A number counts only if it is a handle: 28 is kept while 24 gives 0. Digits end at the first
    // gap, so "1x2" is 1 and not 12, yet one leading letter is passed over in "a5b". Names without
    // a number are matched by their words.
    const Case cases[] = {
        {"3 CLONE", 3, true},
        {"12 arrow", 12, false},
        {"a5b", 5, false},
        {"1x2", 1, false},
        {"028", 28, false},
        {"24 ring", 0, false},
        {"kiv_widget_x_rotate_outer", 3, false},
        {"kiv_widget_uniform_scale", 1, false},
        {"kiv_widget_z_scale_CLONE", 10, true},
        {"kiv_widget_w_scale", 0, false},
        {"kiv_widget", 0, false},
        {"my mesh", 0, false},
    };
    for (const Case& c : cases) {
        bool clone = false;
        EXPECT_EQ(KivGetWidgetHandleByMeshName(c.name, clone), c.handle) << c.name;
        EXPECT_EQ(clone, c.clone) << c.name;
    }
    // A name too short to hold the number leaves the flag alone.
    bool clone = true;
    EXPECT_EQ(KivGetWidgetHandleByMeshName("ab", clone), 0u);
    EXPECT_TRUE(clone);
    // The number step alone clears the flag for a number that is no handle.
    EXPECT_EQ(KivGetWidgetHandleByMeshNameWithNumberPrefix("25 CLONE", clone), 0u);
    EXPECT_FALSE(clone);
}

TEST(KivAxisWidgetHandles, GroupsCoverTheirHandles) {
    // Bit n stands for handle n. 0x248 has bits 3, 6 and 9, and 3 is the x_rotate_outer handle
    // above; 0x492 has bits 1, 4, 7 and 10, with uniform_scale at 1 and z_scale at 10.
    EXPECT_EQ(AxisWidgetTranslationControlsMask(), 0x7FF924u);
    EXPECT_EQ(AxisWidgetRotationControlsMask(), 0x248u);
    EXPECT_EQ(AxisWidgetScaleControlsMask(), 0x492u);
    EXPECT_EQ(AxisWidgetTranslationControlsMask() & AxisWidgetRotationControlsMask(), 0u);
    EXPECT_EQ(AxisWidgetRotationControlsMask() & AxisWidgetScaleControlsMask(), 0u);
}

TEST(KivAxisWidgetHandles, ConstraintArrayFreesEveryBufferAndZeroesTheHeader) {
    KivConstraintArray array;
    array.header = 7;
    // The size is in bytes, so the number of entries has to be derived by dividing by the entry
    // size.
    array.byteSize = 2 * sizeof(KivConstraintEntry);
    array.entries = static_cast<KivConstraintEntry*>(KIV_ALLOC(array.byteSize, true));
    for (int i = 0; i < 2; ++i) {
        array.entries[i] = KivConstraintEntry{};
        array.entries[i].pointCount = 3;
        array.entries[i].points = KIV_ALLOC(36, true);
    }
    // The point buffers can be reached through the entries alone, so they have to be freed before
    // the entry array itself.
    DeallocateConstraintArray(array);
    EXPECT_EQ(array.header, 0u);
    EXPECT_EQ(array.byteSize, 0u);
    EXPECT_EQ(array.entries, nullptr);
}
