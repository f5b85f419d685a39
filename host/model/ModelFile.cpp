/*
 * Opens a path once, keeps the descriptor only for a regular file, and serves bytes from it. The
 * copying reads go through ReadAt, which passes its offset at each call, so they share no file
 * position and may come in any order. The mapping is a separate way in, made on demand and kept.
 * After a failed open the descriptor stays -1 and the reads give nothing.
 */
#include "host/model/ModelFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace marvane_host {

namespace {

constexpr std::size_t kLookBytes = 4096;

}  // namespace

ModelFile::ModelFile(const std::string& path) {
    // Without waiting: a named pipe or a device opens at once, and is then not read.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        close(descriptor);
        return;
    }
    mDescriptor = descriptor;
    mSize = static_cast<std::size_t>(status.st_size);
}

ModelFile::~ModelFile() {
    if (mDescriptor >= 0) close(mDescriptor);
}

std::size_t ModelFile::ReadAt(std::size_t at, char* to, std::size_t count) const {
    std::size_t got = 0;
    // pread may give less than asked, so this repeats until count bytes are there; the end of the
    // file or an error leaves a short count.
    while (mDescriptor >= 0 && got < count) {
        const ssize_t read =
            pread(mDescriptor, to + got, count - got, static_cast<off_t>(at + got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    return got;
}

std::string ModelFile::Bytes(std::size_t at, std::size_t count) const {
    std::string bytes(count, '\0');
    bytes.resize(ReadAt(at, bytes.data(), count));
    return bytes;
}

std::optional<char> ModelFile::FirstByteNotIn(std::string_view skipped) const {
    char look[kLookBytes];
    // With 5000 skipped bytes before a brace, full reads move at to 4096, and the next look finds
    // the brace at index 904.
    for (std::size_t at = 0;;) {
        const std::size_t got = ReadAt(at, look, sizeof look);
        if (got == 0) return std::nullopt;
        const std::string_view bytes(look, got);
        if (const std::size_t found = bytes.find_first_not_of(skipped);
            found != std::string_view::npos)
            return bytes[found];
        at += got;
    }
}

std::optional<std::string> ModelFile::Whole() const {
    if (!Readable()) return std::nullopt;
    std::string bytes(mSize, '\0');
    char past = 0;
    // The extra byte tells of growth: 10 bytes grown to 11 give 1 there, not 0.
    if (ReadAt(0, bytes.data(), mSize) != mSize || ReadAt(mSize, &past, 1) != 0)
        return std::nullopt;
    return bytes;
}

std::optional<std::string_view> ModelFile::Mapped() {
    if (!mMapped && Readable()) {
        try {
            mMapped.emplace(mDescriptor);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    if (!mMapped || mMapped->Data() == nullptr) return std::nullopt;
    return std::string_view(static_cast<const char*>(mMapped->Data()), mMapped->Size());
}

std::optional<std::string> WholeModelFile(const std::string& path) {
    return ModelFile(path).Whole();
}

}  // namespace marvane_host
