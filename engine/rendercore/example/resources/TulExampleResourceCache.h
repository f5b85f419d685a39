#pragma once
// The GPU resources of the textured example: one shader cache and one GL texture cache,
// shared by whoever draws through the example's textured switcher. The owner holds it in
// a boost::shared_ptr; the switcher borrows it weakly. Releasing or destroying it frees
// the cached programs and textures, so it must go while the GL context it was filled in
// is still current. GL thread only.

#include "engine/rendercore/source/shaders/TulShaderCache.h"
#include "engine/rendercore/source/textures/TulGLTextureCache.h"

class TulExampleResourceCache {
  public:
    TulExampleResourceCache() = default;
    TulExampleResourceCache(const TulExampleResourceCache&) = delete;
    TulExampleResourceCache& operator=(const TulExampleResourceCache&) = delete;
    virtual ~TulExampleResourceCache();

    // Clears the shader cache, then the texture cache.
    void ReleaseCachedResources();

    TulShaderCache& ShaderCache() { return mShaderCache; }
    TulGLTextureCache& TextureCache() { return mTextureCache; }

  private:
    TulShaderCache mShaderCache;
    TulGLTextureCache mTextureCache;
};
