#pragma once
// The callback tables of the host's plug-in kit: buffer, resource and handle procedures.
// Each table starts with its 16-bit version and the 16-bit count of procedures that
// follow; a procedure is numbered from 1 in table order. The host owns the tables and
// whatever their procedures hand out. Status results are the host's, 0 for success and
// -108 for no memory.

#include <cstddef>
#include <cstdint>

#include "platform/os/PlatformHandles.h"
#include "platform/os/PlatformResources.h"

struct KivHostBuffer;  // a buffer of the host, known only by its id
using KivHostBufferID = KivHostBuffer*;

inline constexpr int16_t kKivHostBufferProcsVersion = 2;
inline constexpr int16_t kKivHostBufferProcsCount = 5;

struct KivHostBufferProcs {
    int16_t version = 0;
    int16_t count = 0;
    int16_t (*allocateProc)(int32_t size, KivHostBufferID* buffer) = nullptr;  // 1
    void (*freeProc)(KivHostBufferID buffer) = nullptr;                        // 2
    void* (*lockProc)(KivHostBufferID buffer, uint8_t moveHigh) = nullptr;     // 3
    void (*unlockProc)(KivHostBufferID buffer) = nullptr;                      // 4
    int32_t (*spaceProc)() = nullptr;  // 5: the bytes that can still be allocated
};
static_assert(sizeof(KivHostBufferProcs) == 48);
static_assert(offsetof(KivHostBufferProcs, version) == 0);
static_assert(offsetof(KivHostBufferProcs, count) == 2);
static_assert(offsetof(KivHostBufferProcs, allocateProc) == 8);
static_assert(offsetof(KivHostBufferProcs, freeProc) == 16);
static_assert(offsetof(KivHostBufferProcs, lockProc) == 24);
static_assert(offsetof(KivHostBufferProcs, unlockProc) == 32);
static_assert(offsetof(KivHostBufferProcs, spaceProc) == 40);

inline constexpr int16_t kKivHostResourceProcsVersion = 3;
inline constexpr int16_t kKivHostResourceProcsCount = 4;

// Resources of the document, by type and index from 1.
struct KivHostResourceProcs {
    int16_t version = 0;
    int16_t count = 0;
    int16_t (*countProc)(PlatformResType type) = nullptr;                      // 1
    PlatformHandle (*getProc)(PlatformResType type, int16_t index) = nullptr;  // 2
    void (*deleteProc)(PlatformResType type, int16_t index) = nullptr;         // 3
    int16_t (*addProc)(PlatformResType type, PlatformHandle data) = nullptr;   // 4
};
static_assert(sizeof(KivHostResourceProcs) == 40);
static_assert(offsetof(KivHostResourceProcs, version) == 0);
static_assert(offsetof(KivHostResourceProcs, count) == 2);
static_assert(offsetof(KivHostResourceProcs, countProc) == 8);
static_assert(offsetof(KivHostResourceProcs, getProc) == 16);
static_assert(offsetof(KivHostResourceProcs, deleteProc) == 24);
static_assert(offsetof(KivHostResourceProcs, addProc) == 32);

inline constexpr int16_t kKivHostHandleProcsVersion = 1;
inline constexpr int16_t kKivHostHandleProcsCount = 4;
inline constexpr int16_t kKivHostHandleProcsCountWithLocks = 6;

struct KivHostHandleProcs {
    int16_t version = 0;
    int16_t count = 0;
    PlatformHandle (*newProc)(int32_t size) = nullptr;                      // 1
    void (*disposeProc)(PlatformHandle handle) = nullptr;                   // 2
    int32_t (*getSizeProc)(PlatformHandle handle) = nullptr;                // 3
    int16_t (*setSizeProc)(PlatformHandle handle, int32_t size) = nullptr;  // 4
    char* (*lockProc)(PlatformHandle handle, uint8_t moveHigh) = nullptr;   // 5
    void (*unlockProc)(PlatformHandle handle) = nullptr;                    // 6
};
static_assert(sizeof(KivHostHandleProcs) == 56);
static_assert(offsetof(KivHostHandleProcs, version) == 0);
static_assert(offsetof(KivHostHandleProcs, count) == 2);
static_assert(offsetof(KivHostHandleProcs, newProc) == 8);
static_assert(offsetof(KivHostHandleProcs, disposeProc) == 16);
static_assert(offsetof(KivHostHandleProcs, getSizeProc) == 24);
static_assert(offsetof(KivHostHandleProcs, setSizeProc) == 32);
static_assert(offsetof(KivHostHandleProcs, lockProc) == 40);
static_assert(offsetof(KivHostHandleProcs, unlockProc) == 48);

// Lets the host advance its state (for example read the next part of the document).
using KivHostAdvanceStateProc = int16_t (*)();
