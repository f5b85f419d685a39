#pragma once
// Files that a process and the child it forks share: an anonymous file in memory, a read-only
// mapping of one, a pipe, and whole writes and reads over a descriptor. Each object owns its
// descriptors or mapping and releases them once; every descriptor is closed on exec. A file or
// pipe that cannot be made throws std::bad_alloc (the process is out of descriptors or
// memory). Linux only.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvane_host {

// Writes or reads all size bytes, going on after an interruption; false when the descriptor
// ends or fails first.
bool WriteAll(int descriptor, const void* data, std::size_t size);
bool ReadAll(int descriptor, void* data, std::size_t size);
// Writes all size bytes at the offset at of a file, leaving the descriptor's own offset.
bool WriteAllAt(int descriptor, const void* data, std::size_t size, std::size_t at);

// Writes all size bytes down a pipe as its pages rather than copies of them, where the system
// lets it (else as WriteAll): the reader copies them once. The memory must stay as it is until
// the reader has taken it in, which suits a process that hands over what it will not touch
// again before it ends (the pipe keeps the pages past its end).
bool LendAll(int pipe, const void* data, std::size_t size);

// Copies size bytes that lie at address in another process's memory into data, in one step
// and without a pipe; false when the system does not let this process read that process (it
// may forbid reading another process even to its parent) or the bytes are not all there.
bool ReadFromProcess(pid_t process, const void* address, void* data, std::size_t size);

// The size of another process's address space in bytes, which bounds whatever it holds;
// UINT64_MAX when the system does not say.
std::uint64_t AddressSpaceOf(pid_t process);

// Asks for a large block about to be filled to be backed by large pages, which cost a small
// part of the faults that its small pages would. Does nothing where the system does not.
void PreferLargePages(void* data, std::size_t size);

// An anonymous file in memory, as its child left it for the parent. A bounded file holds at
// most its capacity: the system refuses a write that would grow it further, whole, so that a
// child that writes without end (the importer printing a warning for every line of a file)
// takes no more than that of the machine, and the parent reads no more than that back. The
// file's memory lies outside any process's address space, and so outside any bound on it. A
// bounded file is written as a stream, through its descriptor or a copy of it, its bytes
// rewritten only in place: what it holds ends where that stream is.
class MemoryFile {
  public:
    static constexpr std::size_t kUnbounded = SIZE_MAX;

    explicit MemoryFile(const char* name, std::size_t capacity = kUnbounded);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Descriptor() const { return mDescriptor; }
    // Its whole content, from the start whatever the descriptor's offset; at most its
    // capacity.
    std::string Contents() const;
    // Whether a bounded file holds so nearly all it may that what its writer wrote after may
    // be lost: a writer whose write was refused stopped within that write of the capacity,
    // taken to be at most kLastWriteBytes.
    bool NearlyFull() const;

    static constexpr std::size_t kLastWriteBytes = std::size_t{64} << 10;

  private:
    std::size_t Held() const;

    int mDescriptor;
    std::size_t mCapacity;
};

// A whole file mapped for reading; empty (null data) when the file is.
class MappedFile {
  public:
    explicit MappedFile(int descriptor);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const void* Data() const { return mData; }
    std::size_t Size() const { return mSize; }

  private:
    void* mData = nullptr;
    std::size_t mSize = 0;
};

// A pipe's two ends, each closed once: by hand (each side of a fork closes the end it does
// not use) or with the object.
class Pipe {
  public:
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Read() const { return mRead; }
    int Write() const { return mWrite; }
    void CloseRead();
    void CloseWrite();

  private:
    int mRead = -1;
    int mWrite = -1;
};

}  // namespace marvane_host
