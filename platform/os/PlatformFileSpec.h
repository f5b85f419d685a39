#pragma once
// The host's wide file specification and the file-system reference that leads it.
//
// A reference names an existing file or folder by its absolute UTF-8 POSIX path, kept in
// a fixed, zero-terminated field so that a file specification can travel inside the host's
// records. Making a reference checks that the object exists; making a path from one checks
// again, since the object may have gone since. A file specification's remaining fields are
// the host's and the engine never reads them.

#include <cstddef>

inline constexpr size_t kPlatformFileRefBytes = 1024;

struct PlatformFileRef {
    char path[kPlatformFileRefBytes];
};
static_assert(sizeof(PlatformFileRef) == kPlatformFileRefBytes);

struct PlatformFileSpecW {
    PlatformFileRef reference;
};

// Fills the reference from an absolute path naming an existing object; false (and the
// reference emptied) for a null, relative, too long or missing path.
bool PlatformMakeFileRef(const char* path, PlatformFileRef& reference);

// Writes the reference's path, terminated, into out (size bytes with the terminator);
// false, writing nothing, when the reference is empty, not terminated within its field,
// not absolute, names nothing that exists now, or does not fit.
bool PlatformFileRefMakePath(const PlatformFileRef& reference, char* out, size_t size);
