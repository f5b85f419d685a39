#include "host/model/ModelFileSystem.h"

#include <assimp/DefaultIOStream.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/model/LongTextureNames.h"

namespace marvane_host {

namespace {

// The importer's file stream over a file that the host opened.
class RegularFileStream : public Assimp::DefaultIOStream {
  public:
    // The base class keeps this constructor protected, so wrapping an open FILE takes a derived
    // class.
    RegularFileStream(FILE* file, const std::string& path) : DefaultIOStream(file, path) {}
};

// A null mode counts as not read-only; "rb" passes, "r+" does not.
bool ReadsOnly(const char* mode) {
    return mode != nullptr && std::strpbrk(mode, "wa+") == nullptr;
}

// SET MINUS, drawn as a backslash is, in the importer's messages too.
constexpr std::string_view kBackslashStandIn = "\u2216";

// text with every one of from, at or after start, replaced by to.
std::string ReplacedFrom(std::string text, std::size_t start, std::string_view from,
                         std::string_view to) {
    for (std::size_t at = text.find(from, start); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// The folder must be set before the name is searched, which the order of the members' declarations
// ensures. For "/m/a\b.obj" the folder is "/m/" and the search starts at 3; without a slash, npos
// + 1 wraps to 0 and the folder is empty.
ModelFileSystem::ModelFileSystem(std::vector<std::string>& warnings, const std::string& modelFile)
    : mWarnings(warnings),
      mModelFolder(modelFile.substr(0, modelFile.rfind('/') + 1)),
      mImporterPath(modelFile),
      mNameHasBackslash(modelFile.find('\\', mModelFolder.size()) != std::string::npos) {
    if (mNameHasBackslash)
        mImporterPath = ReplacedFrom(modelFile, mModelFolder.size(), "\\", kBackslashStandIn);
}

std::string ModelFileSystem::HostPath(const char* path) const {
    const std::string named = path != nullptr ? path : "";
    if (!mNameHasBackslash || !named.starts_with(mModelFolder)) return named;
    return ReplacedFrom(named, mModelFolder.size(), kBackslashStandIn, "\\");
}

bool ModelFileSystem::Exists(const char* path) const {
    struct stat status;
    return path != nullptr && stat(HostPath(path).c_str(), &status) == 0;
}

bool ModelFileSystem::ComparePaths(const char* one, const char* second) const {
    if (one == nullptr || second == nullptr) return false;
    return DefaultIOSystem::ComparePaths(HostPath(one).c_str(), HostPath(second).c_str());
}

Assimp::IOStream* ModelFileSystem::Open(const char* named, const char* mode) {
    if (named == nullptr) return nullptr;
    const std::string hostPath = HostPath(named);
    const char* path = hostPath.c_str();
    if (!ReadsOnly(mode)) return DefaultIOSystem::Open(path, mode);
    // Opening a FIFO without O_NONBLOCK waits for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        if (mRefused.insert(path).second) {
            const std::string refusal =
                "the side file \"" + std::string(path) + "\" is not a regular file";
            if (mFirstRefusal.empty()) mFirstRefusal = refusal;
            mWarnings.push_back(refusal + "; left out");
        }
        return nullptr;
    }
    // Not waiting was needed for the open alone; the stream then reads with the flag cleared.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(descriptor, "rb");
    // fdopen takes over the descriptor only when it succeeds, so after a failure it is still to be
    // closed here.
    if (file == nullptr) {
        close(descriptor);
        return nullptr;
    }
    if (IsMaterialLibrary(path) && mLibrariesChecked.insert(path).second)
        WarnOfLongLibraryTextureNames(file, mWarnings);
    return new RegularFileStream(file, path);
}

}  // namespace marvane_host
