#pragma once
// The engine allocator. Every block the engine's own code allocates goes through
// KivMemoryAllocLog / KivMemoryReAlloc / KivMemoryFree: to the host's hooks when set,
// otherwise to the process heap, serialised by one spin lock, with leak records (file
// and line) while leak detection is on. With the throw flag a failure throws
// kiv_exception(kKivErrOutOfMemory). The hooks must not call back into the allocator.

#include <cstddef>
#include <cstdint>

#include "base/source/KivException.h"

using KivMallocHook = void* (*)(uint64_t size, const char* file, int32_t line, bool throwFlag);
using KivFreeHook = void (*)(void* block);

extern KivMallocHook g3DMallocFunction;
extern KivFreeHook g3DFreeFunction;
extern void* g3DAllocate3DSceneFunction;
extern void* g3DFree3DSceneFunction;

void* KivMemoryAllocLog(uint64_t size, const char* file, int32_t line, bool throwFlag);
void* KivMemoryReAlloc(void* block, uint64_t newSize, uint64_t oldSize);
void KivMemoryFree(void* block);
int32_t KivEnableLeakDetection(bool enable, const char* name);

// Allocates with the caller's own file and line.
#define KIV_ALLOC(size, throwFlag) KivMemoryAllocLog((size), __FILE__, __LINE__, (throwFlag))
