/*
 * Checks a table that binds names to the data members of an owning object and copies values in and
 * out by name or by index. Owner registers the fields of a Guarded record in its constructor and
 * appends the index of every change notice to a list. The tests set or get a parameter, then
 * compare the member's bytes, that list and the guard words, which show whether a copy stayed
 * inside its member. Log captures hold the text of expected assertions, and the last test makes
 * allocations fail while an Owner is being built.
 */
#include "engine/quor/src/parameters/QuorParameterCollection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using namespace Quor;  // NOLINT: the enumerations are the ray tracer's own names
using quor_test::CountingAllocator;
using quor_test::LogCapture;
using quor_test::ScopedGlobalAllocator;

// Members sit between guard words so that a copy beyond a member shows.
struct Guarded {
    // One pattern fills the words around the members, and intact() compares against it after the
    // copies.
    static constexpr unsigned kGuard = 0xA5A5A5A5u;
    unsigned before = kGuard;
    float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    unsigned afterColor = kGuard;
    // 35 bytes hold at most 34 characters and the terminator, the limit that the long-text test
    // reaches.
    char name[35] = "Untitled";
    unsigned afterName = kGuard;
    float matrix[16] = {};
    unsigned afterMatrix = kGuard;
    int samples = 4;
    unsigned afterSamples = kGuard;
    bool flags[2] = {false, false};
    unsigned afterFlags = kGuard;
    double exposure = 1.5;
    unsigned afterExposure = kGuard;
    char raw[4] = {'a', 'b', 'c', 'd'};
    unsigned afterRaw = kGuard;
    // Bound with a count of zero by registerEmpty(), so its 7 must survive both a set and a get.
    float none = 7.0f;
    unsigned afterNone = kGuard;

    // A guard added to the struct must be added to this list too, or damage to it goes unnoticed.
    bool intact() const {
        for (unsigned g : {before, afterColor, afterName, afterMatrix, afterSamples, afterFlags,
                           afterExposure, afterRaw, afterNone})
            if (g != kGuard) return false;
        return true;
    }
};

// Registration runs in the constructor body, when members already has its initial values and its
// final address. The stored indices follow the order of the calls, 0 for color up to 7 for
// duplicate, so moving a call changes what the tests expect.
class Owner : public ParameterCollection {
  public:
    Owner() {
        // Sixteen different values let a get reveal a missing or misplaced element.
        for (int i = 0; i < 16; ++i)
            members.matrix[i] = static_cast<float>(i);
        char scratch[32];  // one buffer reused for several names, as owners do
        std::strcpy(scratch, "Color");
        // The buffer is overwritten with "Name" right after this call. A record that kept the
        // pointer instead of the characters would later report "Name" for the colour.
        color = registerParam(scratch, members.color, 4, INTERP_COLOR);
        std::strcpy(scratch, "Name");
        name = registerParam(scratch, members.name, 35, INTERP_STRING);
        matrix = registerParam("EnvironmentTransform", members.matrix, 16, INTERP_MATRIX44);
        samples = registerParam("Samples", &members.samples, 1, INTERP_VALUES);
        flags = registerParam("Flags", members.flags, 2, INTERP_VALUES);
        exposure = registerParam("Exposure", &members.exposure, 1, INTERP_VALUES);
        raw = registerParam("Raw", members.raw, 4, INTERP_VALUES);
        // The same name and member a second time still make a record of their own, index 7, while
        // a lookup of "Samples" gives 3.
        duplicate = registerParam("Samples", &members.samples, 1, INTERP_VALUES);
    }

    // Registered on request only: it reports an assertion.
    int registerEmpty() { return registerParam("None", &members.none, 0, INTERP_VALUES); }

    // Keeps the indices in call order, so a test can check how many notices came as well as which
    // parameters they named.
    void onParamChange(int index) override { notified.push_back(index); }

    Guarded members;
    std::vector<int> notified;
    int color, name, matrix, samples, flags, exposure, raw, duplicate;
};

TEST(QuorParameterCollection, RegistrationOrderGivesIndicesAndRecordsOwnNames) {
    Owner owner;
    EXPECT_EQ(owner.getNumberOfParameters(), 8);
    EXPECT_EQ(owner.color, 0);
    EXPECT_EQ(owner.duplicate, 7);
    char* name = nullptr;
    eDataInterp interp{};
    eDataType type{};
    int count = 0;
    ASSERT_TRUE(owner.getParamInfo(owner.color, &name, &interp, &type, &count));
    EXPECT_STREQ(name, "Color");
    EXPECT_EQ(interp, INTERP_COLOR);
    EXPECT_EQ(type, FLOAT);
    EXPECT_EQ(count, 4);
    ASSERT_TRUE(owner.getParamInfo(owner.name, &name, &interp, &type, &count));
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(type, CHAR);
    EXPECT_EQ(count, 35);
    // With eight records the valid indices are 0 to 7, so these are the nearest values on either
    // side.
    for (int outside : {-1, 8})
        EXPECT_FALSE(owner.getParamInfo(outside, &name, &interp, &type, &count));
}

TEST(QuorParameterCollection, NamesAreFoundExactlyAndTheFirstRecordWins) {
    Owner owner;
    EXPECT_EQ(owner.getParamIndex("Color"), owner.color);
    EXPECT_EQ(owner.getParamIndex("Samples"), owner.samples);
    // Near misses in turn: another case, a trailing space, an empty name and a prefix.
    for (const char* missing : {"color", "Color ", "", "Colo"})
        EXPECT_EQ(owner.getParamIndex(missing), -1) << '"' << missing << '"';
    EXPECT_EQ(owner.getParamIndex(nullptr), -1);
    EXPECT_FALSE(owner.setParam("color", 1.0f));
    EXPECT_TRUE(owner.notified.empty());
}

TEST(QuorParameterCollection, FloatSetsCopyAtMostTheCountAndNotifyWithTheIndex) {
    Owner owner;
    EXPECT_TRUE(owner.setParam("Color", 1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(std::vector<float>(owner.members.color, owner.members.color + 4),
              (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_TRUE(owner.setParam(owner.color, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(owner.members.color[3], 1.0f);  // three values leave the fourth
    const float eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Eight values are offered to a parameter of four. The copy stops at four, and a fifth would
    // overwrite afterColor.
    EXPECT_TRUE(owner.setParam(owner.color, eight, 8));
    EXPECT_EQ(owner.members.color[3], 9.0f);
    EXPECT_EQ(owner.notified, (std::vector<int>{owner.color, owner.color, owner.color}));
    EXPECT_TRUE(owner.members.intact());
}

TEST(QuorParameterCollection, IndicesOutsideTheTableChangeNothing) {
    Owner owner;
    const int size = owner.getNumberOfParameters();
    for (int outside : {-1, size}) {
        EXPECT_FALSE(owner.setParam(outside, 1));
        EXPECT_FALSE(owner.setParam(outside, 2.0f));
        EXPECT_FALSE(owner.setParam(outside, "x", 2));
        // Sixteen floats match the largest registered parameter, the matrix.
        float out[16];
        EXPECT_FALSE(owner.getParam(outside, out));
    }
    EXPECT_TRUE(owner.notified.empty());
}

TEST(QuorParameterCollection, AnEmptySetStillStampsAndNotifies) {
    Owner owner;
    const int64_t before = owner.getParamRecord(owner.samples)->mTimeStamp;
    // A null array is accepted when the count is zero, since nothing is read from it. The cast
    // selects the overload for int arrays.
    EXPECT_TRUE(owner.setParam(owner.samples, static_cast<const int*>(nullptr), 0));
    EXPECT_EQ(owner.members.samples, 4);
    EXPECT_EQ(owner.notified, (std::vector<int>{owner.samples}));
    // The comparison allows equality because the clock may not have advanced between registration
    // and the set.
    EXPECT_GE(owner.getParamRecord(owner.samples)->mTimeStamp, before);
    EXPECT_GE(owner.getParamTimeStamp(), owner.getParamRecord(owner.samples)->mTimeStamp);
    // A null array with values to copy is refused.
    EXPECT_FALSE(owner.setParam(owner.samples, static_cast<const int*>(nullptr), 1));
}

TEST(QuorParameterCollection, TextStopsAfterItsTerminatorAndNeverLosesIt) {
    Owner owner;
    // The filler shows exactly which bytes a set writes, and the zero at 34 keeps the member a
    // valid string meanwhile.
    std::memset(owner.members.name, 'z', sizeof owner.members.name);
    owner.members.name[34] = '\0';
    // "Default" is seven characters, so 8 counts its terminator and the bytes from index 8 on keep
    // the filler.
    EXPECT_TRUE(owner.setParam("Name", "Default", 8));
    EXPECT_STREQ(owner.members.name, "Default");
    EXPECT_EQ(owner.members.name[8], 'z');  // 8 bytes copied, no more

    const std::string longText(50, 'q');
    // 51 bytes are offered, 50 letters and the terminator. The member takes 34 letters and byte 34
    // stays zero, so the text is cut but still ends.
    EXPECT_TRUE(owner.setParam(owner.name, longText.c_str(), 51));
    EXPECT_EQ(std::string(owner.members.name), std::string(34, 'q'));
    EXPECT_TRUE(owner.members.intact());

    // Without the string interpretation bytes are bytes, NULs included.
    const char bytes[6] = {'w', '\0', 'x', 'y', 'v', 'u'};
    // The zero at index 1 does not end the copy here; the count of four does, and the last two
    // bytes are dropped.
    EXPECT_TRUE(owner.setParam("Raw", bytes, 6));
    EXPECT_EQ(std::memcmp(owner.members.raw, bytes, 4), 0);
    char back[4];
    EXPECT_TRUE(owner.getParam("Raw", back));
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_TRUE(owner.members.intact());
}

TEST(QuorParameterCollection, GetsCopyTheWholeCountAndNeitherStampNorNotify) {
    Owner owner;
    float matrix[16] = {};
    EXPECT_TRUE(owner.getParam("EnvironmentTransform", matrix));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], static_cast<float>(i));
    int samples = 0;
    double exposure = 0;
    EXPECT_TRUE(owner.getParam(owner.samples, &samples));
    EXPECT_TRUE(owner.getParam("Exposure", &exposure));
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(exposure, 1.5);
    EXPECT_TRUE(owner.notified.empty());
}

TEST(QuorParameterCollection, BoolArrayByNameReportsAnotherTypeAndCopiesAtMostTheCount) {
    Owner owner;
    LogCapture log;
    const bool values[2] = {true, true};
    EXPECT_TRUE(owner.setParam("Flags", values, 2));
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(owner.members.flags[0] && owner.members.flags[1]);

    // Two bools are offered to one int. The type mismatch is logged, yet the call succeeds and
    // copies one value, because the parameter's count is 1.
    EXPECT_TRUE(owner.setParam("Samples", values, 2));
    EXPECT_NE(log.text().find(", [ mParamList[nIndex]->mType == QUOR::BOOL ]\n"),
              std::string::npos);
    EXPECT_EQ(owner.members.samples, 1);  // one count of one byte over the 4: bytes 01 00 00 00
    log.clear();
    EXPECT_FALSE(owner.setParam("Missing", values, 2));
    EXPECT_EQ(log.text(), "");  // an unknown name is refused before the type is looked at
}

// Values are not converted, but a mismatched type never writes or reads past a member or past
// the caller's count of values.
TEST(QuorParameterCollection, MismatchedTypesStayInsideTheMemberAndTheBuffer) {
    Owner owner;
    const double four[4] = {1, 2, 3, 4};
    // The source holds 32 bytes and the int has room for 4. Just the guards are checked
    // afterwards, as the copied bits of a double mean nothing as an int.
    EXPECT_TRUE(owner.setParam(owner.samples, four, 4));
    EXPECT_TRUE(owner.setParam("Raw", 1.0, 2.0, 3.0, 4.0));
    EXPECT_TRUE(owner.setParam(owner.flags, four, 4));
    EXPECT_TRUE(owner.members.intact());

    // The parameter is an 8-byte double and the destination a 4-byte float. The guard follows the
    // float directly, so a copy of the parameter's full size would overwrite it.
    struct {
        float value;
        unsigned guard = Guarded::kGuard;
    } narrow;
    EXPECT_TRUE(owner.getParam("Exposure", &narrow.value));
    EXPECT_EQ(narrow.guard, Guarded::kGuard);

    // The three sets notified despite their mismatched types; the get did not.
    EXPECT_EQ(owner.notified.size(), 3u);
}

TEST(QuorParameterCollection, ACountBelowOneIsReportedRegisteredAndCopiesNothing) {
    LogCapture log;
    Owner owner;
    const int index = owner.registerEmpty();
    // The record is added in spite of the reported count and takes the next index after the eight
    // of the constructor.
    EXPECT_EQ(index, 8);
    EXPECT_NE(log.text().find(", [ nNumValues>0 ]\n - Invalid value count! -\n"),
              std::string::npos);
    // Set and get both succeed with nothing to copy: the member keeps 7, the output keeps -1, and
    // the set still notifies.
    EXPECT_TRUE(owner.setParam("None", 3.0f));
    float out = -1.0f;
    EXPECT_TRUE(owner.getParam(index, &out));
    EXPECT_EQ(owner.members.none, 7.0f);
    EXPECT_EQ(out, -1.0f);
    EXPECT_EQ(owner.notified, (std::vector<int>{index}));
}

TEST(QuorParameterCollection, RunningOutOfMemoryWhileRegisteringLeavesNoHalfObject) {
    CountingAllocator allocator;
    // Declared after the allocator, so it is destroyed first and the allocator outlives its use as
    // the global one.
    ScopedGlobalAllocator scope(&allocator);
    for (int n = 1; n <= 3; ++n) {
        allocator.failAllocation(n);
        try {
            // When the constructor throws, ~Owner does not run, but the base and the members
            // already built are destroyed. The base class must therefore release the records
            // registered so far by itself.
            Owner owner;
            EXPECT_EQ(owner.getNumberOfParameters(), 8);
        } catch (const std::bad_alloc&) {
        }
        // By now the Owner is gone, whether it was completed or not, so a block still alive is a
        // leak of this round.
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }
}

}  // namespace
