#pragma once
// The memory of all texture tiles of one ray-tracer context: six tile pools, one per texel
// format code (Texture2D::Format_t), sharing one byte budget and one lock. The context creates
// the cache, forwards the application's budget (setTextureCacheSize) and its request to free
// temporary memory (clear), and attaches the cache to every texture it creates.
//
// Every texture holds a reference to its cache, so a cache lives until its last texture is
// gone: a texture always dies before its cache. The cache holds the pools' empty tiles by
// value (about 1.9 MiB), so it lives on the heap only: it is placed in a block from malloc,
// and its destructor is protected (a cache is released through its reference count).
//
// Threads: the lock is taken by the textures around making a tile; setTextureCacheSize, clear
// and destruction run on the application's thread while no render runs.

#include <cstdint>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorIContextTextureCache.h"
#include "engine/quor/src/textures/QuorTextureBlockCache.h"
#include "engine/quor/src/textures/QuorTextureTile2D.h"

namespace Quor {

class TextureCache final : public IContextTextureCache, public MallocAlignedObject<> {
  public:
    static constexpr uint64_t kDefaultBudget = 3200000000ull;
    static constexpr int kPoolCount = 6;

    TextureCache();

    // When more than bytes are in use, clears everything first; then bytes is the budget.
    void setTextureCacheSize(unsigned long bytes) override;
    // Drops every tile of every pool; textures keep their grids, whose entries turn invalid.
    void clear() override;
    // Gives a texture its pool; other objects are left alone.
    void attachTo(Asset& object) override;

    // The pool of a format code 0 ... 5; null for any other code.
    BaseTextureBlockCache* getBlockCache(int format);

    uint64_t getUsage() const { return mShared.usage; }
    uint64_t getBudget() const { return mShared.budget; }
    uint64_t getPeakUsage() const { return mShared.peakUsage; }
    // How often the cache lock has been taken; read while no render runs.
    uint64_t getLockCount() const { return mShared.lockCount; }

  protected:
    ~TextureCache() override;

  private:
    TextureCacheShared mShared;
    TextureBlockCache<TextureTile2D1ub> mPool0;
    TextureBlockCache<TextureTile2D1ub> mPool1;
    TextureBlockCache<TextureTile2D4ub> mPool2;
    TextureBlockCache<TextureTile2D1f> mPool3;
    TextureBlockCache<TextureTile2D1f> mPool4;
    TextureBlockCache<TextureTile2D4f> mPool5;
};

// A new cache with the default budget, count 0, or null without memory.
IContextTextureCache* CreateTextureCache();

}  // namespace Quor
