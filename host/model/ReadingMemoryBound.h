#pragma once
// The memory that the process reading a user's model may take (the reading child,
// IsolatedModelRead.h): the machine's guard, not a judge of the file. What a file declares
// (an array's length, a chunk's size) is checked against what it holds before the read
// (ModelDeclaredCounts.h); a sound file may still need far more memory than its bytes (a
// compressed array, a mesh used by a thousand nodes, a node tree of a million nodes), so the
// reader may take what the machine can give: half the memory that the system has available
// when the read starts, the other half kept for the program, which takes the scene back
// while the reader still holds it, and for the system. kReaderMemoryVariable, a count of
// megabytes, lowers it (never raises it), as a machine with less to give would. A read that
// reaches the guard fails as memory running out does, and its refusal says how much the read
// took.
//
// In a plain build the bound is the process's address-space limit: an allocation past it
// fails, so the importer's own error paths run and the child reports the shortage. A build
// with a sanitizer reserves terabytes of address space for its shadow memory, which no such
// limit allows: there a watcher thread ends the process with kReadingBoundReached once its
// resident size passes the bound, or as soon as the watcher sees it.
//
// Process-wide: set once in the reading child, which is single-threaded but for the watcher;
// the shortage mark is an atomic. Nothing here throws but the new handler that
// BoundReadingMemory sets, which throws std::bad_alloc as a failed allocation does. Linux
// only.

#include <cstdint>
#include <string>

namespace marvane_host {

// The environment variable that lowers what the reader may take to so many megabytes.
inline constexpr const char* kReaderMemoryVariable = "MARVANE_READER_MEMORY_MB";

// The exit status of a reading process that the watcher ended at its bound.
inline constexpr int kReadingBoundReached = 86;

// What a reading process started now may take, in bytes (never 0): taken by the caller before
// it starts the reader, so that both know the figure.
std::uint64_t MemoryTheMachineCanGiveTheReader();

// Bounds this process at allowance bytes on top of what it holds now; once only.
void BoundReadingMemory(std::uint64_t allowance);

// Whether an allocation through operator new has failed in this process since the bound was
// set, whether or not the reader let its std::bad_alloc through: a reader that catches it may
// hand back a scene with parts missing. A malloc of C code that fails returns null to that
// code without setting this.
bool ReadingMemoryRanOut();

// A step of the reading process before the read (a fast path that only saves the reader
// time, a check) that, where memory runs out in it, leaves the file to the reader as it is:
// a shortage there is the step's own, and the mark is as it was before the step once the
// step ends.
class StepsOwnShortage {
  public:
    StepsOwnShortage();
    ~StepsOwnShortage();
    StepsOwnShortage(const StepsOwnShortage&) = delete;
    StepsOwnShortage& operator=(const StepsOwnShortage&) = delete;

  private:
    bool mRanOutBefore;
};

// The reason for refusing a read in this process whose memory ran out, with the most it took
// above what the process held when the bound was set, by the bound's measure (its address
// space, or its resident size with a sanitizer): "out of memory after the read took
// 35 MB of the 9812 MB that the reader may take".
std::string ReadingShortageReason();

// The reason for refusing a read that the watcher ended at its bound of allowance bytes.
std::string ReadingBoundReachedReason(std::uint64_t allowance);

}  // namespace marvane_host
