/*
 * Keeps one pool's tiles in hand-out order and decides whether a request gets a tile from a new
 * chunk or a recycled one. takeTileFor takes the head tile through takeTile, then detaches its old
 * grid entry and zeroes its stamp before the caller stores texels. List moves pair unlink with a
 * push, so the tile count comes out unchanged. The list methods do not lock by themselves; the
 * caller holds the lock around them.
 */
#include "engine/quor/src/textures/QuorTextureBlockCache.h"

#include <algorithm>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/textures/QuorTexTileID.h"

namespace Quor {

TextureTile2D* BaseTextureBlockCache::takeTileFor(Texture2D* newOwner) {
    TextureTile2D* tile = takeTile();
    if (tile == nullptr) return nullptr;
    if (tile->mpID != nullptr) tile->mpID->reset(emptyTile());
    tile->mpID = nullptr;
    tile->mpOwner = newOwner;
    // Makes a lock-free tryBilinear that still holds the old stamp fail instead of returning the
    // new owner's texels.
    tile->beginRewrite();
    return tile;
}

TextureTile2D* BaseTextureBlockCache::takeTile() {
    // A failed addChunk is tolerated: the loop then recycles an existing tile, or runs zero times
    // on an empty pool and returns null.
    if (wantsChunk(chunkBytes())) addChunk();
    // One full turn of the list; unlink and pushBack both change mnTiles, so the count is read
    // only once.
    for (int remaining = mnTiles; remaining > 0; --remaining) {
        TextureTile2D* tile = mpHead;
        unlink(tile);
        pushBack(tile);
        linksConsistent(tile);
        if (!tile->mbPinned) return tile;
    }
    return nullptr;
}

bool BaseTextureBlockCache::wantsChunk(std::size_t bytes) const {
    if (mpHead == nullptr || mnPinned >= mnTiles) return true;
    // With no other list moves, sixteen takeTileFor calls use up a first chunk; the seventeenth
    // finds an owned head and grows only within the budget.
    if (mpHead->mpOwner == nullptr && !mpHead->mbPinned) return false;
    return mShared.usage + bytes <= mShared.budget;
}

void BaseTextureBlockCache::markUsed(TextureTile2D* tile) {
    if (tile == nullptr) QUOR_KIV_REPORT("[ pTile ]");
    if (tile == nullptr || !linksConsistent(tile)) return;
    unlink(tile);
    pushBack(tile);
}

void BaseTextureBlockCache::moveToFront(TextureTile2D* tile) {
    if (tile == nullptr) QUOR_KIV_REPORT("[ pTile ]");
    if (tile == nullptr || !linksConsistent(tile)) return;
    unlink(tile);
    pushFront(tile);
}

// Pinning twice counts once, so mnPinned stays comparable with mnTiles in wantsChunk.
void BaseTextureBlockCache::pin(TextureTile2D* tile) {
    if (tile == nullptr || tile->mbPinned) return;
    tile->mbPinned = true;
    ++mnPinned;
}

void BaseTextureBlockCache::unpin(TextureTile2D* tile) {
    if (tile == nullptr || !tile->mbPinned) return;
    tile->mbPinned = false;
    --mnPinned;
}

uint32_t BaseTextureBlockCache::nextStamp() {
    const uint32_t stamp = mnNextStamp++;
    // After 0xffffffff the counter wraps to 0, which tryBilinear rejects, so it skips to 1.
    if (mnNextStamp == 0) mnNextStamp = 1;
    return stamp;
}

void BaseTextureBlockCache::lock() {
    mShared.lock.lock();
    ++mShared.lockCount;
}

void BaseTextureBlockCache::unlock() {
    mShared.lock.unlock();
}

void BaseTextureBlockCache::lockSecond() {
    mShared.secondLock.lock();
}

void BaseTextureBlockCache::unlockSecond() {
    mShared.secondLock.unlock();
}

void BaseTextureBlockCache::clear() {
    // Entries are detached first, because releaseChunks destroys the tiles and the links this loop
    // follows.
    for (TextureTile2D* tile = mpHead; tile != nullptr; tile = tile->mpNext) {
        if (tile->mpID != nullptr) tile->mpID->reset(nullptr);
        tile->mpID = nullptr;
        tile->mpOwner = nullptr;
    }
    mpHead = nullptr;
    mpTail = nullptr;
    mnTiles = 0;
    mnPinned = 0;
    releaseChunks();
    mnNextStamp = 1;
}

void BaseTextureBlockCache::pushFront(TextureTile2D* tile) {
    tile->mpPrev = nullptr;
    tile->mpNext = mpHead;
    if (mpHead != nullptr) mpHead->mpPrev = tile;
    mpHead = tile;
    if (mpTail == nullptr) mpTail = tile;
    ++mnTiles;
}

void BaseTextureBlockCache::pushBack(TextureTile2D* tile) {
    tile->mpNext = nullptr;
    tile->mpPrev = mpTail;
    if (mpTail != nullptr) mpTail->mpNext = tile;
    mpTail = tile;
    if (mpHead == nullptr) mpHead = tile;
    ++mnTiles;
}

void BaseTextureBlockCache::unlink(TextureTile2D* tile) {
    if (tile->mpPrev != nullptr)
        tile->mpPrev->mpNext = tile->mpNext;
    else
        mpHead = tile->mpNext;
    if (tile->mpNext != nullptr)
        tile->mpNext->mpPrev = tile->mpPrev;
    else
        mpTail = tile->mpPrev;
    tile->mpNext = nullptr;
    tile->mpPrev = nullptr;
    --mnTiles;
}

// A null link is valid only at the matching end of the list, so a tile already unlinked, with both
// links null, is reported.
bool BaseTextureBlockCache::linksConsistent(const TextureTile2D* pTile) const {
    const bool prevOk = pTile->mpPrev != 0 || pTile == mpHead;
    const bool nextOk = pTile->mpNext != 0 || pTile == mpTail;
    if (!prevOk) QUOR_KIV_REPORT("[ pTile->mpPrev!=0 || pTile == mpHead ]");
    if (!nextOk) QUOR_KIV_REPORT("[ pTile->mpNext!=0 || pTile == mpTail ]");
    return prevOk && nextOk;
}

void BaseTextureBlockCache::countChunk(std::size_t bytes) {
    mShared.usage += bytes;
    mShared.peakUsage = std::max(mShared.peakUsage, mShared.usage);
}

}  // namespace Quor
