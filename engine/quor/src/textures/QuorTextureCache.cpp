/*
 * Ties six tile pools to one shared budget and lock, and picks the pool for a format code.
 * Clearing goes through every pool first and then zeroes the shared usage, which the pools
 * themselves only ever increase.
 */
#include "engine/quor/src/textures/QuorTextureCache.h"

#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

TextureCache::TextureCache()
    : mPool0(mShared),
      mPool1(mShared),
      mPool2(mShared),
      mPool3(mShared),
      mPool4(mShared),
      mPool5(mShared) {
    mShared.budget = kDefaultBudget;
}

TextureCache::~TextureCache() {
    mPool5.clear();
    mPool4.clear();
    mPool3.clear();
    mPool2.clear();
    mPool1.clear();
    mPool0.clear();
}

void TextureCache::setTextureCacheSize(unsigned long bytes) {
    // Pools cannot give back single chunks, so going below the current usage drops everything; a
    // budget equal to the usage keeps all tiles.
    if (mShared.usage > bytes) clear();
    mShared.budget = bytes;
}

void TextureCache::clear() {
    // Relies on getBlockCache being non-null for every code below kPoolCount, so the switch and
    // the constant must change together.
    for (int format = 0; format < kPoolCount; ++format)
        getBlockCache(format)->clear();
    mShared.usage = 0;
}

void TextureCache::attachTo(Asset& object) {
    if (auto* texture = dynamic_cast<Texture2D*>(&object)) texture->setTextureCache(this);
}

BaseTextureBlockCache* TextureCache::getBlockCache(int format) {
    switch (format) {
        case 0:
            return &mPool0;
        case 1:
            return &mPool1;
        case 2:
            return &mPool2;
        case 3:
            return &mPool3;
        case 4:
            return &mPool4;
        case 5:
            return &mPool5;
        default:
            return nullptr;
    }
}

IContextTextureCache* CreateTextureCache() {
    return new TextureCache;
}

}  // namespace Quor
