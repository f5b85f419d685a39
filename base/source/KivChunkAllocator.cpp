/*
 * Hands out small blocks by moving a cursor through large chunks, and uses the header in front of
 * each block to find its way back on release. KivMemoryChunkAllocator::New tries the current chunk
 * and appends another when that one is full; Delete reads the header and either frees a direct
 * block or counts down in the chunk it names. A chunk's index is its slot in mChunks, so slots
 * must not move while blocks are live.
 */
#include "base/source/KivChunkAllocator.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

unsigned char gMemoryChunkAllocatorHasBeenDestroyedOnce = 0;

namespace {

// Copied bytewise because a header can fall on any address: after a 3-byte block the next header
// starts 7 bytes further on.
void WriteHeader(unsigned char* header, int32_t index) {
    std::memcpy(header, &index, sizeof(index));
}

int32_t ReadHeader(const unsigned char* header) {
    int32_t index = 0;
    std::memcpy(&index, header, sizeof(index));
    return index;
}

}  // namespace

// If malloc fails, all three pointers are null, so New finds no room and HasChunkPtr reports
// false.
KivMemoryChunk::KivMemoryChunk(uint64_t size, int32_t index)
    : mBase(static_cast<unsigned char*>(std::malloc(size))),
      mCursor(mBase),
      mEnd(mBase != nullptr ? mBase + size : nullptr),
      mIndex(index) {}

KivMemoryChunk::~KivMemoryChunk() {
    std::free(mBase);
}

void* KivMemoryChunk::New(uint64_t size) {
    const uint64_t left = static_cast<uint64_t>(mEnd - mCursor);
    // Testing in two steps avoids adding header and size, which could overflow. With 100 bytes
    // left, a size of 96 fits exactly and 97 marks the chunk full.
    if (mBase == nullptr || left < mHeaderSize || left - mHeaderSize < size) {
        mFull = true;
        return nullptr;
    }
    WriteHeader(mCursor, mIndex);
    void* block = mCursor + mHeaderSize;
    mCursor += mHeaderSize + size;
    ++mLiveBlocks;
    return block;
}

bool KivMemoryChunk::Delete(void*) {
    --mLiveBlocks;
    // A chunk that is empty but not yet full is kept, since New can still carve blocks from it.
    return mFull && mLiveBlocks == 0 && mBase != nullptr;
}

KivMemoryChunkAllocator::~KivMemoryChunkAllocator() {
    ReleaseAllChunks();
    gMemoryChunkAllocatorHasBeenDestroyedOnce = 1;
}

void* KivMemoryChunkAllocator::New(uint64_t size) {
    if (size == 0) return nullptr;
    // The largest size that goes into a chunk is 10485756 bytes; one more byte takes the direct
    // path.
    if (size > mChunkSize - mHeaderSize) {
        if (size > std::numeric_limits<uint64_t>::max() - mHeaderSize) return nullptr;
        auto* direct = static_cast<unsigned char*>(std::malloc(mHeaderSize + size));
        if (direct == nullptr) return nullptr;
        // Direct blocks are not counted in mLiveBlocks, and Delete returns for them before its
        // count-down.
        WriteHeader(direct, kKivDirectBlockIndex);
        return direct + mHeaderSize;
    }
    KivMemoryChunk* chunk = CurrentChunk();
    if (chunk == nullptr) return nullptr;
    void* block = chunk->New(size);
    if (block == nullptr) {
        chunk = AppendChunk();
        if (chunk == nullptr) return nullptr;
        // This cannot fail for lack of room: the size was checked above against an empty chunk.
        block = chunk->New(size);
    }
    if (block != nullptr) ++mLiveBlocks;
    return block;
}

void KivMemoryChunkAllocator::Delete(void* block) {
    if (block == nullptr) return;
    unsigned char* header = static_cast<unsigned char*>(block) - mHeaderSize;
    const int32_t index = ReadHeader(header);
    if (index == kKivDirectBlockIndex) {
        std::free(header);
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= mChunks.size() || !mChunks[index]) return;
    --mLiveBlocks;
    // The slot is emptied, not erased, so the indices in the headers of other chunks' blocks stay
    // right.
    if (mChunks[index]->Delete(block)) mChunks[index].reset();
    if (mLiveBlocks == 0) ReleaseAllChunks();
}

KivMemoryChunk* KivMemoryChunkAllocator::CurrentChunk() {
    // The slot can be missing after ReleaseAllChunks, or empty after its chunk was released; both
    // lead to a new chunk.
    if (mCurrent < mChunks.size() && mChunks[mCurrent]) return mChunks[mCurrent].get();
    return AppendChunk();
}

// Appends a chunk whose index is its slot and makes it current; null when the heap fails.
KivMemoryChunk* KivMemoryChunkAllocator::AppendChunk() {
    const auto index = static_cast<int32_t>(mChunks.size());
    std::unique_ptr<KivMemoryChunk> chunk(new (std::nothrow) KivMemoryChunk(mChunkSize, index));
    if (!chunk || !chunk->HasChunkPtr()) return nullptr;
    mChunks.push_back(std::move(chunk));
    mCurrent = static_cast<uint64_t>(index);
    return mChunks.back().get();
}

void KivMemoryChunkAllocator::ReleaseAllChunks() {
    mChunks.clear();
    mCurrent = 0;
}
