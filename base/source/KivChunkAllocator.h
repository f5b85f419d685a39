#pragma once
// A bump allocator for many small blocks, carved from 10 MiB chunks of the process heap.
//
// Each block is preceded by a 4-byte header holding the index of its chunk, or
// kKivDirectBlockIndex for a block too large for a chunk, which comes straight from the
// heap. Blocks are never reused individually: a full chunk is released once its last block
// is deleted, and every chunk is released when no block is live at all. Payloads are only
// as aligned as the sizes asked for before them make them.
//
// Not thread-safe: one owner at a time. Nothing in the engine allocates through it.

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint64_t kKivChunkBytes = 10485760;  // 10 MiB
inline constexpr uint32_t kKivChunkHeaderBytes = 4;
inline constexpr int32_t kKivDirectBlockIndex = 999999999;

// Set to 1 when a chunk allocator is destroyed.
extern unsigned char gMemoryChunkAllocatorHasBeenDestroyedOnce;

class KivMemoryChunk {
  public:
    KivMemoryChunk(uint64_t size, int32_t index);
    ~KivMemoryChunk();
    KivMemoryChunk(const KivMemoryChunk&) = delete;
    KivMemoryChunk& operator=(const KivMemoryChunk&) = delete;

    // The address behind a new header, or null (and the chunk marked full) when header and
    // block do not fit in what is left.
    void* New(uint64_t size);
    // Counts one block down; true when the chunk is full, now empty and still owns storage.
    bool Delete(void* block);
    bool HasChunkPtr() const { return mBase != nullptr; }
    bool IsFull() const { return mFull; }
    int32_t LiveBlocks() const { return mLiveBlocks; }

  private:
    unsigned char* mBase;
    unsigned char* mCursor;
    unsigned char* mEnd;
    int32_t mLiveBlocks = 0;
    uint32_t mHeaderSize = kKivChunkHeaderBytes;
    int32_t mIndex;
    bool mFull = false;
};

class KivMemoryChunkAllocator {
  public:
    KivMemoryChunkAllocator() = default;
    // Releases every chunk and sets gMemoryChunkAllocatorHasBeenDestroyedOnce.
    ~KivMemoryChunkAllocator();
    KivMemoryChunkAllocator(const KivMemoryChunkAllocator&) = delete;
    KivMemoryChunkAllocator& operator=(const KivMemoryChunkAllocator&) = delete;

    // Null for a size of 0 and when the heap fails.
    void* New(uint64_t size);
    // Ignores null and blocks whose header names no live chunk.
    void Delete(void* block);

    std::size_t ChunkSlots() const { return mChunks.size(); }
    int32_t LiveBlocks() const { return mLiveBlocks; }

  private:
    KivMemoryChunk* CurrentChunk();
    KivMemoryChunk* AppendChunk();
    void ReleaseAllChunks();

    std::vector<std::unique_ptr<KivMemoryChunk>> mChunks;
    uint64_t mCurrent = 0;
    uint64_t mChunkSize = kKivChunkBytes;
    uint32_t mHeaderSize = kKivChunkHeaderBytes;
    int32_t mLiveBlocks = 0;
};
