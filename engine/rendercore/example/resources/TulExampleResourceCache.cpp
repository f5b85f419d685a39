/*
 * Frees the cached shaders and textures through one path, which the destructor shares.
 */
#include "engine/rendercore/example/resources/TulExampleResourceCache.h"

TulExampleResourceCache::~TulExampleResourceCache() {
    ReleaseCachedResources();
}

void TulExampleResourceCache::ReleaseCachedResources() {
    mShaderCache.ClearCache();
    mTextureCache.ClearCache();
}
