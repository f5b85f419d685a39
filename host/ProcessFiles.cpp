/*
 * Wraps pipes, memory files and file mappings in objects whose destructors release them, beside
 * two loops that carry a whole buffer across a descriptor. The loops retry calls that a signal
 * interrupted and answer false unless every byte was moved. Constructors throw std::bad_alloc when
 * the system refuses a resource, so a finished MemoryFile or Pipe holds open descriptors.
 */
#include "host/ProcessFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace marvane_host {

namespace {

// Fewer turns between a writer and its reader for a large transfer.
constexpr int kPipeBytes = 1 << 20;

// The -1 left behind makes a second call harmless: after CloseRead(), the destructor's call does
// not close a number the system has since given to another file.
void CloseOnce(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

}  // namespace

bool WriteAll(int descriptor, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = write(descriptor, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool ReadAll(int descriptor, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(descriptor, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of the data, so a stream shorter than size fails, with the bytes read
        // so far already in data.
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

MemoryFile::MemoryFile(const char* name) : mDescriptor(memfd_create(name, MFD_CLOEXEC)) {
    if (mDescriptor < 0) throw std::bad_alloc();
}

MemoryFile::~MemoryFile() {
    close(mDescriptor);
}

std::string MemoryFile::Contents() const {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        // pread takes its own offset, so collecting the text leaves the file position where
        // writers have it.
        const ssize_t got = pread(mDescriptor, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

MappedFile::MappedFile(int descriptor) {
    struct stat status;
    // mmap rejects a length of zero, so an empty file returns here without a mapping.
    if (fstat(descriptor, &status) != 0 || status.st_size <= 0) return;
    void* data = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE,
                      descriptor, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    mData = data;
    mSize = static_cast<std::size_t>(status.st_size);
}

MappedFile::~MappedFile() {
    if (mData != nullptr) munmap(mData, mSize);
}

Pipe::Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::bad_alloc();
    mRead = ends[0];
    mWrite = ends[1];
    // The result is ignored because a pipe that keeps its default capacity still works.
    fcntl(mWrite, F_SETPIPE_SZ, kPipeBytes);
}

Pipe::~Pipe() {
    CloseRead();
    CloseWrite();
}

void Pipe::CloseRead() {
    CloseOnce(mRead);
}

void Pipe::CloseWrite() {
    CloseOnce(mWrite);
}

}  // namespace marvane_host
