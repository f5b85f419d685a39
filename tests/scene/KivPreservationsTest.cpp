/*
 * Checks how a KivPreservation, a record that owns several strings beside a plain 64-bit value, is
 * released, duplicated and renamed. The helpers build records and strings with the library's own
 * allocator, because KivKillPreservation releases them and CountingAllocatorHooks counts them. The
 * counting tests create the hooks before the first record, so LiveBlocks covers each block from
 * the start. Two further tests repeat duplication and renaming while allocations fail.
 */
#include "scene/source/KivPreservations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/source/KivAlloc.h"
#include "base/source/KivString.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// Copies the text with its terminator into a block that the record will own. A literal could not
// be stored directly, since releasing the record releases its strings.
char* Text(const char* text) {
    auto* copy =
        static_cast<char*>(KivMemoryAllocLog(std::strlen(text) + 1, __FILE__, __LINE__, true));
    std::strcpy(copy, text);
    return copy;
}

// Sizes are in bytes, two per UTF-16 unit, with one unit more for the terminator: "old" takes 2 *
// (3 + 1) = 8 bytes.
char16_t* Text16(const std::u16string& text) {
    auto* copy =
        static_cast<char16_t*>(KivMemoryAllocLog(2 * (text.size() + 1), __FILE__, __LINE__, true));
    std::memcpy(copy, text.c_str(), 2 * (text.size() + 1));
    return copy;
}

// Fields not set afterwards start out null or zero, which the renaming test relies on for its
// absent names. The caller releases the record with KivKillPreservation.
KivPreservation* NewPreservation() {
    return new (KivMemoryAllocLog(sizeof(KivPreservation), __FILE__, __LINE__, true))
        KivPreservation{};
}

// Every string present; the one at 40 empty.
KivPreservation* FullPreservation() {
    KivPreservation* p = NewPreservation();
    p->name = Text("Box");
    p->secondName = Text("Box.001");
    p->nameUTF16 = Text16(u"B\u00f6x");
    p->text24 = Text("a");
    p->value = 0xfeedface12345678u;
    p->text40 = Text("");
    p->text48 = Text("bb");
    p->text56 = Text("ccc");
    return p;
}

}  // namespace

TEST(KivPreservations, KillReleasesEveryOwnedStringButNotTheValue) {
    CountingAllocatorHooks hooks;
    KivPreservation* p = FullPreservation();
    p->value =
        reinterpret_cast<uint64_t>(&hooks);  // never released, even if it looks like a pointer
    // One block for the record and seven for its strings; the empty string at text40 takes a block
    // too.
    EXPECT_EQ(hooks.LiveBlocks(), 8u);
    KivKillPreservation(p);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    KivKillPreservation(nullptr);
}

TEST(KivPreservations, DuplicateCopiesNonEmptyStringsOnly) {
    CountingAllocatorHooks hooks;
    KivPreservation* source = FullPreservation();
    KivPreservation* copy = nullptr;
    ASSERT_TRUE(KivDuplicatePreservation(source, copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 8u + 7u);  // the record and six non-empty strings
    EXPECT_STREQ(copy->name, "Box");
    // The pointers must differ: each record releases its own strings, so a shared block would be
    // released twice.
    EXPECT_NE(copy->name, source->name);
    EXPECT_STREQ(copy->secondName, "Box.001");
    EXPECT_EQ(std::u16string(copy->nameUTF16), u"B\u00f6x");
    EXPECT_STREQ(copy->text24, "a");
    EXPECT_EQ(copy->text40, nullptr);
    EXPECT_STREQ(copy->text48, "bb");
    EXPECT_STREQ(copy->text56, "ccc");
    EXPECT_EQ(copy->value, source->value);
    KivKillPreservation(copy);
    KivKillPreservation(source);

    // copy still holds the address of the record released above, so the call has to overwrite it
    // with null even when there is nothing to duplicate.
    ASSERT_TRUE(KivDuplicatePreservation(nullptr, copy));
    EXPECT_EQ(copy, nullptr);
}

TEST(KivPreservations, DuplicateLeavesNothingBehindWhenMemoryRunsOut) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivPreservation* source = nullptr;
        hooks.Reliably([&] { source = FullPreservation(); });
        KivPreservation* copy = source;  // must be reset
        const bool duplicated = KivDuplicatePreservation(source, copy);
        // Success and failure are exact here: one failed allocation must make the call return
        // false and leave copy null, never a partly filled record.
        EXPECT_EQ(duplicated, !hooks.FailureHappened());
        EXPECT_EQ(copy == nullptr, hooks.FailureHappened());
        KivKillPreservation(copy);
        KivKillPreservation(source);
    });
}

TEST(KivPreservations, ResetNameReplacesOnlyThePresentNames) {
    CountingAllocatorHooks hooks;
    KivPreservation* onlyWide = NewPreservation();
    onlyWide->nameUTF16 = Text16(u"old");
    // The two bytes c3 a9 are one character in UTF-8 and must become the single UTF-16 unit 00e9.
    KivResetPreservationName(onlyWide, "Caf\xc3\xa9");  // UTF-8
    // Renaming fills in no name that the record lacked.
    EXPECT_EQ(onlyWide->name, nullptr);
    EXPECT_EQ(onlyWide->secondName, nullptr);
    EXPECT_EQ(std::u16string(onlyWide->nameUTF16), u"Caf\u00e9");

    KivPreservation* all = FullPreservation();
    KivResetPreservationName(all, "Sphere");
    EXPECT_STREQ(all->name, "Sphere");
    EXPECT_STREQ(all->secondName, "Sphere");
    EXPECT_EQ(std::u16string(all->nameUTF16), u"Sphere");
    EXPECT_STREQ(all->text24, "a");
    // A null name or a null record changes nothing; the name set before must survive.
    KivResetPreservationName(all, nullptr);
    KivResetPreservationName(nullptr, "x");
    EXPECT_STREQ(all->name, "Sphere");

    KivKillPreservation(onlyWide);
    KivKillPreservation(all);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivPreservations, ResetNameLeavesNoBlockBehindWhenMemoryRunsOut) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivPreservation* p = nullptr;
        hooks.Reliably([&] { p = FullPreservation(); });
        KivResetPreservationName(p, "Renamed");
        // After a failed allocation the test does not say which names were replaced. It still
        // releases the record, so that a block left behind would show.
        if (!hooks.FailureHappened()) {
            EXPECT_STREQ(p->secondName, "Renamed");
        }
        KivKillPreservation(p);
    });
}
