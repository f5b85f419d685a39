#pragma once
// The scene's image-based light on the GPU: a copy of the light record, its texture (the host
// texture named by the ground-plane material's image-based-light map) and the diffuse lighting of
// that image as spherical-harmonics matrices, both held in one render-core cached texture. The
// light cacher owns one for its whole life and switches it with the scene; the surface shader reads
// the light and the texture, the background drawing may show the texture, and the host's
// texture-changed notification finds it by key.
//
// The cached texture's fields serve as: enabled flag = the environment flag (the texture carries
// spherical-harmonics data; true on a new texture), light intensity = the spherical-harmonics
// scale, light colour = the spherical-harmonics colour.
//
// The object owns the cached texture and its GL textures until a release replaces the texture by a
// new empty one; others hold weak references. The engine is borrowed. Host calling thread only, the
// engine's GL context current.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMarvaneTextureKey.h"

class KivGLCachedImageBasedLight {
  public:
    // The texture purpose the image-based light's texture is cached under.
    static constexpr int32_t kPurpose = 9;

    KivGLCachedImageBasedLight();
    ~KivGLCachedImageBasedLight();
    KivGLCachedImageBasedLight(const KivGLCachedImageBasedLight&) = delete;
    KivGLCachedImageBasedLight& operator=(const KivGLCachedImageBasedLight&) = delete;

    // Set by the GPU resource cacher when it binds a scene; null until then.
    void SetEngine(KivIGLCacheEngine* engine) { fEngine = engine; }

    // Copies the record (its list link cleared) and points the light at the copy; null clears the
    // light and zeroes the copy.
    void SetImageBasedLightPtr(const KivLight* light);
    const KivLight* GetImageBasedLight() const { return fLight; }
    boost::weak_ptr<TulGLCachedTexture> GetCachedIBLTexture() const { return fTexture; }

    void EnableTextures(bool enable) { fTexturesDisabled = !enable; }
    bool TexturesDisabled() const { return fTexturesDisabled; }
    // Sets the texture's environment flag.
    void EnableIBLTexture(bool enable) { fTexture->SetEnabled(enable); }

    // Loads the texture and its spherical harmonics when a light is set; whether the texture is
    // usable. False, changing nothing, without an engine or a light.
    bool CacheImageBasedLight();
    // The last caching left an environment image on the GPU: only then may materials reflect
    // it. False at creation, after a failed or image-less caching and after a release.
    bool TextureCachedSuccessfully() const { return fTextureCached; }
    // The spherical-harmonics scale and colour become 0 (a switched-off light).
    void ResetIBLScaleAndColor();
    // The scale becomes 0 and the three matrices zero; GL texture and key stay.
    void ZeroIBLOut();
    bool MatchesMarvaneKey(const KivMarvaneTextureKey& key) const;

    // Deletes the texture's GL textures and pixel cache, then replaces it by a new empty texture
    // (holders of the old one see it expire).
    void ReleaseCachedIBLTexture();
    // ReleaseCachedIBLTexture, then drops the light; the textures-disabled flag stays.
    void ReleaseGPUResources();
    // A light is held, or the texture has a GL texture, a key or a pixel cache: a release would
    // change something.
    bool HoldsResources() const;

  private:
    bool CacheImageBasedLightTextureAndComputeSphericalHarmonics(TulGLCachedTexture& texture);
    void DeleteTextureObjects();

    KivIGLCacheEngine* fEngine = nullptr;
    bool fTexturesDisabled = false;
    KivLight* fLight = nullptr;  // null or &fLightCopy
    KivLight fLightCopy;
    boost::shared_ptr<TulGLCachedTexture> fTexture;
    bool fTextureCached = false;
};
