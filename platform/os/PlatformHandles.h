#pragma once
// Relocatable memory blocks in the manner of the classic memory manager, which the host's
// plug-in kit hands around: a handle is the address of a master pointer, and the master
// pointer addresses the block's bytes. Code keeps the handle and dereferences it each time;
// while a handle is locked its block does not move.
//
// Every call records its outcome for PlatformMemError on the calling thread:
// kPlatformNoErr, kPlatformMemFullErr (no memory, or a negative size), kPlatformNilHandleErr
// (a null handle) or kPlatformMemLockedErr (resizing a locked block). Blocks come from the
// process heap and are zero-filled when created, also by PlatformNewHandle. A handle
// belongs to whoever holds it; PlatformDisposeHandle releases it, locked or not.

#include <cstdint>

using PlatformHandle = char**;

inline constexpr int16_t kPlatformNoErr = 0;
inline constexpr int16_t kPlatformMemFullErr = -108;
inline constexpr int16_t kPlatformNilHandleErr = -109;
inline constexpr int16_t kPlatformMemLockedErr = -117;

// Null on failure.
PlatformHandle PlatformNewHandle(int64_t size);
PlatformHandle PlatformNewHandleClear(int64_t size);
void PlatformDisposeHandle(PlatformHandle handle);
// 0 for a null handle.
int64_t PlatformGetHandleSize(PlatformHandle handle);
// Grown bytes are zero. A locked block keeps its size (kPlatformMemLockedErr).
void PlatformSetHandleSize(PlatformHandle handle, int64_t size);

// Locking does not nest: one unlock frees the block whatever the number of locks.
void PlatformHLock(PlatformHandle handle);
// As PlatformHLock; the heap has no high end to move the block to.
void PlatformHLockHi(PlatformHandle handle);
void PlatformHUnlock(PlatformHandle handle);
bool PlatformHandleIsLocked(PlatformHandle handle);

// The outcome of the calling thread's last handle call.
int16_t PlatformMemError();
