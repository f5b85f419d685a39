/*
 * Keeps resources as byte vectors in a process-wide map keyed by type and id. Getting one copies
 * its bytes into a new handle, so changes made through the handle do not reach the table, and
 * removing the entry does not affect handles already given out. Outcomes are kept per thread,
 * apart from those of the handle calls.
 */
#include "platform/os/PlatformResources.h"

#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {

using ResourceKey = std::pair<PlatformResType, int16_t>;

// Built on first use, so it is ready even for calls made during static initialisation.
std::map<ResourceKey, std::vector<unsigned char>>& Table() {
    static std::map<ResourceKey, std::vector<unsigned char>> table;
    return table;
}

thread_local int16_t tLastResError = kPlatformNoErr;

}  // namespace

bool PlatformAddResource(PlatformResType type, int16_t id, const void* data, int64_t size) {
    // Null data is accepted with size 0 and stores an empty resource.
    if (size < 0 || (size > 0 && data == nullptr)) {
        tLastResError = kPlatformMemFullErr;
        return false;
    }
    try {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // An existing entry with the same type and id is replaced.
        Table()[{type, id}] = std::vector<unsigned char>(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        tLastResError = kPlatformMemFullErr;
        return false;
    }
    tLastResError = kPlatformNoErr;
    return true;
}

bool PlatformRemoveResource(PlatformResType type, int16_t id) {
    const bool removed = Table().erase({type, id}) > 0;
    tLastResError = removed ? kPlatformNoErr : kPlatformResNotFound;
    return removed;
}

PlatformHandle PlatformGetResource(PlatformResType type, int16_t id) {
    const auto found = Table().find({type, id});
    if (found == Table().end()) {
        tLastResError = kPlatformResNotFound;
        return nullptr;
    }
    const std::vector<unsigned char>& bytes = found->second;
    // An empty resource still gives a non-null handle, of size 0, so null always means failure.
    PlatformHandle handle = PlatformNewHandle(static_cast<int64_t>(bytes.size()));
    if (handle == nullptr) {
        tLastResError = kPlatformMemFullErr;
        return nullptr;
    }
    if (!bytes.empty()) std::memcpy(*handle, bytes.data(), bytes.size());
    tLastResError = kPlatformNoErr;
    return handle;
}

void PlatformReleaseResource(PlatformHandle resource) {
    // Frees the caller's copy only; the table entry stays.
    if (resource != nullptr) PlatformDisposeHandle(resource);
    tLastResError = kPlatformNoErr;
}

int16_t PlatformResError() {
    return tLastResError;
}
