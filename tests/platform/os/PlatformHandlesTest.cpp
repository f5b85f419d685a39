// The stand-ins for the classic memory and resource managers and for the modal alert.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/os/PlatformAlert.h"
#include "platform/os/PlatformHandles.h"
#include "platform/os/PlatformResources.h"

TEST(PlatformHandles, HandlesHoldZeroedBytesThatSurviveResizing) {
    PlatformHandle handle = PlatformNewHandleClear(16);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PlatformMemError(), kPlatformNoErr);
    EXPECT_EQ(PlatformGetHandleSize(handle), 16);
    EXPECT_TRUE(std::all_of(*handle, *handle + 16, [](char c) { return c == 0; }));
    std::memcpy(*handle, "0123456789abcdef", 16);

    PlatformSetHandleSize(handle, 32);
    EXPECT_EQ(PlatformMemError(), kPlatformNoErr);
    EXPECT_EQ(std::string(*handle, 16), "0123456789abcdef");
    // Growing from 16 to 32 bytes keeps bytes 0 to 15 and must clear bytes 16 to 31, just as a new
    // cleared handle starts out.
    EXPECT_TRUE(std::all_of(*handle + 16, *handle + 32, [](char c) { return c == 0; }));

    PlatformHLockHi(handle);
    EXPECT_TRUE(PlatformHandleIsLocked(handle));
    // Taken after the lock, because the resize before it may have moved the block.
    char* const lockedBytes = *handle;
    PlatformSetHandleSize(handle, 64);
    EXPECT_EQ(PlatformMemError(), kPlatformMemLockedErr);
    EXPECT_EQ(*handle, lockedBytes) << "a locked block does not move";
    // The lock has to go before the next resize, which would otherwise be refused like the one to
    // 64 bytes.
    PlatformHUnlock(handle);
    EXPECT_FALSE(PlatformHandleIsLocked(handle));

    PlatformSetHandleSize(handle, 4);
    EXPECT_EQ(std::string(*handle, 4), "0123");
    PlatformDisposeHandle(handle);
    EXPECT_EQ(PlatformMemError(), kPlatformNoErr);
}

TEST(PlatformHandles, FailuresAreReportedThroughMemError) {
    EXPECT_EQ(PlatformNewHandle(-1), nullptr);
    EXPECT_EQ(PlatformMemError(), kPlatformMemFullErr);
    // A size of 0 could also belong to an empty handle, so the error code read next is what tells
    // the failure apart.
    EXPECT_EQ(PlatformGetHandleSize(nullptr), 0);
    EXPECT_EQ(PlatformMemError(), kPlatformNilHandleErr);
    PlatformDisposeHandle(nullptr);
    EXPECT_EQ(PlatformMemError(), kPlatformNilHandleErr);
}

TEST(PlatformResources, ResourcesAreFoundByTypeAndIdAsCopies) {
    // A string resource is a length byte followed by its characters without a terminator: 5 and
    // "hello" make 6 bytes, and index 1 is the 'h'.
    const unsigned char text[] = {5, 'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(PlatformAddResource(kPlatformStringResource, 200, text, sizeof text));
    EXPECT_EQ(kPlatformStringResource, 0x53545220u) << "'STR ', first character highest";

    PlatformHandle first = PlatformGetResource(kPlatformStringResource, 200);
    PlatformHandle second = PlatformGetResource(kPlatformStringResource, 200);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PlatformGetHandleSize(first), int64_t{sizeof text});
    EXPECT_EQ(std::memcmp(*first, text, sizeof text), 0);
    (*first)[1] = 'j';
    EXPECT_EQ((*second)[1], 'h') << "each handle holds its own copy";
    PlatformReleaseResource(first);
    PlatformReleaseResource(second);

    EXPECT_EQ(PlatformGetResource(kPlatformStringResource, 201), nullptr);
    EXPECT_EQ(PlatformResError(), kPlatformResNotFound);
    // The id 200 exists, but under another type; both parts of the key must match.
    EXPECT_EQ(PlatformGetResource(PlatformFourCharCode("DLOG"), 200), nullptr);
    EXPECT_TRUE(PlatformRemoveResource(kPlatformStringResource, 200));
    // The second removal finds nothing and answers false, which shows that the first one really
    // took the entry out.
    EXPECT_FALSE(PlatformRemoveResource(kPlatformStringResource, 200));
    EXPECT_EQ(PlatformGetResource(kPlatformStringResource, 200), nullptr);
}

namespace {
std::string gShown;
// The presenter is a plain function pointer, so the texts it receives go into a global. They are
// copied there as strings and stay readable after the call returns.
int Capture(const PlatformAlert& alert) {
    gShown = std::string(alert.message) + "|" + alert.informativeText + "|" + alert.defaultButton;
    return 7;
}
}  // namespace

TEST(PlatformAlert, InstalledPresenterReceivesTheTextsAsTheyStand) {
    PlatformSetAlertPresenter(&Capture);
    // The 7 from Capture must come back unchanged, and "%s" must not be treated as a format. The
    // null informative text has to arrive as an empty one, because Capture appends it to a string
    // directly.
    EXPECT_EQ(PlatformRunModalAlert(PlatformAlert{"Title %s", nullptr, "OK"}), 7);
    EXPECT_EQ(gShown, "Title %s||OK");
    // A null presenter brings back the built-in behaviour, which writes the alert to stderr and
    // answers the default button. It also keeps Capture from receiving later alerts.
    PlatformSetAlertPresenter(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PlatformRunModalAlert(PlatformAlert{"Title", "Notice %d", "OK"}),
              kPlatformAlertDefaultButton);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Notice %d"), std::string::npos);
}
