/*
 * Guards each call into a host procedure table with a test of that table, made afresh on every
 * call since no state is kept. Usable is the common gate: it compares the version, then the count,
 * then the leading procedure pointers up to the number a wrapper needs. A wrapper whose gate fails
 * takes its fallback, which for most handle functions is the platform's memory manager. The strip
 * allocator builds on the same gate and searches downwards for a row count the host will grant.
 */
#include "plugin/KivHostProcUtilities.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Whether each procedure of a table is set, in table order.
std::array<bool, 5> ProceduresSet(const KivHostBufferProcs& procs) {
    // The order must follow the procedure numbers, because Usable tests a leading run of this
    // array; swapping two entries would test the wrong procedures.
    return {procs.allocateProc != nullptr, procs.freeProc != nullptr, procs.lockProc != nullptr,
            procs.unlockProc != nullptr, procs.spaceProc != nullptr};
}

std::array<bool, 4> ProceduresSet(const KivHostResourceProcs& procs) {
    return {procs.countProc != nullptr, procs.getProc != nullptr, procs.deleteProc != nullptr,
            procs.addProc != nullptr};
}

std::array<bool, 6> ProceduresSet(const KivHostHandleProcs& procs) {
    return {procs.newProc != nullptr,     procs.disposeProc != nullptr,
            procs.getSizeProc != nullptr, procs.setSizeProc != nullptr,
            procs.lockProc != nullptr,    procs.unlockProc != nullptr};
}

// The pointer only selects the overload by its type and is never read.
constexpr int16_t ExpectedVersion(const KivHostBufferProcs*) {
    return kKivHostBufferProcsVersion;
}
constexpr int16_t ExpectedVersion(const KivHostResourceProcs*) {
    return kKivHostResourceProcsVersion;
}
constexpr int16_t ExpectedVersion(const KivHostHandleProcs*) {
    return kKivHostHandleProcsVersion;
}

// The table may be used for its procedure number `needed` (from 1).
template <class Procs>
bool Usable(const Procs* procs, int needed) {
    // The null test comes first, as the other two read the table.
    if (procs == nullptr || procs->version != ExpectedVersion(procs) || procs->count < needed)
        return false;
    const auto set = ProceduresSet(*procs);
    // For needed = 3 only allocate, free and lock must be set; a null unlock does not matter.
    return std::all_of(set.begin(), set.begin() + needed, [](bool s) { return s; });
}

template <class Procs>
bool Available(const Procs* procs, int count, bool* outdated) {
    // Written on every path, so the caller need not initialise it. An older version also answers
    // false but leaves the flag false.
    if (outdated != nullptr) *outdated = false;
    if (procs != nullptr && procs->version > ExpectedVersion(procs)) {
        if (outdated != nullptr) *outdated = true;
        return false;
    }
    return Usable(procs, count);
}

}  // namespace

bool HostBufferProcsAvailable(const KivHostBufferProcs* procs, bool* outdated) {
    return Available(procs, kKivHostBufferProcsCount, outdated);
}

bool HostResourceProcsAvailable(const KivHostResourceProcs* procs, bool* outdated) {
    return Available(procs, kKivHostResourceProcsCount, outdated);
}

bool HostHandleProcsAvailable(const KivHostHandleProcs* procs, bool* outdated) {
    return Available(procs, kKivHostHandleProcsCount, outdated);
}

bool WarnHostBufferProcsAvailable(const KivHostBufferProcs* procs) {
    return Usable(procs, kKivHostBufferProcsCount);
}

bool WarnHostResourceProcsAvailable(const KivHostResourceProcs* procs) {
    return Usable(procs, kKivHostResourceProcsCount);
}

bool WarnHostHandleProcsAvailable(const KivHostHandleProcs* procs) {
    return Usable(procs, kKivHostHandleProcsCount);
}

bool WarnHostAdvanceStateAvailable(KivHostAdvanceStateProc advanceState) {
    return advanceState != nullptr;
}

int32_t HostBufferSpace(const KivHostBufferProcs* procs) {
    // Space is the last procedure, so this needs the whole table to be set.
    return Usable(procs, 5) ? procs->spaceProc() : 0;
}

int16_t HostAllocateBuffer(const KivHostBufferProcs* procs, int32_t size, KivHostBufferID* buffer) {
    // Tested before the table, since the next step writes through it.
    if (buffer == nullptr) return kKivHostProcsParamError;
    *buffer = nullptr;
    if (!Usable(procs, 1)) return kKivHostProcsMemFull;
    return procs->allocateProc(size, buffer);
}

void HostFreeBuffer(const KivHostBufferProcs* procs, KivHostBufferID buffer) {
    if (Usable(procs, 2)) procs->freeProc(buffer);
}

void* HostLockBuffer(const KivHostBufferProcs* procs, KivHostBufferID buffer, bool moveHigh) {
    return Usable(procs, 3) ? procs->lockProc(buffer, moveHigh ? 1 : 0) : nullptr;
}

void HostUnlockBuffer(const KivHostBufferProcs* procs, KivHostBufferID buffer) {
    if (Usable(procs, 4)) procs->unlockProc(buffer);
}

int16_t HostAllocateStripBuffer(const KivHostBufferProcs* procs, int32_t rowBytes, int16_t minRows,
                                int16_t maxRows, int32_t bufferCount, int16_t* rows,
                                KivHostBufferID* buffer) {
    if (buffer != nullptr) *buffer = nullptr;
    if (!Usable(procs, 5)) return kKivHostProcsMemFull;
    if (rowBytes < 1 || bufferCount < 1 || rows == nullptr || buffer == nullptr)
        return kKivHostProcsParamError;

    // With 1000000 bytes of space, 4 buffers and 1000 bytes a row, this gives 1000000 / 4 / 1000 +
    // 1 = 251 rows, or maxRows if that is smaller. The extra row makes up for the rounding down
    // and gives a first attempt even when space is 0.
    const int64_t space = procs->spaceProc();
    int64_t count = std::min<int64_t>(maxRows, space / bufferCount / rowBytes + 1);
    // The cap keeps the later cast to int16_t free of loss.
    count = std::min<int64_t>(count, kKivLargestStripRows);
    const int64_t lowest = std::max<int64_t>(minRows, 1);
    // This is the answer if the loop never allocates, for instance when maxRows is below minRows.
    int16_t result = kKivHostProcsMemFull;
    for (; count >= lowest; --count) {
        const int64_t size = count * rowBytes;
        // The product is formed in 64 bits and oversized counts are passed over, since the host
        // takes a 32-bit size. At 100000 bytes a row, 21475 rows (2147500000 bytes) are skipped
        // and 21474 rows are tried.
        if (size > std::numeric_limits<int32_t>::max()) continue;
        result = procs->allocateProc(static_cast<int32_t>(size), buffer);
        if (result == kKivHostProcsNoError) {
            *rows = static_cast<int16_t>(count);
            return result;
        }
    }
    return result;
}

int16_t HostCountGxResources(const KivHostResourceProcs* procs, PlatformResType type) {
    return Usable(procs, 1) ? procs->countProc(type) : 0;
}

PlatformHandle HostGetGxResource(const KivHostResourceProcs* procs, PlatformResType type,
                                 int16_t index) {
    return Usable(procs, 2) ? procs->getProc(type, index) : nullptr;
}

void HostDeleteGxResource(const KivHostResourceProcs* procs, PlatformResType type, int16_t index) {
    if (Usable(procs, 3)) procs->deleteProc(type, index);
}

int16_t HostAddGxResource(const KivHostResourceProcs* procs, PlatformResType type,
                          PlatformHandle data) {
    // Failure needs an error code here, as 0 would read as success.
    return Usable(procs, 4) ? procs->addProc(type, data) : kKivHostProcsMemFull;
}

// The choice between host and platform is made anew in each handle wrapper, so pass the same table
// throughout a handle's life.
PlatformHandle HostNewHandle(const KivHostHandleProcs* procs, int32_t size) {
    return Usable(procs, 1) ? procs->newProc(size) : PlatformNewHandle(size);
}

void HostDisposeHandle(const KivHostHandleProcs* procs, PlatformHandle handle) {
    if (Usable(procs, 2))
        procs->disposeProc(handle);
    else
        PlatformDisposeHandle(handle);
}

int32_t HostGetHandleSize(const KivHostHandleProcs* procs, PlatformHandle handle) {
    if (Usable(procs, 3)) return procs->getSizeProc(handle);
    return static_cast<int32_t>(PlatformGetHandleSize(handle));
}

int16_t HostSetHandleSize(const KivHostHandleProcs* procs, PlatformHandle handle, int32_t size) {
    if (Usable(procs, 4)) return procs->setSizeProc(handle, size);
    // The resize returns nothing, so its outcome is read from PlatformMemError straight
    // afterwards, before another call can replace it.
    PlatformSetHandleSize(handle, size);
    return PlatformMemError();
}

char* HostLockHandle(const KivHostHandleProcs* procs, PlatformHandle handle, bool moveHigh) {
    // Lock asks for the unlock procedure as well, so a handle is never locked through a table that
    // cannot unlock it.
    if (Usable(procs, kKivHostHandleProcsCountWithLocks))
        return procs->lockProc(handle, moveHigh ? 1 : 0);
    return handle != nullptr ? *handle : nullptr;
}

void HostUnlockHandle(const KivHostHandleProcs* procs, PlatformHandle handle) {
    // Without the host's pair, HostLockHandle took no lock, so there is nothing to undo.
    if (Usable(procs, kKivHostHandleProcsCountWithLocks)) procs->unlockProc(handle);
}
