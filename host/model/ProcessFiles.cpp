/*
 * Wraps the Linux calls by which two processes pass bytes: descriptor loops, direct reads of
 * another process's memory, and owners for a memory file, a mapping and a pipe. The transfer loops
 * share one pattern: they advance by what each call moved, retry when a signal interrupts, and
 * give up on any other error or on no progress. Constructors throw when the system refuses the
 * resource, while the functions report failure by their result.
 */
#include "host/model/ProcessFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace marvane_host {

namespace {

// Fewer turns between a writer and its reader for a large transfer.
constexpr int kPipeBytes = 1 << 20;

// The reset to -1 makes a second call harmless: the system may have given the same number to
// another file since.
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
        // A false result may come after part of the data has gone out; the caller is not told how
        // much.
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool WriteAllAt(int descriptor, const void* data, std::size_t size, std::size_t at) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = pwrite(descriptor, bytes, size, static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        at += static_cast<std::size_t>(wrote);
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool ReadAll(int descriptor, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(descriptor, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the stream: with bytes still owed, that is a failure, and data holds
        // only a part.
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool LendAll(int pipe, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        iovec pages{const_cast<char*>(bytes), size};
        const ssize_t lent = vmsplice(pipe, &pages, 1, 0);
        if (lent < 0 && errno == EINTR) continue;
        // These errors mean that the descriptor or the system does not take lent pages. Plain
        // writing goes on from the first byte not yet lent, so nothing is sent twice.
        if (lent < 0 && (errno == EBADF || errno == EINVAL || errno == ENOSYS))
            return WriteAll(pipe, bytes, size);
        if (lent <= 0) return false;
        bytes += lent;
        size -= static_cast<std::size_t>(lent);
    }
    return true;
}

bool ReadFromProcess(pid_t process, const void* address, void* data, std::size_t size) {
    char* into = static_cast<char*>(data);
    const char* from = static_cast<const char*>(address);
    while (size > 0) {
        iovec local{into, size};
        iovec remote{const_cast<char*>(from), size};
        // The call may copy less than asked, for instance up to an unreadable page; the next turn
        // then starts there and fails.
        const ssize_t got = process_vm_readv(process, &local, 1, &remote, 1, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        from += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::uint64_t AddressSpaceOf(pid_t process) {
    const std::string path = "/proc/" + std::to_string(process) + "/statm";
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Every failure answers the largest value, so a caller using the size as an upper bound never
    // gets one too low.
    if (descriptor < 0) return UINT64_MAX;
    char text[128];
    const ssize_t got = read(descriptor, text, sizeof text - 1);
    close(descriptor);
    if (got <= 0) return UINT64_MAX;
    text[got] = '\0';
    char* end = nullptr;
    // The first field of statm is the total size in pages, hence the multiplication by the page
    // size below.
    const unsigned long long pages = std::strtoull(text, &end, 10);
    if (end == text) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

void PreferLargePages(void* data, std::size_t size) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    // The range is rounded inwards, as madvise needs an aligned start and the neighbours' pages
    // are not ours to advise on. With pages of 4096, a block at 5000 of 10000 bytes gives 8192 to
    // 12288; a block holding no whole page gives nothing.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + size) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

MemoryFile::MemoryFile(const char* name, std::size_t capacity)
    : mDescriptor(memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING)), mCapacity(capacity) {
    if (mDescriptor < 0) throw std::bad_alloc();
    if (capacity == kUnbounded) return;
    // Its pages are taken only as they are written.
    if (ftruncate(mDescriptor, static_cast<off_t>(capacity)) != 0 ||
        fcntl(mDescriptor, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        // The destructor does not run for an object whose constructor throws, so the descriptor is
        // closed here. The size is set before the seals, which would refuse that change.
        close(mDescriptor);
        throw std::bad_alloc();
    }
}

MemoryFile::~MemoryFile() {
    close(mDescriptor);
}

// A bounded file has its whole size from the start: what its stream wrote ends at the offset
// that the stream's descriptors share.
std::size_t MemoryFile::Held() const {
    // An unbounded file gives no end here, so Contents reads on until pread finds nothing more.
    if (mCapacity == kUnbounded) return kUnbounded;
    const off_t end = lseek(mDescriptor, 0, SEEK_CUR);
    return end < 0 ? 0 : std::min(static_cast<std::size_t>(end), mCapacity);
}

bool MemoryFile::NearlyFull() const {
    // The unbounded case is ruled out first, since adding to its Held would wrap around. With a
    // capacity of 1048576 the answer turns true above 983040 bytes held.
    return mCapacity != kUnbounded && Held() + kLastWriteBytes > mCapacity;
}

std::string MemoryFile::Contents() const {
    const std::size_t held = Held();
    std::string text;
    char chunk[4096];
    for (std::size_t at = 0; at < held;) {
        // Reading at a given place leaves the shared offset alone, which Held relies on and a
        // writer may still be using.
        const ssize_t got =
            pread(mDescriptor, chunk, std::min(sizeof chunk, held - at), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        at += static_cast<std::size_t>(got);
    }
    return text;
}

MappedFile::MappedFile(int descriptor) {
    struct stat status;
    // mmap refuses a length of zero, so an empty file keeps the null data and size 0.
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
    // The larger size is only a request: if it is refused, the pipe works with the size it has.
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
