// The wrappers over the host's buffer, resource and handle procedures: when a table counts
// as usable, the strip-buffer search, and the memory manager fallback of the handles.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "plugin/KivHostProcUtilities.h"

namespace {

// A host whose buffer procedures refuse any allocation above a byte limit.
struct BufferHost {
    static inline int32_t limit = 0;
    // Reported independently of limit, so the host can claim more room than Allocate will grant,
    // which is what forces the strip search to retry.
    static inline int32_t space = 0;
    static inline std::vector<int32_t> asked;

    static int16_t Allocate(int32_t size, KivHostBufferID* buffer) {
        asked.push_back(size);
        // A refusal is recorded but leaves *buffer alone, so a cleared output after a failure is
        // the wrapper's doing.
        if (size > limit) return kKivHostProcsMemFull;
        *buffer = reinterpret_cast<KivHostBufferID>(std::malloc(static_cast<size_t>(size)));
        return kKivHostProcsNoError;
    }
    static void Free(KivHostBufferID buffer) { std::free(buffer); }
    static void* Lock(KivHostBufferID buffer, uint8_t) { return buffer; }
    static void Unlock(KivHostBufferID) {}
    static int32_t Space() { return space; }

    // Builds a complete, valid table anew on each call, so a test can spoil one field without
    // affecting the others.
    static KivHostBufferProcs Procs() {
        KivHostBufferProcs procs;
        procs.version = kKivHostBufferProcsVersion;
        procs.count = kKivHostBufferProcsCount;
        procs.allocateProc = &Allocate;
        procs.freeProc = &Free;
        procs.lockProc = &Lock;
        procs.unlockProc = &Unlock;
        procs.spaceProc = &Space;
        return procs;
    }
};

PlatformHandle NewFromHost(int32_t) {
    return nullptr;
}
void DisposeFromHost(PlatformHandle) {}
int32_t SizeFromHost(PlatformHandle) {
    return 1234;
}
int16_t SetSizeFromHost(PlatformHandle, int32_t) {
    return 7;
}
char* LockFromHost(PlatformHandle, uint8_t) {
    // Static, so every call answers the same address and a test can compare against another call.
    static char locked;
    return &locked;
}
void UnlockFromHost(PlatformHandle) {}

}  // namespace

TEST(KivHostProcUtilities, TablesAreUsableOnlyWithTheirVersionCountAndProcedures) {
    struct Case {
        const char* what;
        int16_t version;
        int16_t count;
        bool clearLast;
        bool available;
        bool outdated;
    };
    // The version must be exactly 2 and the count at least 5. Only a newer version sets the
    // outdated flag; an older one, a short count or an unset procedure just makes the table
    // unusable.
    const Case cases[] = {
        {"complete", 2, 5, false, true, false}, {"more procedures", 2, 9, false, true, false},
        {"too few", 2, 4, false, false, false}, {"older", 1, 5, false, false, false},
        {"newer", 3, 5, false, false, true},    {"a procedure unset", 2, 5, true, false, false},
    };
    for (const Case& c : cases) {
        KivHostBufferProcs procs = BufferHost::Procs();
        procs.version = c.version;
        procs.count = c.count;
        if (c.clearLast) procs.spaceProc = nullptr;
        // Starts as the opposite of the expected value, so the check passes only if the call
        // really writes the flag.
        bool outdated = !c.outdated;
        EXPECT_EQ(HostBufferProcsAvailable(&procs, &outdated), c.available) << c.what;
        EXPECT_EQ(outdated, c.outdated) << c.what;
        EXPECT_EQ(WarnHostBufferProcsAvailable(&procs), c.available) << c.what;
    }
    // Starts true for the same reason: a missing table must still write false. The next call shows
    // that the flag pointer itself may be null.
    bool outdated = true;
    EXPECT_FALSE(HostBufferProcsAvailable(nullptr, &outdated));
    EXPECT_FALSE(outdated);
    EXPECT_FALSE(HostResourceProcsAvailable(nullptr, nullptr));

    KivHostHandleProcs handles;
    handles.version = kKivHostHandleProcsVersion;
    // Four procedures, new, dispose, get size and set size, are enough for a usable table; lock
    // and unlock are not assigned here.
    handles.count = 4;
    handles.newProc = &NewFromHost;
    handles.disposeProc = &DisposeFromHost;
    handles.getSizeProc = &SizeFromHost;
    handles.setSizeProc = &SetSizeFromHost;
    EXPECT_TRUE(HostHandleProcsAvailable(&handles, nullptr));
    EXPECT_TRUE(WarnHostHandleProcsAvailable(&handles));
    EXPECT_FALSE(WarnHostAdvanceStateAvailable(nullptr));
}

TEST(KivHostProcUtilities, StripBufferShrinksRowByRowUntilTheHostAgrees) {
    KivHostBufferProcs procs = BufferHost::Procs();
    // Half of the 10000 bytes reported sets the first request, while the limit of 3000 decides
    // which request succeeds.
    BufferHost::space = 10000;
    BufferHost::limit = 3000;
    BufferHost::asked.clear();
    int16_t rows = 0;
    KivHostBufferID buffer = nullptr;
    // 10000 / 2 / 100 + 1 = 51 rows first; 30 rows of 100 bytes are the most the host gives.
    EXPECT_EQ(HostAllocateStripBuffer(&procs, 100, 1, 200, 2, &rows, &buffer),
              kKivHostProcsNoError);
    EXPECT_EQ(rows, 30);
    ASSERT_NE(buffer, nullptr);
    // 51 rows of 100 bytes, more than the limit of 3000, so the search has to begin with a
    // refusal.
    EXPECT_EQ(BufferHost::asked.front(), 5100);
    // The requests run from 51 rows down to 30 in steps of one, which makes 51 - 30 + 1 = 22.
    EXPECT_EQ(BufferHost::asked.size(), 22u);
    EXPECT_EQ(HostLockBuffer(&procs, buffer, true), static_cast<void*>(buffer));
    HostFreeBuffer(&procs, buffer);

    // The maximum rows cap the start; refusals down to the minimum answer the refusal.
    BufferHost::asked.clear();
    BufferHost::limit = 0;
    // The space would allow 10000 / 1 / 100 + 1 = 101 rows, so the maximum of 8 sets the start and
    // the minimum of 5 ends the search after four refusals.
    EXPECT_EQ(HostAllocateStripBuffer(&procs, 100, 5, 8, 1, &rows, &buffer), kKivHostProcsMemFull);
    EXPECT_EQ(BufferHost::asked, (std::vector<int32_t>{800, 700, 600, 500}));
    // The variable still held the freed buffer of the first search, so a failed search has to
    // clear it.
    EXPECT_EQ(buffer, nullptr);

    // A row size of 0, and the divisor of 0 in the next call, would divide by zero when the first
    // row count is worked out, so both are refused as parameter errors.
    EXPECT_EQ(HostAllocateStripBuffer(&procs, 0, 1, 8, 1, &rows, &buffer), kKivHostProcsParamError);
    EXPECT_EQ(HostAllocateStripBuffer(&procs, 100, 1, 8, 0, &rows, &buffer),
              kKivHostProcsParamError);
    EXPECT_EQ(HostAllocateStripBuffer(nullptr, 100, 1, 8, 1, &rows, &buffer), kKivHostProcsMemFull);
}

TEST(KivHostProcUtilities, BufferWrappersWithoutTableAnswerNothing) {
    // The variable's own address serves as a non-null start value, so that the clearing can be
    // seen; it is not used as a buffer.
    KivHostBufferID buffer = reinterpret_cast<KivHostBufferID>(&buffer);
    EXPECT_EQ(HostAllocateBuffer(nullptr, 10, &buffer), kKivHostProcsMemFull);
    EXPECT_EQ(buffer, nullptr) << "the output is cleared first";
    EXPECT_EQ(HostBufferSpace(nullptr), 0);
    EXPECT_EQ(HostLockBuffer(nullptr, buffer, false), nullptr);
    // Neither this call nor the next returns anything to compare; the test is that they come back
    // without a table to call through.
    HostUnlockBuffer(nullptr, buffer);
    HostFreeBuffer(nullptr, buffer);
    EXPECT_EQ(HostCountGxResources(nullptr, kPlatformStringResource), 0);
    EXPECT_EQ(HostGetGxResource(nullptr, kPlatformStringResource, 1), nullptr);
    EXPECT_EQ(HostAddGxResource(nullptr, kPlatformStringResource, nullptr), kKivHostProcsMemFull);
}

TEST(KivHostProcUtilities, HandlesUseTheHostOrElseThePlatform) {
    PlatformHandle handle = HostNewHandle(nullptr, 12);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HostGetHandleSize(nullptr, handle), 12);
    EXPECT_EQ(HostSetHandleSize(nullptr, handle, 40), kPlatformNoErr);
    EXPECT_EQ(HostGetHandleSize(nullptr, handle), 40);
    // Without a host table the lock goes to the platform and answers the address of the handle's
    // own block.
    EXPECT_EQ(HostLockHandle(nullptr, handle, true), *handle);

    KivHostHandleProcs host;
    host.version = kKivHostHandleProcsVersion;
    host.count = 4;
    host.newProc = &NewFromHost;
    host.disposeProc = &DisposeFromHost;
    host.getSizeProc = &SizeFromHost;
    host.setSizeProc = &SetSizeFromHost;
    host.lockProc = &LockFromHost;
    host.unlockProc = &UnlockFromHost;
    EXPECT_EQ(HostGetHandleSize(&host, handle), 1234);
    EXPECT_EQ(HostSetHandleSize(&host, handle, 1), 7);
    // lockProc is set, but a count of 4 says the table ends before it, so the platform's lock
    // answers with the handle's block instead.
    EXPECT_EQ(HostLockHandle(&host, handle, false), *handle) << "locking needs a count of 6";
    host.count = 6;
    EXPECT_EQ(HostLockHandle(&host, handle, false), LockFromHost(nullptr, 0));
    HostUnlockHandle(&host, handle);

    // The handle came from the platform, so it is disposed of without the host table;
    // DisposeFromHost does nothing and would leave the block allocated.
    HostDisposeHandle(nullptr, handle);
}
