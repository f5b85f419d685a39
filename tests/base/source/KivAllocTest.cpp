/*
 * Checks the logged allocation calls, the replaceable hooks beneath them and the leak records kept
 * beside them. A request passes from KivMemoryAllocLog under a global lock to the installed hook
 * or, without one, to the process heap; while the detection level is above zero it also leaves a
 * record with file, line and size. The counting hooks share gHooks, whose byte balance must return
 * to 0 once the blocks are freed. A block has to be freed under the same kind of hook that made
 * it, so hooks may change only when no blocks are outstanding.
 */
#include "base/source/KivAlloc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/PlatformFolders.h"

namespace {

// Hooks that count what passes through them. They run under the allocator's lock, so the
// plain counters are exactly what a broken lock would make race.
struct HookLog {
    // The counters prove balance: after a complete test allocations equals frees and liveBytes is
    // 0.
    uint64_t allocations = 0;
    uint64_t frees = 0;
    int64_t liveBytes = 0;
    uint64_t lastSize = 0;
    const char* lastFile = nullptr;
    int32_t lastLine = 0;
    bool lastThrowFlag = false;
    // Nothing resets this flag after a failure, so requests keep failing until the test clears it.
    bool failNext = false;
    bool throwOnAlloc = false;
    bool throwOnFree = false;
};
HookLog gHooks;

// Each block carries its size in front, so that the release hook can balance the bytes.
void* CountingMalloc(uint64_t size, const char* file, int32_t line, bool throwFlag) {
    // The arguments are stored before the failure switches are looked at, so failed requests can
    // be inspected too.
    gHooks.lastSize = size;
    gHooks.lastFile = file;
    gHooks.lastLine = line;
    gHooks.lastThrowFlag = throwFlag;
    if (gHooks.throwOnAlloc) throw std::runtime_error("host out of memory");
    if (gHooks.failNext) return nullptr;
    // The size needs 8 bytes, but 16 are added so that the caller's pointer keeps malloc's 16-byte
    // alignment. A request for 48 bytes takes 64.
    auto* block = static_cast<uint64_t*>(std::malloc(size + 16));
    block[0] = size;
    ++gHooks.allocations;
    gHooks.liveBytes += static_cast<int64_t>(size);
    // Two 64-bit words on is 16 bytes past malloc's pointer. Plain free cannot take this address,
    // so the block has to return through CountingFree.
    return block + 2;
}

void CountingFree(void* block) {
    // Throwing comes before the block is touched, so it stays valid and can be freed again later.
    if (gHooks.throwOnFree) throw std::runtime_error("bad block");
    if (block == nullptr) return;
    auto* header = static_cast<uint64_t*>(block) - 2;
    ++gHooks.frees;
    gHooks.liveBytes -= static_cast<int64_t>(header[0]);
    std::free(header);
}

// Installs the counting hooks and leaves the allocator as it found it: no hooks, leak
// detection off, no records, the documents folder redirected to a fresh folder.
class KivAllocatorTest : public ::testing::Test {
  protected:
    // Runs before each test of the fixture. The counters are cleared first, so nothing from an
    // earlier test shows in the totals.
    void SetUp() override {
        gHooks = HookLog{};
        g3DMallocFunction = CountingMalloc;
        g3DFreeFunction = CountingFree;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        mDocuments = std::filesystem::temp_directory_path() /
                     ("kiv_alloc_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDocuments);
        setenv(kPlatformDocumentsDirVariable, mDocuments.c_str(), 1);
    }
    void TearDown() override {
        g3DMallocFunction = nullptr;
        g3DFreeFunction = nullptr;
        gKivLeakTester.ClearList();
        // Tests may end at another level, even at -1, and a level left above zero would make later
        // tests record their blocks.
        gKivLeakTester.SetLevel(0);
        unsetenv(kPlatformDocumentsDirVariable);
        std::filesystem::remove_all(mDocuments);
    }

    // Lists the bare names in directory order, which is unspecified, so comparing the whole list
    // is sound only for a single file.
    std::vector<std::string> ReportFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mDocuments)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::string ReadReport(const std::string& name) const {
        std::ifstream in(mDocuments / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path mDocuments;
};

}  // namespace

TEST_F(KivAllocatorTest, WithoutHooksTheProcessHeapServes) {
    // Undoes the installation of SetUp. The count of 0 at the end shows that the hooks were really
    // bypassed.
    g3DMallocFunction = nullptr;
    g3DFreeFunction = nullptr;
    auto* block = static_cast<unsigned char*>(KivMemoryAllocLog(256, __FILE__, __LINE__, true));
    ASSERT_NE(block, nullptr);
    // Writing all 256 bytes shows that the block has its full size.
    std::memset(block, 0xAB, 256);
    KivMemoryFree(block);
    KivMemoryFree(nullptr);
    EXPECT_EQ(gHooks.allocations, 0u);
}

TEST_F(KivAllocatorTest, HooksReceiveTheCallersArgumentsUnchanged) {
    void* block = KivMemoryAllocLog(48, "scene/source/KivMesh.cpp", 1234, true);
    EXPECT_EQ(gHooks.lastSize, 48u);
    EXPECT_STREQ(gHooks.lastFile, "scene/source/KivMesh.cpp");
    EXPECT_EQ(gHooks.lastLine, 1234);
    EXPECT_TRUE(gHooks.lastThrowFlag);
    KivMemoryFree(block);
    EXPECT_EQ(gHooks.frees, 1u);
    EXPECT_EQ(gHooks.liveBytes, 0);
}

TEST_F(KivAllocatorTest, FailedAllocationThrowsCode3OnlyWhenAskedAndFreesTheLock) {
    // The flag holds for both requests below: without the throw flag failure is a null result,
    // with it a kiv_exception.
    gHooks.failNext = true;
    EXPECT_EQ(KivMemoryAllocLog(16, __FILE__, __LINE__, false), nullptr);
    try {
        KivMemoryAllocLog(16, __FILE__, __LINE__, true);
        ADD_FAILURE() << "no exception";
    } catch (const kiv_exception& e) {
        EXPECT_EQ(e.Code(), 3u);
    }
    // A value of 0 means that the lock is free. Had the exception path kept it, the next
    // allocation would wait forever.
    EXPECT_EQ(gKivMemoryAllocatorMutex.load(), 0);

    gHooks.failNext = false;
    // The hook's own runtime_error does not reach the caller: it turns into null or a
    // kiv_exception, as the flag asks.
    gHooks.throwOnAlloc = true;
    EXPECT_EQ(KivMemoryAllocLog(16, __FILE__, __LINE__, false), nullptr)
        << "an exception from the hook is a failed allocation";
    EXPECT_THROW(KivMemoryAllocLog(16, __FILE__, __LINE__, true), kiv_exception);

    gHooks.throwOnAlloc = false;
    void* block = KivMemoryAllocLog(16, __FILE__, __LINE__, true);  // no dead-lock
    ASSERT_NE(block, nullptr);
    gHooks.throwOnFree = true;
    // On release the hook's exception passes through unchanged, unlike on allocation, but the lock
    // must be given back all the same.
    EXPECT_THROW(KivMemoryFree(block), std::runtime_error);
    EXPECT_EQ(gKivMemoryAllocatorMutex.load(), 0);
    gHooks.throwOnFree = false;
    // The block outlived the failed release, so this second call is no double free and brings the
    // balance to 0.
    KivMemoryFree(block);
    EXPECT_EQ(gHooks.liveBytes, 0);
}

TEST_F(KivAllocatorTest, ReallocationCopiesTheSmallerSizeAndReleasesTheOldBlock) {
    auto* old = static_cast<unsigned char*>(KivMemoryAllocLog(100, __FILE__, __LINE__, true));
    for (int i = 0; i < 100; ++i)
        old[i] = static_cast<unsigned char>(i);
    // The new size comes before the old one. Swapping them would copy the wrong number of bytes:
    // here min(40, 100) = 40 are copied.
    auto* shrunk = static_cast<unsigned char*>(KivMemoryReAlloc(old, 40, 100));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(gHooks.lastSize, 40u);
    // Reallocation asks without the throw flag, so its callers must test for null. It takes no
    // file or line either, so the line seen by the hook is its own.
    EXPECT_FALSE(gHooks.lastThrowFlag);
    EXPECT_EQ(gHooks.lastLine, 867);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(shrunk[i], i);
    EXPECT_EQ(gHooks.frees, 1u);
    // The new 40 bytes are counted and the old 100 are gone, which shows that the old block was
    // released.
    EXPECT_EQ(gHooks.liveBytes, 40);

    auto* grown = static_cast<unsigned char*>(KivMemoryReAlloc(shrunk, 200, 40));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(grown[i], i);
    EXPECT_EQ(gHooks.liveBytes, 200);

    gHooks.failNext = true;
    // On failure the old block still belongs to the caller, so overwriting the only pointer to it
    // with the result would leak it.
    EXPECT_EQ(KivMemoryReAlloc(grown, 10, 200), nullptr);
    EXPECT_EQ(gHooks.liveBytes, 200) << "a failed reallocation leaves the old block";
    gHooks.failNext = false;

    // With an old size of 0 the old block is neither copied nor released: 200 + 8 = 208 bytes are
    // live, and grown still has to be freed.
    void* fresh = KivMemoryReAlloc(grown, 8, 0);
    EXPECT_EQ(gHooks.liveBytes, 208) << "an old size of 0 releases nothing";
    // A null old block makes this a plain allocation, even with an old size of 64: 208 + 8 = 216.
    void* fromNull = KivMemoryReAlloc(nullptr, 8, 64);
    EXPECT_EQ(gHooks.liveBytes, 216);
    for (void* block : {static_cast<void*>(grown), fresh, fromNull})
        KivMemoryFree(block);
    EXPECT_EQ(gHooks.liveBytes, 0);
}

TEST_F(KivAllocatorTest, LeakRecordsKeepTheLastPathComponentCutTo31Characters) {
    ASSERT_EQ(KivEnableLeakDetection(true, nullptr), 1);
    struct Case {
        const char* file;
        const char* recorded;
    };
    // The table keeps a pointer into longPath, so the string must outlive the loop that uses it.
    const std::string longName(40, 'x');
    const std::string longPath = "dir/" + longName;
    const Case cases[] = {
        {"a/b/Mesh.cpp", "Mesh.cpp"},
        {"a\\b\\Light.cpp", "Light.cpp"},
        {"a/b\\c/Camera.cpp", "Camera.cpp"},
        {"a\\b/Scene.cpp", "Scene.cpp"},
        {"Bare.cpp", "Bare.cpp"},
        {longPath.c_str(), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    std::vector<void*> blocks;
    int line = 10;
    for (const Case& c : cases)
        blocks.push_back(KivMemoryAllocLog(8, c.file, line++, true));

    ASSERT_EQ(gKivLeakTester.Count(), std::size(cases));
    // Records hang in a list with the oldest first, so the walk meets them in the order of
    // allocation.
    const KivLeakTester::Record* record = gKivLeakTester.Head();
    for (std::size_t i = 0; i < std::size(cases); ++i, record = record->next) {
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->file, cases[i].recorded);
        EXPECT_EQ(record->line, 10 + static_cast<int32_t>(i));
        EXPECT_EQ(record->block, blocks[i]);
        EXPECT_EQ(record->size, 8u);
    }
    // Guards the table itself: the literal must really have 31 characters for the cut to be
    // tested.
    EXPECT_EQ(std::strlen(cases[5].recorded), 31u);

    // Freeing removes exactly the matching record; an unknown block is ignored.
    KivMemoryFree(blocks[2]);
    int unrecorded = 0;
    // The address of a local variable was never allocated here, so no record matches and the count
    // drops by one alone, from 6 to 5.
    gKivLeakTester.DeleteAlloc(&unrecorded);
    EXPECT_EQ(gKivLeakTester.Count(), std::size(cases) - 1);
    for (record = gKivLeakTester.Head(); record != nullptr; record = record->next) {
        EXPECT_NE(record->block, blocks[2]);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The block at index 2 was freed above, and a second free would be an error.
        if (i != 2) KivMemoryFree(blocks[i]);
    }
    EXPECT_EQ(gKivLeakTester.Count(), 0u);
    EXPECT_EQ(gKivLeakTester.Head(), nullptr);
    EXPECT_EQ(gHooks.liveBytes, 0);
}

TEST_F(KivAllocatorTest, LeakReportIsWrittenWhenTheOutermostNamedLevelEnds) {
    // The calls nest and return the new level: 1, then 2. Two matching calls with false are needed
    // to end the detection.
    EXPECT_EQ(KivEnableLeakDetection(true, nullptr), 1);
    EXPECT_EQ(KivEnableLeakDetection(true, nullptr), 2);
    void* first = KivMemoryAllocLog(100, "src/KivMesh.cpp", 42, true);
    void* second = KivMemoryAllocLog(7, "src\\KivLight.cpp", 9, true);
    void* freed = KivMemoryAllocLog(5, "src/KivCamera.cpp", 1, true);
    KivMemoryFree(freed);

    // Going from 2 to 1 keeps both records, although a name is given.
    EXPECT_EQ(KivEnableLeakDetection(false, "Nested"), 1);
    EXPECT_TRUE(ReportFiles().empty()) << "an inner level writes no report";
    EXPECT_EQ(gKivLeakTester.Count(), 2u);

    EXPECT_EQ(KivEnableLeakDetection(false, "Session"), 0);
    // The file name is the given name followed by the number of leaks. The freed camera block is
    // in neither the count nor the text.
    ASSERT_EQ(ReportFiles(), std::vector<std::string>{"Session_2_leaks.txt"});
    EXPECT_EQ(ReadReport("Session_2_leaks.txt"),
              "-------- Leak : Size: 100 File: KivMesh.cpp:42\r\n\r\n"
              "-------- Leak : Size: 7 File: KivLight.cpp:9\r\n\r\n");
    EXPECT_EQ(gKivLeakTester.Count(), 0u) << "the report drops the records";

    // The level can fall below zero. It writes no report then, and allocations go unrecorded just
    // as at 0.
    EXPECT_EQ(KivEnableLeakDetection(false, "Below"), -1);
    void* unrecorded = KivMemoryAllocLog(3, "src/KivScene.cpp", 5, true);
    EXPECT_EQ(gKivLeakTester.Count(), 0u);
    EXPECT_EQ(ReportFiles().size(), 1u);
    // Dropping a record does not free its block, so the reported blocks are still the test's to
    // release.
    for (void* block : {first, second, unrecorded})
        KivMemoryFree(block);
}

TEST_F(KivAllocatorTest, UnnamedReportUsesTheDefaultNameAndEmptyListsWriteNothing) {
    // Sets the level directly, so the reports below come from explicit calls and not from a level
    // that ends.
    gKivLeakTester.SetLevel(1);
    gKivLeakTester.ReportLeaks("Empty");
    EXPECT_TRUE(ReportFiles().empty());
    void* block = KivMemoryAllocLog(12, "KivMaterial.cpp", 3, true);
    gKivLeakTester.ReportLeaks(nullptr);
    EXPECT_EQ(ReportFiles(), std::vector<std::string>{"Marvane 1_1_leaks.txt"});
    gKivLeakTester.SetLevel(0);
    KivMemoryFree(block);
}

// This runs without the fixture, so it resets the counters and installs the hooks itself, before
// any thread starts.
TEST(KivAllocatorThreaded, EightThreadsThroughCountingHooksEndBalanced) {
    gHooks = HookLog{};
    g3DMallocFunction = CountingMalloc;
    g3DFreeFunction = CountingFree;
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::vector<void*> held;
            for (int i = 0; i < kRounds; ++i) {
                // Sizes run from 1 to 500, so block[0] and block[size - 1] exist; thread 1 in
                // round 1 asks for 1 + 38 = 39.
                const uint64_t size = 1 + static_cast<uint64_t>((i * 31 + t * 7) % 500);
                auto* block =
                    static_cast<unsigned char*>(KivMemoryAllocLog(size, __FILE__, __LINE__, true));
                block[0] = static_cast<unsigned char>(t);
                block[size - 1] = static_cast<unsigned char>(i);
                held.push_back(block);
                if (held.size() > 16) {
                    // The old size is given as 1 because a block may be that small: one byte is
                    // copied, and a non-zero size lets the old block be released.
                    void* moved = KivMemoryReAlloc(held.front(), 64, 1);
                    KivMemoryFree(moved);
                    held.erase(held.begin());
                }
            }
            for (void* block : held)
                KivMemoryFree(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The hooks come off after the join, since the threads free their blocks through them until
    // the end.
    g3DMallocFunction = nullptr;
    g3DFreeFunction = nullptr;

    EXPECT_EQ(gHooks.allocations, gHooks.frees);
    EXPECT_EQ(gHooks.liveBytes, 0);
    // Only a lower bound: reallocations add 1984 to the 2000 requests of a thread.
    EXPECT_GE(gHooks.allocations, static_cast<uint64_t>(kThreads * kRounds));
    EXPECT_EQ(gKivMemoryAllocatorMutex.load(), 0);
}

TEST(KivAllocatorThreaded, FailingHookUnderContentionThrowsCode3AndNeverDeadLocks) {
    gHooks = HookLog{};
    // Every third request fails; the counter lives under the allocator lock.
    static uint64_t requests = 0;
    requests = 0;
    g3DMallocFunction = [](uint64_t size, const char* file, int32_t line, bool flag) -> void* {
        if (++requests % 3 == 0) return nullptr;
        return CountingMalloc(size, file, line, flag);
    };
    g3DFreeFunction = CountingFree;
    constexpr int kThreads = 8;
    std::vector<int> thrown(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &thrown] {
            for (int i = 0; i < 900; ++i) {
                try {
                    // When the allocation throws, the free is not reached, so a failed round
                    // leaves nothing behind.
                    KivMemoryFree(KivMemoryAllocLog(32, __FILE__, __LINE__, true));
                } catch (const kiv_exception& e) {
                    if (e.Code() == kKivErrOutOfMemory) ++thrown[t];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    g3DMallocFunction = nullptr;
    g3DFreeFunction = nullptr;

    int totalThrown = 0;
    for (const int n : thrown)
        totalThrown += n;
    // 8 * 900 = 7200 requests with every third refused give 2400 exceptions, however the threads
    // interleave. A lost count would change the sum.
    EXPECT_EQ(totalThrown, kThreads * 900 / 3);
    EXPECT_EQ(gHooks.allocations, gHooks.frees);
    EXPECT_EQ(gKivMemoryAllocatorMutex.load(), 0);
}
