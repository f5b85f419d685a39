/*
 * Implements handles as pointers to the first field of a small heap block that also holds the size
 * and the lock flag. Creation goes through one helper, and the other calls cast the handle back to
 * its block. Resizing replaces the bytes but keeps the block, so the handle stays the same while
 * the master pointer changes. Outcomes go into a thread-local variable that the next recording
 * call overwrites.
 */
#include "platform/os/PlatformHandles.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The handle is the address of the first member, so a handle and its block convert into
// each other.
struct HandleBlock {
    // Must remain the first member, because BlockOf relies on its address being that of the block.
    char* master = nullptr;
    // The size asked for, which is 0 for an empty block although one byte is allocated.
    int64_t size = 0;
    bool locked = false;
};

thread_local int16_t tLastMemError = kPlatformNoErr;

// Does no checking: the handle must be non-null, made by NewZeroedHandle and not yet disposed of.
HandleBlock* BlockOf(PlatformHandle handle) {
    return reinterpret_cast<HandleBlock*>(handle);
}

// At least one byte, so that every live block has a distinct non-null master pointer.
char* AllocateBytes(int64_t size) {
    return static_cast<char*>(std::calloc(static_cast<size_t>(size > 0 ? size : 1), 1));
}

PlatformHandle NewZeroedHandle(int64_t size) {
    if (size < 0) {
        tLastMemError = kPlatformMemFullErr;
        return nullptr;
    }
    auto* block = new (std::nothrow) HandleBlock;
    // Both allocations report failure as null, so one test covers them, and deleting a null block
    // is harmless.
    char* bytes = block != nullptr ? AllocateBytes(size) : nullptr;
    if (bytes == nullptr) {
        delete block;
        tLastMemError = kPlatformMemFullErr;
        return nullptr;
    }
    block->master = bytes;
    block->size = size;
    tLastMemError = kPlatformNoErr;
    return &block->master;
}

}  // namespace

PlatformHandle PlatformNewHandle(int64_t size) {
    return NewZeroedHandle(size);
}

PlatformHandle PlatformNewHandleClear(int64_t size) {
    return NewZeroedHandle(size);
}

void PlatformDisposeHandle(PlatformHandle handle) {
    if (handle == nullptr) {
        tLastMemError = kPlatformNilHandleErr;
        return;
    }
    HandleBlock* block = BlockOf(handle);
    std::free(block->master);
    delete block;
    tLastMemError = kPlatformNoErr;
}

int64_t PlatformGetHandleSize(PlatformHandle handle) {
    if (handle == nullptr) {
        tLastMemError = kPlatformNilHandleErr;
        // An empty block also has size 0; PlatformMemError tells the two cases apart.
        return 0;
    }
    tLastMemError = kPlatformNoErr;
    return BlockOf(handle)->size;
}

void PlatformSetHandleSize(PlatformHandle handle, int64_t size) {
    if (handle == nullptr) {
        tLastMemError = kPlatformNilHandleErr;
        return;
    }
    HandleBlock* block = BlockOf(handle);
    // The lock is tested before the size, so a negative size on a locked block reports
    // kPlatformMemLockedErr.
    if (block->locked) {
        tLastMemError = kPlatformMemLockedErr;
        return;
    }
    if (size < 0) {
        tLastMemError = kPlatformMemFullErr;
        return;
    }
    // The new bytes are obtained before the old ones are freed, so a failure leaves the block as
    // it was.
    char* bytes = AllocateBytes(size);
    if (bytes == nullptr) {
        tLastMemError = kPlatformMemFullErr;
        return;
    }
    // Going from 40 to 100 bytes copies 40 and leaves 60 zero; going from 100 to 40 copies only
    // the first 40.
    std::memcpy(bytes, block->master, static_cast<size_t>(size < block->size ? size : block->size));
    std::free(block->master);
    // Pointers taken from the handle before this are now invalid, even if the block shrank.
    block->master = bytes;
    block->size = size;
    tLastMemError = kPlatformNoErr;
}

void PlatformHLock(PlatformHandle handle) {
    if (handle == nullptr) {
        tLastMemError = kPlatformNilHandleErr;
        return;
    }
    BlockOf(handle)->locked = true;
    tLastMemError = kPlatformNoErr;
}

void PlatformHLockHi(PlatformHandle handle) {
    PlatformHLock(handle);
}

void PlatformHUnlock(PlatformHandle handle) {
    if (handle == nullptr) {
        tLastMemError = kPlatformNilHandleErr;
        return;
    }
    BlockOf(handle)->locked = false;
    tLastMemError = kPlatformNoErr;
}

bool PlatformHandleIsLocked(PlatformHandle handle) {
    // Unlike the calls above, this leaves the recorded outcome untouched.
    return handle != nullptr && BlockOf(handle)->locked;
}

int16_t PlatformMemError() {
    return tLastMemError;
}
