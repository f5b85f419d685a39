/*
 * Follows the chain from cacher to active light cacher to cached light to texture, and answers
 * kInvalidGLName at the first missing link.
 */
#include "engine/gl/cache/KivGLCachedIBLTexture.h"

#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "opengl_core/KivGLNames.h"

uint32_t KivGetCachedIBLTextureID(const KivGLCacher* cacher) {
    if (cacher == nullptr || !cacher->fMaterialCacheInitialized) return kInvalidGLName;
    const auto& lights = cacher->ActiveLightCacher();
    if (lights == nullptr) return kInvalidGLName;
    // Locking keeps the light alive until the return; the texture is locked likewise before its
    // name is read.
    const auto imageBased = lights->GetCachedIBL().lock();
    if (imageBased == nullptr) return kInvalidGLName;
    const auto texture = imageBased->GetCachedIBLTexture().lock();
    return texture != nullptr ? texture->GetGLID() : kInvalidGLName;
}
