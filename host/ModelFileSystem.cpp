/*
 * Gives the model importer its files and lets it read only regular ones. Reads go through a
 * descriptor that is checked before a stream is made of it, while other modes fall through to the
 * default system. Refusals are collected as warnings for the caller.
 */
#include "host/ModelFileSystem.h"

#include <assimp/DefaultIOStream.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/LongTextureNames.h"

namespace marvane_host {

namespace {

// The importer's file stream over a file that the host opened.
class RegularFileStream : public Assimp::DefaultIOStream {
  public:
    RegularFileStream(FILE* file, const std::string& path) : DefaultIOStream(file, path) {}
};

bool ReadsOnly(const char* mode) {
    // A null mode does not count as reading.
    return mode != nullptr && std::strpbrk(mode, "wa+") == nullptr;
}

}  // namespace

bool ModelFileSystem::Exists(const char* path) const {
    struct stat status;
    return path != nullptr && stat(path, &status) == 0;
}

Assimp::IOStream* ModelFileSystem::Open(const char* path, const char* mode) {
    if (path == nullptr) return nullptr;
    if (!ReadsOnly(mode)) return DefaultIOSystem::Open(path, mode);
    // Opening a FIFO without O_NONBLOCK waits for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    // The check is made on the open descriptor, so it concerns the very file that will be read,
    // even if the path changes meanwhile.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        // A path asked for repeatedly is reported once.
        if (mRefused.insert(path).second) {
            const std::string refusal =
                "the side file \"" + std::string(path) + "\" is not a regular file";
            if (mFirstRefusal.empty()) mFirstRefusal = refusal;
            mWarnings.push_back(refusal + "; left out");
        }
        return nullptr;
    }
    // O_NONBLOCK was needed only for the opening.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        // fdopen takes over the descriptor only when it succeeds.
        close(descriptor);
        return nullptr;
    }
    if (IsMaterialLibrary(path) && mLibrariesChecked.insert(path).second)
        WarnOfLongLibraryTextureNames(file, mWarnings);
    return new RegularFileStream(file, path);
}

}  // namespace marvane_host
