#pragma once
// The texture state of a cacher: the host's texture provider (rebuilt from the render state
// at every binding), the texture cache that owns every material texture, and the sketch
// mode's pencil pattern.
//
// Ownership: a plain record owned by value by the cacher; the cached materials hold weak
// references into the texture cache. Threads: host thread only, with the cacher's GL
// context current whenever a texture is made or deleted. Errors: those of the texture
// cache, which the cacher passes on.

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "engine/rendercore/source/textures/TulGLTextureCache.h"

struct KivGLCacherTextures {
    KivHostTextureProvider fHostTextureProvider;
    TulGLTextureCache fTextureCache;
    // Empty until the sketch mode first asks for it.
    boost::shared_ptr<TulGLCachedTexture> fSketchPatternTexture;
};
