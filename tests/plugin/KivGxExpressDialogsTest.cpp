// The private suites of the express dialogs and the string resources, with a host whose
// basic suite hands out a dialog suite and a string suite that record what they receive.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/KivGxExpressDialogs.h"

namespace {

// Everything is static because the suites consist of plain function pointers that carry no object.
// The records therefore outlive a test, and GxSuitesScope resets the two lists and the refusal
// switch before the next one.
struct SuiteHost {
    static inline std::vector<std::string> acquired;
    static inline std::vector<std::string> released;
    static inline bool refuseStrings = false;
    static inline std::string lastDescription;
    static inline std::string lastKey;

    static int32_t Express(const void* description, KivGxDialogItemHandler, void*) {
        // Reads the description as a C string, so the resource behind it must include its
        // terminating zero.
        lastDescription = static_cast<const char*>(description);
        return 2;
    }
    static int32_t ToCStringLen(const char* key, char* out, int32_t size) {
        lastKey = key;
        const int written = std::snprintf(out, static_cast<size_t>(size), "text of %s", key);
        // snprintf returns the length the full text would have had, so a cut text is reported as
        // size - 1, the characters actually written before the terminator.
        return written < size ? written : size - 1;
    }
    static int32_t ToPascalString(const char* key, unsigned char* out) {
        lastKey = key;
        const std::string text = std::string("P:") + key;
        // The length must fit in one byte, so the key may have at most 253 characters after the
        // "P:" prefix.
        out[0] = static_cast<unsigned char>(text.size());
        std::memcpy(out + 1, text.data(), text.size());
        return static_cast<int32_t>(text.size());
    }

    static int32_t Acquire(const char* name, int32_t version, const void** suite) {
        // Static, because the caller keeps the pointer after Acquire returns. The null entries
        // play the routines that a host does not offer.
        static KivGxDialogSuite dialogs{&Express, nullptr, nullptr, nullptr,
                                        nullptr,  nullptr, nullptr};
        static KivTqLocalizedStringSuite strings{&ToPascalString, nullptr, nullptr,
                                                 &ToCStringLen,   nullptr, nullptr,
                                                 nullptr,         nullptr, nullptr};
        // Recorded before the name is examined, so refused requests appear in the list as well.
        acquired.push_back(std::string(name) + " " + std::to_string(version));
        if (std::strcmp(name, kKivGxDialogSuiteName) == 0) {
            *suite = &dialogs;
            return 0;
        }
        if (std::strcmp(name, kKivTqLocalizedStringSuiteName) == 0 && !refuseStrings) {
            *suite = &strings;
            return 0;
        }
        // Any name but the two known ones, and the string suite while refuseStrings is set, ends
        // here with *suite left untouched.
        return -1;
    }
    static int32_t Release(const char* name, int32_t version) {
        released.push_back(std::string(name) + " " + std::to_string(version));
        return 0;
    }
};

KivHostBasicSuite gBasic{&SuiteHost::Acquire, &SuiteHost::Release};

// Gives each test a clean recorder at its start and an uninitialized dialog module at its end,
// even when a failed ASSERT leaves the test early.
class GxSuitesScope {
  public:
    GxSuitesScope() {
        SuiteHost::acquired.clear();
        SuiteHost::released.clear();
        SuiteHost::refuseStrings = false;
    }
    ~GxSuitesScope() {
        // Runs before the version is put back, so suites still held are given back while the
        // version they were acquired under is set.
        DeinitializeGxExpressDialogs(&gBasic);
        // The version is module-wide state that a test may change to 4; without this line the
        // change would reach the tests that follow.
        SetGxExpressDialogSuiteVersion(kKivGxDialogSuiteName, kKivGxDialogSuiteVersion);
    }
};

// Stores the text as a length byte plus characters, so it must not exceed 255 characters: 256
// would be stored as 0. A failed ASSERT returns only from this helper, and the calling test goes
// on.
void AddString(int16_t id, const std::string& text) {
    std::vector<unsigned char> resource(1 + text.size());
    resource[0] = static_cast<unsigned char>(text.size());
    std::memcpy(resource.data() + 1, text.data(), text.size());
    ASSERT_TRUE(PlatformAddResource(kPlatformStringResource, id, resource.data(),
                                    static_cast<int64_t>(resource.size())));
}

}  // namespace

TEST(KivGxExpressDialogs, BothSuitesMustBeAcquired) {
    const GxSuitesScope scope;
    EXPECT_EQ(InitializeGxExpressDialogs(nullptr), kKivGxNoBasicSuite);
    // Set before initializing, because the version is part of the request that Acquire records.
    EXPECT_TRUE(SetGxExpressDialogSuiteVersion(kKivGxDialogSuiteName, 4));
    EXPECT_FALSE(SetGxExpressDialogSuiteVersion("Some Other Suite", 4));

    // The dialog suite is granted first and only then is the string suite refused, which leaves
    // one acquired suite to give back.
    SuiteHost::refuseStrings = true;
    EXPECT_EQ(InitializeGxExpressDialogs(&gBasic), kKivGxSuiteUnavailable);
    EXPECT_FALSE(GxExpressDialogsAvailable());
    EXPECT_EQ(SuiteHost::released,
              (std::vector<std::string>{std::string(kKivGxDialogSuiteName) + " 4"}))
        << "half a pair is given back";
    EXPECT_EQ(GxDMExpressResDialog(1, nullptr, nullptr), 0);

    SuiteHost::refuseStrings = false;
    EXPECT_EQ(InitializeGxExpressDialogs(&gBasic), 0);
    EXPECT_TRUE(GxExpressDialogsAvailable());
    // The list still holds the entries of the refused attempt, so only the last two are compared:
    // dialogs, then strings.
    EXPECT_EQ(SuiteHost::acquired.back(), std::string(kKivTqLocalizedStringSuiteName) + " 1");
    EXPECT_EQ(SuiteHost::acquired[SuiteHost::acquired.size() - 2],
              std::string(kKivGxDialogSuiteName) + " 4");

    EXPECT_EQ(DeinitializeGxExpressDialogs(&gBasic), 0);
    EXPECT_FALSE(GxExpressDialogsAvailable());
    // The dialog suite is acquired first and released last, so the order is reversed on the way
    // out.
    EXPECT_EQ(SuiteHost::released.back(), std::string(kKivGxDialogSuiteName) + " 4");
}

TEST(KivGxExpressDialogs, ResourceDialogsPassTheDescriptionAndRoutinesTheHostLacksAnswerZero) {
    const GxSuitesScope scope;
    const char description[] = "a dialog with two buttons";
    // sizeof counts the terminating zero, which Express needs to read the description as a string.
    ASSERT_TRUE(PlatformAddResource(kKivGxDialogResource, 300, description, sizeof description));
    ASSERT_EQ(InitializeGxExpressDialogs(&gBasic), 0);
    // 2 is what Express returns, so the host's answer is passed through unchanged.
    EXPECT_EQ(GxDMExpressResDialog(300, nullptr, nullptr), 2);
    EXPECT_EQ(SuiteHost::lastDescription, description);
    EXPECT_EQ(GxDMExpressResDialog(301, nullptr, nullptr), 0) << "no such resource";
    EXPECT_EQ(GxDMNewResDialog(300, nullptr, nullptr), nullptr) << "the host has no such routine";
    // This routine and the note alert below are null in the host's table as well; they answer 0
    // instead of calling through the null pointer.
    EXPECT_EQ(GxDMModalDialog(nullptr), 0);
    EXPECT_EQ(GxTextNoteAlert("@@@/x=y"), 0);
    EXPECT_EQ(GxTextLoadString(1, nullptr, 0), 0);
    // The scope does not touch the resources, so each test removes what it added; otherwise a
    // later test would find it.
    PlatformRemoveResource(kKivGxDialogResource, 300);
}

TEST(KivGxExpressDialogs, StringResourcesAreLocalisedOrCopiedWithinTheOutput) {
    const GxSuitesScope scope;
    // A text that starts with "@@@" is handed whole to the host's string suite as a key, while
    // plain text such as 129 is copied without asking the host.
    AddString(128, "@@@/3DEngine/Key=Fallback");
    AddString(129, "plain text");
    char out[8];
    // Even plain text, which needs no host routine to copy, is not served before both suites are
    // there.
    EXPECT_EQ(GxQuickTextResToCString(129, out, sizeof out), 0) << "suites not available yet";

    ASSERT_EQ(InitializeGxExpressDialogs(&gBasic), 0);
    // "plain text" has 10 characters and out holds 8 bytes, so 7 are copied and the last byte is
    // the terminator.
    EXPECT_EQ(GxQuickTextResToCString(129, out, sizeof out), 7);
    EXPECT_STREQ(out, "plain t");
    char wide[64];
    EXPECT_GT(GxQuickTextResToCString(128, wide, sizeof wide), 0);
    EXPECT_EQ(SuiteHost::lastKey, "@@@/3DEngine/Key=Fallback");
    // The "text of" prefix can only come from ToCStringLen, which shows that the host produced
    // this text.
    EXPECT_STREQ(wide, "text of @@@/3DEngine/Key=Fallback");

    unsigned char pascal[kKivPascalStringBytes];
    // The answer counts the 10 characters without the length byte in front of them.
    EXPECT_EQ(GxQuickTextResToPascalString(129, pascal), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]), "plain text");
    EXPECT_GT(GxQuickTextResToPascalString(128, pascal), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]),
              "P:@@@/3DEngine/Key=Fallback");
    EXPECT_EQ(GxQuickTextResToPascalString(130, pascal), 0) << "missing resource";

    // A length byte that claims more than the resource holds is bounded by the resource.
    const unsigned char truncated[] = {200, 'a', 'b'};
    ASSERT_TRUE(PlatformAddResource(kPlatformStringResource, 131, truncated, sizeof truncated));
    EXPECT_EQ(GxQuickTextResToCString(131, wide, sizeof wide), 2);
    // wide still held the longer text from above, so this equality also shows that a terminator
    // was written after the two characters.
    EXPECT_STREQ(wide, "ab");
    for (int16_t id : {128, 129, 131})
        PlatformRemoveResource(kPlatformStringResource, id);
}
