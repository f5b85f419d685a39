#pragma once
// The engine allocator. Every block the engine's own code allocates goes through
// KivMemoryAllocLog / KivMemoryReAlloc / KivMemoryFree: to the host's hooks when set,
// otherwise to the process heap. All requests, from any thread, are serialised by one
// byte-wide spin lock; the hooks, the heap call and the leak list are used only while it is
// held. The lock is not re-entrant: the hooks must not call back into this allocator.
//
// With the throw flag a failed allocation throws kiv_exception(kKivErrOutOfMemory) after
// the lock has been released; without it the result is null. An exception from the
// allocation hook counts as a failed allocation; one from the release hook propagates.
//
// While leak detection is on (level above 0) every live block has a record with its size
// and the caller's file base name and line; records come from the process heap, never
// from the hooks. Switching detection off from level 1 with a name writes the leak report
// "<documents folder><name>_<count>_leaks.txt", one entry per live block.
//
// Hook memory is not promised any alignment beyond what the host gives.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/source/KivException.h"

struct KivScene;

using KivMallocHook = void* (*)(uint64_t size, const char* file, int32_t line, bool throwFlag);
using KivFreeHook = void (*)(void* block);
using KivAllocateSceneHook = KivScene* (*)();
using KivFreeSceneHook = void (*)(KivScene* scene);

// The host's hooks, copied from the render record on every call; null means the heap.
extern KivMallocHook g3DMallocFunction;
extern KivFreeHook g3DFreeFunction;
// Exported for the host; the allocator never reads them.
extern KivAllocateSceneHook g3DAllocate3DSceneFunction;
extern KivFreeSceneHook g3DFree3DSceneFunction;
// The allocator's spin lock: 0 free, 1 held.
extern std::atomic<unsigned char> gKivMemoryAllocatorMutex;

void* KivMemoryAllocLog(uint64_t size, const char* file, int32_t line, bool throwFlag);
// A new block of newSize bytes holding the first min(oldSize, newSize) bytes of block, which
// is then released. Null on failure, the old block untouched. A null block or an oldSize of
// 0 copies and releases nothing.
void* KivMemoryReAlloc(void* block, uint64_t newSize, uint64_t oldSize);
// Null is passed on to the hook or the heap like any other pointer.
void KivMemoryFree(void* block);
// Moves the leak-detection level by +1 or -1 (it may go below 0) and returns the new level.
// Switching off with a name while the level is exactly 1 first writes the leak report.
int32_t KivEnableLeakDetection(bool enable, const char* name);

// Allocates with the caller's own file and line.
#define KIV_ALLOC(size, throwFlag) KivMemoryAllocLog((size), __FILE__, __LINE__, (throwFlag))

// The list of live blocks while leak detection is on. One process-wide instance,
// gKivLeakTester; the allocation functions call it with the allocator lock held, and
// direct callers must hold off every other allocating thread.
class KivLeakTester {
  public:
    static constexpr std::size_t kFileNameBytes = 32;  // base name, at most 31 characters

    struct Record {
        void* block;
        uint64_t size;
        char file[kFileNameBytes];
        int32_t line;
        Record* next;
    };

    constexpr KivLeakTester() = default;
    // Writes the report under the default name when the level is above 0.
    ~KivLeakTester();
    KivLeakTester(const KivLeakTester&) = delete;
    KivLeakTester& operator=(const KivLeakTester&) = delete;

    // Both do nothing while the level is 0 or below.
    void InsertAlloc(void* block, uint64_t size, const char* file, int32_t line);
    void DeleteAlloc(void* block);
    // Writes the report (name null: "Marvane <count>") when the level is above 0 and the
    // list is not empty, then drops every record, also when the file could not be opened.
    void ReportLeaks(const char* name);
    void ClearList();

    uint64_t Count() const { return mCount; }
    const Record* Head() const { return mHead; }
    int32_t Level() const { return mLevel; }
    void SetLevel(int32_t level) { mLevel = level; }

  private:
    uint64_t mCount = 0;
    Record* mHead = nullptr;
    Record* mTail = nullptr;
    int32_t mLevel = 0;
};

extern KivLeakTester gKivLeakTester;
