#pragma once
// A pool that hands out runs of consecutive elements from large chunks and frees them all
// at once: the acceleration trees take their nodes and leaf entries from it, so a tree
// lies in a few blocks and dies by clear() without a visit to its nodes. Handing out is a
// pointer bump. Elements are raw memory, neither constructed nor cleared: plain records.
//
// Chunks come from GlobalAllocator with the aligned placement at the element type's own
// alignment (8 for the binary tree's nodes and leaf entries, 16 for the triangle tree's
// vector nodes); their records on 16 bytes. Nothing throws: failures come back as null.
// The pool is filled by the thread that builds the tree and read by the render threads
// only once the build is over; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorLargePages.h"

namespace Quor {

template <class T>
class ChunkAllocator {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "chunk pools hold raw records");

  public:
    struct MemoryChunk {
        T* storage;
        T* next;  // the first element not yet handed out
        T* end;   // just past the last element
        uint64_t count;
    };

    ChunkAllocator() = default;
    ChunkAllocator(const ChunkAllocator&) = delete;
    ChunkAllocator& operator=(const ChunkAllocator&) = delete;
    ~ChunkAllocator() { clear(); }

    // The element count of standard chunks made from now on.
    void setChunkSize(uint64_t n) { mnChunkSize = n; }
    uint64_t getChunkSize() const { return mnChunkSize; }

    // n consecutive uninitialised elements, or null. A request that does not fit the
    // current chunk closes it (it hands out nothing more) and opens a new one.
    T* allocate(uint64_t n) {
        T* run = mpCurrent != nullptr ? take(*mpCurrent, n) : nullptr;
        if (run != nullptr) return run;
        if (!allocateChunk(n)) return nullptr;
        return take(*mpCurrent, n);
    }

    // A new current chunk: exactly n elements for a request of more than half a standard
    // chunk, the standard size otherwise. A chunk whose storage could not be had has no
    // room, so the next allocate from it yields null; false when even its record or its
    // place in the chunk list could not be had.
    bool allocateChunk(uint64_t n) {
        const uint64_t count = n > mnChunkSize / 2 ? n : mnChunkSize;
        auto* chunk = static_cast<MemoryChunk*>(GlobalPlaceAligned(sizeof(MemoryChunk)));
        if (chunk == nullptr) return false;
        T* storage = TakeStorage(count);
        *chunk = storage != nullptr ? MemoryChunk{storage, storage, storage + count, count}
                                    : MemoryChunk{nullptr, nullptr, nullptr, 0};
        if (!mChunks.append(chunk)) {
            GlobalReleaseAligned(storage);
            GlobalReleaseAligned(chunk);
            return false;
        }
        mpCurrent = chunk;
        return true;
    }

    // Gives back every chunk and the chunk list; the chunk size stays.
    void clear() {
        for (MemoryChunk* chunk : mChunks) {
            GlobalReleaseAligned(chunk->storage);
            GlobalReleaseAligned(chunk);
        }
        mChunks.clear();
        mpCurrent = nullptr;
    }

    int getChunkCount() const { return mChunks.size(); }
    const MemoryChunk* getChunk(int i) const { return mChunks[i]; }
    const MemoryChunk* getCurrentChunk() const { return mpCurrent; }

  private:
    static T* TakeStorage(uint64_t count) {
        if (count == 0 || count > SIZE_MAX / sizeof(T) - 1) return nullptr;
        void* storage = GlobalPlaceAligned(count * sizeof(T), alignof(T));
        // A chunk of megabytes is written once, often beside other workers' chunks: large
        // pages spare it most of its page faults.
        if (storage != nullptr) AdviseLargePagesWithin(storage, count * sizeof(T));
        return static_cast<T*>(storage);
    }

    static T* take(MemoryChunk& chunk, uint64_t n) {
        if (chunk.next == nullptr) return nullptr;
        if (static_cast<uint64_t>(chunk.end - chunk.next) < n) {
            chunk.next = chunk.end;
            return nullptr;
        }
        T* run = chunk.next;
        chunk.next += n;
        return run;
    }

    GrowableArray<MemoryChunk*> mChunks;
    uint64_t mnChunkSize = 0;
    MemoryChunk* mpCurrent = nullptr;
};

}  // namespace Quor
