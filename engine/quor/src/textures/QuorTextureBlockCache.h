#pragma once
// The tile pool of one texel format inside the texture cache. Tiles come in chunks of 16 and
// stay in the pool until it is cleared; every tile is always in one doubly linked list whose
// head is the next tile to hand out and whose tail the one handed out last. Handing a tile out
// and finishing a filled tile move it to the tail; a tile a texture gave back moves to the head.
//
// The pool grows by a chunk when its head tile is still in use and the chunk fits in the
// budget that all pools share: usage counts the bytes of every chunk, so the pools together
// never hold more than the budget, unless a pool has no tile it may hand out at all (empty, or
// every tile pinned by a reconstruction in progress), where it takes one chunk beyond it.
// Once the budget is reached the least recently handed-out tile is reused even while a
// texture still refers to it; takeTileFor resets that texture's entry first.
//
// Threads: every operation runs under the cache lock (lock / unlock, shared by all pools of
// one cache), except clear, which runs while no render runs. A second lock exists for the
// application's use; the pools never take it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/textures/QuorTextureTile2D.h"

namespace Quor {

class Texture2D;

// What the pools of one cache share: the locks and the byte accounting.
struct TextureCacheShared {
    std::mutex lock;
    std::mutex secondLock;
    uint64_t usage = 0;      // bytes of every chunk held by the pools
    uint64_t budget = 0;     // bytes the pools may grow to
    uint64_t peakUsage = 0;  // the largest usage since construction
    uint64_t lockCount = 0;  // times the cache lock was taken
};

class BaseTextureBlockCache {
  public:
    static constexpr int kTilesPerChunk = 16;

    virtual ~BaseTextureBlockCache() = default;
    BaseTextureBlockCache(const BaseTextureBlockCache&) = delete;
    BaseTextureBlockCache& operator=(const BaseTextureBlockCache&) = delete;

    // The next tile to fill, detached from the texture that held it and owned by newOwner,
    // its stamp at 0; null only when the pool is empty and no chunk can be allocated.
    TextureTile2D* takeTileFor(Texture2D* newOwner);
    // The tile handed out next, moved to the tail; null as above. The caller detaches it.
    TextureTile2D* takeTile();
    // Moves the tile to the tail: the last to be reused.
    void markUsed(TextureTile2D* tile);
    // Moves the tile to the head: the next to be reused.
    void moveToFront(TextureTile2D* tile);
    // A pinned tile is never handed out.
    void pin(TextureTile2D* tile);
    void unpin(TextureTile2D* tile);
    // A fresh non-zero stamp for a tile that has just been filled.
    uint32_t nextStamp();

    // The cache lock, as a BasicLockable.
    void lock();
    void unlock();
    void lockSecond();
    void unlockSecond();

    // The target of entries that refer to nothing: stamp 0, never handed out, never written.
    virtual TextureTile2D* emptyTile() = 0;
    // Resets every entry that refers to a tile of the pool to (0, null), frees every chunk and
    // restarts the stamps at 1. The cache resets the usage afterwards.
    void clear();

    int getTileCount() const { return mnTiles; }
    int getPinnedCount() const { return mnPinned; }

  protected:
    explicit BaseTextureBlockCache(TextureCacheShared& shared) : mShared(shared) {}

    // Allocates one chunk, counts its bytes and pushes its tiles at the head.
    virtual bool addChunk() = 0;
    virtual void releaseChunks() = 0;

    void pushFront(TextureTile2D* tile);
    void countChunk(std::size_t bytes);

    TextureCacheShared& mShared;

  private:
    bool wantsChunk(std::size_t chunkBytes) const;
    virtual std::size_t chunkBytes() const = 0;
    bool linksConsistent(const TextureTile2D* tile) const;
    void unlink(TextureTile2D* tile);
    void pushBack(TextureTile2D* tile);

    uint32_t mnNextStamp = 1;
    TextureTile2D* mpHead = nullptr;
    TextureTile2D* mpTail = nullptr;
    int mnTiles = 0;
    int mnPinned = 0;
};

template <class Tile>
class TextureBlockCache final : public BaseTextureBlockCache {
  public:
    explicit TextureBlockCache(TextureCacheShared& shared) : BaseTextureBlockCache(shared) {}
    ~TextureBlockCache() override { clear(); }

    TextureTile2D* emptyTile() override { return &mEmptyTile; }

  private:
    static constexpr std::size_t kChunkBytes = sizeof(Tile) * kTilesPerChunk;

    std::size_t chunkBytes() const override { return kChunkBytes; }

    bool addChunk() override {
        void* block = GlobalPlaceAligned(kChunkBytes, alignof(Tile));
        if (block == nullptr) return false;
        Tile* tiles = static_cast<Tile*>(block);
        for (int i = 0; i < kTilesPerChunk; ++i)
            new (tiles + i) Tile;
        if (!mChunks.append(tiles)) {
            destroyChunk(tiles);
            return false;
        }
        for (int i = 0; i < kTilesPerChunk; ++i)
            pushFront(tiles + i);
        countChunk(kChunkBytes);
        return true;
    }

    void releaseChunks() override {
        for (Tile* chunk : mChunks)
            destroyChunk(chunk);
        mChunks.clear();
        mEmptyTile.mpOwner = nullptr;
        mEmptyTile.mpID = nullptr;
    }

    static void destroyChunk(Tile* tiles) {
        for (int i = 0; i < kTilesPerChunk; ++i)
            tiles[i].~Tile();
        GlobalReleaseAligned(tiles);
    }

    Tile mEmptyTile;
    GrowableArray<Tile*> mChunks;
};

}  // namespace Quor
