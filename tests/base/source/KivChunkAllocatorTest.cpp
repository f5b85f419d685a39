/*
 * Checks an allocator that packs small blocks into large chunks and puts a header with the chunk's
 * index in front of each block. Delete finds the chunk through that index, so a slot has to stay
 * in place while later chunks are in use. Once no block is live, the chunks go together and
 * numbering starts again at 0.
 */
#include "base/source/KivChunkAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

int32_t HeaderOf(const void* block) {
    int32_t index = 0;
    // Copies the index out byte by byte, which works at any alignment.
    std::memcpy(&index, static_cast<const unsigned char*>(block) - kKivChunkHeaderBytes,
                sizeof(index));
    return index;
}

}  // namespace

TEST(KivChunkAllocator, ZeroSizeGivesNullAndLargeBlocksComeStraightFromTheHeap) {
    KivMemoryChunkAllocator allocator;
    EXPECT_EQ(allocator.New(0), nullptr);
    // A block as large as a chunk leaves no room for its header, so it goes to the heap with a
    // special index.
    void* large = allocator.New(kKivChunkBytes);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(HeaderOf(large), kKivDirectBlockIndex);
    std::memset(large, 1, kKivChunkBytes);
    EXPECT_EQ(allocator.ChunkSlots(), 0u) << "a direct block takes no chunk";
    allocator.Delete(large);
    allocator.Delete(nullptr);
}

TEST(KivChunkAllocator, BlocksFillAChunkThenTheNextAndAllChunksGoWithTheLastBlock) {
    KivMemoryChunkAllocator allocator;
    // Three blocks of (header + 4 MiB) fit twice in a 10 MiB chunk.
    constexpr uint64_t kBlock = 4u << 20;
    void* a = allocator.New(kBlock);
    void* b = allocator.New(kBlock);
    void* c = allocator.New(kBlock);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(HeaderOf(a), 0);
    EXPECT_EQ(HeaderOf(b), 0);
    EXPECT_EQ(HeaderOf(c), 1);
    EXPECT_EQ(static_cast<unsigned char*>(b) - static_cast<unsigned char*>(a),
              static_cast<std::ptrdiff_t>(kBlock + kKivChunkHeaderBytes));
    EXPECT_EQ(allocator.ChunkSlots(), 2u);
    EXPECT_EQ(allocator.LiveBlocks(), 3);

    // The full first chunk goes once its blocks are gone; its slot stays, emptied.
    allocator.Delete(a);
    allocator.Delete(b);
    // Removing the slot would shift the second chunk to index 0, while the header of c still says
    // 1.
    EXPECT_EQ(allocator.ChunkSlots(), 2u);
    // Headers that name an emptied slot or no slot at all are ignored.
    for (const int32_t index : {0, 7, -1}) {
        // Builds a fake header on the stack, so treating it as a real block would corrupt memory
        // or the count.
        unsigned char stray[8];
        std::memcpy(stray, &index, sizeof(index));
        allocator.Delete(stray + kKivChunkHeaderBytes);
    }
    EXPECT_EQ(allocator.LiveBlocks(), 1);

    void* d = allocator.New(16);
    EXPECT_EQ(HeaderOf(d), 1) << "the current chunk serves on";
    allocator.Delete(c);
    allocator.Delete(d);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
    EXPECT_EQ(allocator.ChunkSlots(), 0u) << "no live block: every chunk is released";

    void* again = allocator.New(16);
    EXPECT_EQ(HeaderOf(again), 0);
    allocator.Delete(again);
}

TEST(KivChunkAllocator, DestructionIsRecordedGlobally) {
    // Allocators of earlier tests may have set the flag, so it is cleared first.
    gMemoryChunkAllocatorHasBeenDestroyedOnce = 0;
    {
        KivMemoryChunkAllocator allocator;
        // Left undeleted on purpose, so the destructor meets a live block.
        ASSERT_NE(allocator.New(8), nullptr);  // released with the allocator
    }
    EXPECT_EQ(gMemoryChunkAllocatorHasBeenDestroyedOnce, 1);
}
