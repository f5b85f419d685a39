#pragma once
// The memory that the process reading a user's model may take (the reading child,
// IsolatedModelRead.h). What a file declares (an array's length, a chunk's size) is a claim,
// and the importer allocates what it is told: a file of a few hundred bytes could take the
// machine. The reader may take kReadingFloorBytes whatever the file, and kReadingBytesPerByte
// more for every byte of the model and of each side file it opens, up to half the machine's
// memory (the program takes the scene back while the reader still holds it). A material
// library (".mtl") counts kMaterialLibraryBytesPerByte for each of its bytes: its reader
// keeps a record of some 34 KB for every material, however short the line that names it
// ("newmtl m1", ten bytes), and a library of 20,000 materials, 270 KB, takes 680 MB. A read
// that reaches the bound fails as memory running out does.
//
// In a plain build the bound is the process's address-space limit: an allocation past it
// fails, so the importer's own error paths run and the child reports the shortage. A build
// with a sanitizer reserves terabytes of address space for its shadow memory, which no such
// limit allows: there a watcher thread ends the process with kReadingBoundReached once its
// resident size passes the bound (a sanitizer's own overhead, its shadow and quarantine, taken
// into the allowance), or as soon as the watcher sees it.
//
// Process-wide: set once in the reading child, which is single-threaded but for the watcher;
// the allowance is an atomic. Nothing here throws. Linux only.

#include <cstdint>
#include <string>

namespace marvane_host {

inline constexpr std::uint64_t kReadingFloorBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kReadingBytesPerByte = 64;
inline constexpr std::uint64_t kMaterialLibraryBytesPerByte = 4096;

// The exit status of a reading process that the watcher ended at its bound.
inline constexpr int kReadingBoundReached = 86;

// Bounds this process for reading the model at path, on top of what it holds now; once only.
void BoundReadingMemory(const std::string& modelPath);

// Widens the bound by a side file that the reader opens, each path once; nothing without a
// bound.
void WidenReadingMemoryFor(const std::string& path, std::uint64_t bytes);

// What the reader may take above what it held when the bound was set; 0 without a bound.
std::uint64_t ReadingMemoryAllowance();

// Whether an allocation has failed in this process since the bound was set, whether or not
// the reader let its std::bad_alloc through: a reader that catches it may hand back a scene
// with parts missing.
bool ReadingMemoryRanOut();

// The reason for refusing a read that reached the bound, naming the allowance when it is known
// (not 0): "out of memory: the file declares more than the reader can hold (512 MB)".
std::string ReadingBoundReason(std::uint64_t allowance);

}  // namespace marvane_host
