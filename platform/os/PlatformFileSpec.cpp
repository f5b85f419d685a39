/*
 * Converts between paths and fixed-size references, and asks the file system again in each
 * direction.
 */
#include "platform/os/PlatformFileSpec.h"

#include <sys/stat.h>

#include <cstring>

namespace {

bool NamesExistingObject(const char* path) {
    struct stat info {};
    // lstat does not follow a final symbolic link, so a link whose target is gone still counts as
    // existing.
    return path[0] == '/' && lstat(path, &info) == 0;
}

}  // namespace

bool PlatformMakeFileRef(const char* path, PlatformFileRef& reference) {
    std::memset(reference.path, 0, sizeof(reference.path));
    if (path == nullptr) return false;
    const size_t length = std::strlen(path);
    // At most 1023 bytes fit, because one zero from the memset must remain as the terminator.
    if (length >= sizeof(reference.path) || !NamesExistingObject(path)) return false;
    std::memcpy(reference.path, path, length);
    return true;
}

bool PlatformFileRefMakePath(const PlatformFileRef& reference, char* out, size_t size) {
    const size_t length = strnlen(reference.path, sizeof(reference.path));
    if (out == nullptr || length == 0 || length == sizeof(reference.path) || length >= size ||
        !NamesExistingObject(reference.path))
        return false;
    std::memcpy(out, reference.path, length + 1);
    return true;
}
