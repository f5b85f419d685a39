#pragma once
// The image behind the 3D scene on the GPU: the background (sphere-environment) map of the
// scene's ground-plane material, as a sequence of views of one host texture, one cached
// texture per view in view order. Plain documents have one view; stereo and lenticular
// documents have as many as the render state's background image count, and view i is the
// i-th of that many side-by-side strips of the host texture. The renderer picks the view it
// needs and shows background images only while the cache is enabled.
//
// The GPU resource cacher owns one; the engine's resource caching fills it, the host's
// texture-changed notification releases it. The sequence owns its textures' GL textures:
// holders of a copy of the sequence share the records but never delete them. The sequence
// holds no null entries: a run that cannot cache every view leaves it empty. Host calling
// thread only, the engine's GL context current.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "scene/source/KivMarvaneTextureKey.h"

using KivBackgroundTextureSequence = std::vector<boost::shared_ptr<TulGLCachedTexture>>;

class KivGLCachedBackground {
  public:
    // The most views a background may have.
    static constexpr int32_t kMaximumViews = 1024;
    // The texture purpose of every view: the sphere-environment map.
    static constexpr int32_t kPurpose = 1;

    KivGLCachedBackground() = default;
    // Deletes the views' GL textures.
    ~KivGLCachedBackground();
    KivGLCachedBackground(const KivGLCachedBackground&) = delete;
    KivGLCachedBackground& operator=(const KivGLCachedBackground&) = delete;

    // Set by the GPU resource cacher; null until then.
    void SetEngine(KivIGLCacheEngine* engine) { fEngine = engine; }

    // (Re)builds the sequence unless it is current: as long as the render state's image
    // count and not marked for recaching. Nothing without an engine or a render state.
    void CacheBackgroundImages();
    // Loads view of the texture of key into texture; the render core's caching result.
    bool CacheSingleBackgroundImage(const boost::shared_ptr<TulGLCachedTexture>& texture,
                                    const KivMarvaneTextureKey& key, int32_t view);
    // Deletes every view's GL textures and pixels, empties the sequence, marks it for
    // recaching and enables it.
    void ReleaseCachedTextureSequences();
    void ReleaseGPUResources() { ReleaseCachedTextureSequences(); }

    // A copy of the sequence, sharing its textures.
    KivBackgroundTextureSequence GetBackgroundTextureSequence() const { return fSequence; }
    bool NeedsRecache() const { return fNeedsRecache; }
    bool IsEnabled() const { return fEnabled; }
    void SetEnabled(bool enabled) { fEnabled = enabled; }

  private:
    void DropSequence();

    KivIGLCacheEngine* fEngine = nullptr;
    KivBackgroundTextureSequence fSequence;
    bool fNeedsRecache = true;
    bool fEnabled = true;
};
