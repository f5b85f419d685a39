/*
 * Checks an id that holds exactly 36 characters of text, compared byte by byte and usable as a map
 * key. Text of another length never gets in: construction then yields the unset id, and assignment
 * keeps the old one.
 */
#include "base/source/KivZUID.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

const char* const kId = "0a1b2c3d-0000-1111-2222-333344445555";

}  // namespace

TEST(KivZUID, OnlyTextsOfExactly36CharactersAreTaken) {
    const std::string id35(35, 'a');
    const std::string id37(37, 'a');
    // One character too few, one too many, and null. The strings are named variables because the
    // loop keeps only their pointers.
    for (const char* rejected : {id35.c_str(), id37.c_str(), static_cast<const char*>(nullptr)}) {
        EXPECT_STREQ(KivZUID(rejected).c_str(), kKivUnsetZUID);
        KivZUID existing(kId);
        existing = rejected;
        EXPECT_STREQ(existing.c_str(), kId) << "a rejected text leaves the id unchanged";
        EXPECT_FALSE(existing == rejected);
    }
    const KivZUID taken(kId);
    EXPECT_STREQ(taken.c_str(), kId);
    EXPECT_TRUE(taken == kId);
    EXPECT_EQ(taken.c_str()[36], '\0');
}

TEST(KivZUID, UnsetIdEqualsItsTextAndCaseMatters) {
    EXPECT_TRUE(KivZUID() == KivZUID("ffffffff-ffff-ffff-ffff-ffffffffffff"));
    EXPECT_TRUE(KivZUID() == "ffffffff-ffff-ffff-ffff-ffffffffffff");
    EXPECT_FALSE(KivZUID() == "FFFFFFFF-ffff-ffff-ffff-ffffffffffff");
    EXPECT_FALSE(KivZUID("0A1B2C3D-0000-1111-2222-333344445555") == KivZUID(kId));
}

TEST(KivZUID, AssignmentCopiesOtherIdsAndSurvivesSelfAssignment) {
    KivZUID target;
    const KivZUID source(kId);
    target = source;
    EXPECT_TRUE(target == source);
    target = target;
    // Here the source text is the id's own buffer, so the assignment has to cope with source and
    // destination being the same memory.
    target = target.c_str();
    EXPECT_STREQ(target.c_str(), kId);
    const KivZUID copy(source);
    EXPECT_TRUE(copy == source);
}

TEST(KivZUID, OrderIsByteWiseAndKeysOrderedMaps) {
    const KivZUID digitFirst("9fffffff-ffff-ffff-ffff-ffffffffffff");
    const KivZUID letterFirst("afffffff-ffff-ffff-ffff-ffffffffffff");
    EXPECT_TRUE(digitFirst < letterFirst);
    EXPECT_FALSE(letterFirst < digitFirst);
    EXPECT_FALSE(digitFirst < KivZUID(digitFirst));

    // Bytes above 0x7F sort after ASCII, as unsigned values.
    const KivZUID highByte(
        "\xE9"
        "fffffff-ffff-ffff-ffff-ffffffffffff");
    EXPECT_TRUE(letterFirst < highByte);

    std::map<KivZUID, int> byId;
    byId[letterFirst] = 1;
    byId[digitFirst] = 2;
    // Equal text is the same key, so this replaces the 1 and the map stays at two entries.
    byId[KivZUID("afffffff-ffff-ffff-ffff-ffffffffffff")] = 3;
    ASSERT_EQ(byId.size(), 2u);
    EXPECT_EQ(byId.begin()->second, 2);
    EXPECT_EQ(byId[letterFirst], 3);
}
