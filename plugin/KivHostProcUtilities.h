#pragma once
// Thin wrappers over the host's buffer, resource and handle procedures (KivHostProcs.h)
// that check a table before using it. A wrapper uses a table only when the pointer is set,
// the version is the one expected, the count reaches the procedure it needs and every
// procedure up to that one is set; otherwise it answers 0, null or nothing, or -108 where
// it allocates. The handle wrappers fall back to the platform's memory manager.
//
// No engine code calls these; they keep the plug-in's host-facing surface complete.

#include <cstdint>

#include "plugin/KivHostProcs.h"

inline constexpr int16_t kKivHostProcsNoError = 0;
inline constexpr int16_t kKivHostProcsParamError = -50;
inline constexpr int16_t kKivHostProcsMemFull = -108;
inline constexpr int32_t kKivLargestStripRows = 32767;

// True when the table has the expected version and all its procedures (buffer 2 with 5,
// resource 3 with 4, handle 1 with 4). A newer version sets *outdated and answers false;
// outdated may be null.
bool HostBufferProcsAvailable(const KivHostBufferProcs* procs, bool* outdated);
bool HostResourceProcsAvailable(const KivHostResourceProcs* procs, bool* outdated);
bool HostHandleProcsAvailable(const KivHostHandleProcs* procs, bool* outdated);

// The same tests without the outdated flag; the last one only tests its pointer.
bool WarnHostBufferProcsAvailable(const KivHostBufferProcs* procs);
bool WarnHostResourceProcsAvailable(const KivHostResourceProcs* procs);
bool WarnHostHandleProcsAvailable(const KivHostHandleProcs* procs);
bool WarnHostAdvanceStateAvailable(KivHostAdvanceStateProc advanceState);

// Buffer procedures 5 (space), 1 (allocate), 2 (free), 3 (lock) and 4 (unlock).
int32_t HostBufferSpace(const KivHostBufferProcs* procs);
// Clears *buffer first.
int16_t HostAllocateBuffer(const KivHostBufferProcs* procs, int32_t size, KivHostBufferID* buffer);
void HostFreeBuffer(const KivHostBufferProcs* procs, KivHostBufferID buffer);
void* HostLockBuffer(const KivHostBufferProcs* procs, KivHostBufferID buffer, bool moveHigh);
void HostUnlockBuffer(const KivHostBufferProcs* procs, KivHostBufferID buffer);

// One of bufferCount buffers of whole rows: starts at the smaller of maxRows and
// space / bufferCount / rowBytes + 1 rows (at most 32767) and asks for one row fewer after
// each refusal, down to minRows (and never 0 rows). On success *rows holds the rows
// allocated. Answers the last allocation's result; -108 without a usable table or when no
// attempt could be made, -50 for row bytes or a buffer count below 1.
int16_t HostAllocateStripBuffer(const KivHostBufferProcs* procs, int32_t rowBytes, int16_t minRows,
                                int16_t maxRows, int32_t bufferCount, int16_t* rows,
                                KivHostBufferID* buffer);

// Resource procedures 1 (count), 2 (get), 3 (delete) and 4 (add).
int16_t HostCountGxResources(const KivHostResourceProcs* procs, PlatformResType type);
PlatformHandle HostGetGxResource(const KivHostResourceProcs* procs, PlatformResType type,
                                 int16_t index);
void HostDeleteGxResource(const KivHostResourceProcs* procs, PlatformResType type, int16_t index);
int16_t HostAddGxResource(const KivHostResourceProcs* procs, PlatformResType type,
                          PlatformHandle data);

// Handle procedures 1 to 4 (new, dispose, size, set size), or the platform's memory
// manager (set size then answers its PlatformMemError).
PlatformHandle HostNewHandle(const KivHostHandleProcs* procs, int32_t size);
void HostDisposeHandle(const KivHostHandleProcs* procs, PlatformHandle handle);
int32_t HostGetHandleSize(const KivHostHandleProcs* procs, PlatformHandle handle);
int16_t HostSetHandleSize(const KivHostHandleProcs* procs, PlatformHandle handle, int32_t size);
// Procedures 5 and 6, which need a count of 6; without them lock answers the handle's
// master pointer and unlock does nothing.
char* HostLockHandle(const KivHostHandleProcs* procs, PlatformHandle handle, bool moveHigh);
void HostUnlockHandle(const KivHostHandleProcs* procs, PlatformHandle handle);
