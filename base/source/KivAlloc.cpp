/*
 * Pairs each allocation and release with an update of the leak list inside one locked step.
 * KivMemoryAllocLog goes through AllocateUnlocked, which picks hook or heap and then calls
 * InsertAlloc; KivMemoryFree releases the block and then calls DeleteAlloc. KivMemoryReAlloc is
 * built from those two functions and takes no lock itself. InsertAlloc, DeleteAlloc, ReportLeaks
 * and ClearList do not lock either, so they depend on their caller for it.
 */
#include "base/source/KivAlloc.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivPaths.h"

KivMallocHook g3DMallocFunction = nullptr;
KivFreeHook g3DFreeFunction = nullptr;
KivAllocateSceneHook g3DAllocate3DSceneFunction = nullptr;
KivFreeSceneHook g3DFree3DSceneFunction = nullptr;
std::atomic<unsigned char> gKivMemoryAllocatorMutex{0};

// Constant-initialised, so allocations made by other static initialisers find it ready.
constinit KivLeakTester gKivLeakTester;

namespace {

// Reallocations are recorded under this fixed line of this file.
constexpr int32_t kReAllocLine = 867;
constexpr unsigned int kReportPathBytes = 4096;

// Spin hint for the back-off; the pause instruction on x86.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Compare-and-exchange 0 -> 1, with pauses of 1, 2, 4, 8 and 16 between the first six
// attempts and a yield of the processor before every attempt after that.
class AllocatorLock {
  public:
    AllocatorLock() {
        constexpr int kMaxSpin = 16;
        int spin = 1;
        while (!TryTake()) {
            if (spin <= kMaxSpin) {
                for (int i = 0; i < spin; ++i)
                    SpinPause();
                spin *= 2;
            } else {
                sched_yield();
            }
        }
    }
    // The release store pairs with the acquire in TryTake: the next holder sees the list and hook
    // effects of this one.
    ~AllocatorLock() { gKivMemoryAllocatorMutex.store(0, std::memory_order_release); }
    AllocatorLock(const AllocatorLock&) = delete;
    AllocatorLock& operator=(const AllocatorLock&) = delete;

  private:
    static bool TryTake() {
        unsigned char expected = 0;
        return gKivMemoryAllocatorMutex.compare_exchange_strong(
            expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
};

// The text after the last "/" or "\\" (all of it when there is none).
const char* BaseName(const char* file) {
    if (file == nullptr) return "";
    const char* name = file;
    for (const char* c = file; *c != 0; ++c) {
        // Both separators count, so "a/b\c.cpp" gives "c.cpp"; a path that ends in a separator
        // gives an empty name.
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

// The caller must hold the allocator lock. Failure comes back as null whatever throwFlag says; the
// flag is only handed on to the hook.
void* AllocateUnlocked(uint64_t size, const char* file, int32_t line, bool throwFlag) {
    void* block = nullptr;
    if (g3DMallocFunction != nullptr) {
        try {
            block = g3DMallocFunction(size, file, line, throwFlag);
        } catch (...) {
            // Turning the exception into null leaves the decision to throw to KivMemoryAllocLog,
            // so callers without the flag see no exception from the hook.
            block = nullptr;
        }
    } else {
        block = std::malloc(size);
    }
    if (block != nullptr) gKivLeakTester.InsertAlloc(block, size, file, line);
    return block;
}

// Asked by the allocator's static initialiser; the answer is not used any more.
[[maybe_unused]] const bool gChunkAllocatorMarkerChecked =
    KivAskForCookieFile("kiv_disable_chunk_allocator.txt");

}  // namespace

void* KivMemoryAllocLog(uint64_t size, const char* file, int32_t line, bool throwFlag) {
    void* block = nullptr;
    {
        // The inner scope ends the lock before the null test, so the exception below is created
        // and thrown with the lock free.
        AllocatorLock lock;
        block = AllocateUnlocked(size, file, line, throwFlag);
    }
    if (block == nullptr && throwFlag) throw kiv_exception(kKivErrOutOfMemory);
    return block;
}

void* KivMemoryReAlloc(void* block, uint64_t newSize, uint64_t oldSize) {
    // The lock is taken once in this call and again in KivMemoryFree, never around both, because
    // it is not re-entrant. The copy between them runs unlocked.
    void* fresh = KivMemoryAllocLog(newSize, __FILE__, kReAllocLine, false);
    if (fresh == nullptr) return nullptr;
    if (block == nullptr || oldSize == 0) return fresh;
    // Growing from 40 to 100 bytes copies 40 and leaves the other 60 unset; shrinking from 100 to
    // 40 copies 40.
    std::memcpy(fresh, block, static_cast<size_t>(std::min(oldSize, newSize)));
    KivMemoryFree(block);
    return fresh;
}

void KivMemoryFree(void* block) {
    AllocatorLock lock;
    if (g3DFreeFunction != nullptr) {
        g3DFreeFunction(block);
    } else {
        std::free(block);
    }
    // The address is only compared here, not read through. As the lock is still held, no other
    // thread can be given the same address by this allocator and record it before the old record
    // is gone.
    gKivLeakTester.DeleteAlloc(block);
}

int32_t KivEnableLeakDetection(bool enable, const char* name) {
    AllocatorLock lock;
    // The report must come before the level changes, since ReportLeaks does nothing at level 0.
    // Going from 2 to 1 writes no report.
    if (name != nullptr && gKivLeakTester.Level() == 1 && !enable) gKivLeakTester.ReportLeaks(name);
    gKivLeakTester.SetLevel(gKivLeakTester.Level() + (enable ? 1 : -1));
    return gKivLeakTester.Level();
}

KivLeakTester::~KivLeakTester() {
    if (mLevel > 0) {
        AllocatorLock lock;
        ReportLeaks(nullptr);
    }
    // Runs at any level, because lowering the level does not itself empty the list. After a report
    // the list is already empty and this does nothing.
    ClearList();
}

void KivLeakTester::InsertAlloc(void* block, uint64_t size, const char* file, int32_t line) {
    if (mLevel <= 0) return;
    // Taken straight from the heap: KivMemoryAllocLog would wait for the lock that the caller
    // already holds.
    auto* record = static_cast<Record*>(std::malloc(sizeof(Record)));
    if (record == nullptr) return;  // the block stays usable, only unrecorded
    record->block = block;
    record->size = size;
    // Longer names are cut to 31 characters and the terminator.
    std::snprintf(record->file, sizeof(record->file), "%s", BaseName(file));
    record->line = line;
    record->next = nullptr;
    // Appending at the tail keeps the records, and so the report, in order of allocation.
    if (mTail != nullptr) {
        mTail->next = record;
    } else {
        mHead = record;
    }
    mTail = record;
    ++mCount;
}

void KivLeakTester::DeleteAlloc(void* block) {
    if (mLevel <= 0) return;
    Record* previous = nullptr;
    // A linear search from the oldest record, so a release costs more as the number of live blocks
    // grows.
    for (Record* record = mHead; record != nullptr; previous = record, record = record->next) {
        if (record->block != block) continue;
        (previous != nullptr ? previous->next : mHead) = record->next;
        // When the last record goes, the tail steps back to its predecessor. For a list of one,
        // that is null, matching the head that was just set to null.
        if (mTail == record) mTail = previous;
        std::free(record);
        --mCount;
        return;
    }
}

void KivLeakTester::ReportLeaks(const char* name) {
    if (mLevel <= 0 || mHead == nullptr) return;
    // With three records and no name, the file name becomes "Marvane 3_3_leaks.txt". The string is
    // a local of the whole function because reportName may point into it.
    const std::string defaultName = "Marvane " + std::to_string(mCount);
    const char* reportName = name != nullptr ? name : defaultName.c_str();

    char folder[kReportPathBytes];
    KivGetCurrentUserDocFolder(folder, sizeof(folder));
    const std::string path = std::string(folder) + reportName + "_" +
                             std::to_string(static_cast<int32_t>(mCount)) + "_leaks.txt";
    if (FILE* report = std::fopen(path.c_str(), "w")) {
        for (const Record* record = mHead; record != nullptr; record = record->next) {
            std::fprintf(report, "-------- Leak : Size: %d File: %s:%d\r\n\r\n",
                         static_cast<int32_t>(record->size), record->file, record->line);
        }
        std::fflush(report);
        std::fclose(report);
    }
    // A reported block is not reported again, and its later DeleteAlloc simply finds no record.
    ClearList();
}

void KivLeakTester::ClearList() {
    for (Record* record = mHead; record != nullptr;) {
        // The link has to be read before the record that holds it is freed.
        Record* next = record->next;
        std::free(record);
        record = next;
    }
    mCount = 0;
    mHead = nullptr;
    mTail = nullptr;
}
