#pragma once
// The images the on-canvas controls draw (light icons, widget symbols, text labels), fetched
// from the host by name through its resource provider and kept on the GPU, one entry per
// name and device scale, so that a high-resolution screen gets its own copy. A device scale
// above 1.1 asks the host for its high-resolution image.
//
// Entries keep their addresses from the request that made them until they are released:
// the cache is a list, and adding or removing an entry moves no other. The manager owns its
// entries; callers borrow the pointers GetPNGTexture returns. A request that fails caches
// nothing, so the next one asks the host again. The engine owns one and releases it with
// its other GPU resources. Host calling thread only, the engine's GL context current.

#include <cstddef>
#include <list>

#include "engine/gl/cache/KivGLCachedPNGResource.h"
#include "state/source/KivHostCallbacks.h"

// Preset in the row-bytes field of the request record to ask for the high-resolution
// variant of an image.
inline constexpr int32_t kKivHighResolutionPNGRequest = -217;
// Device scales above this get the high-resolution variant.
inline constexpr float kKivHighResolutionDeviceScale = 1.1f;

class KivPNGResourceManager {
  public:
    explicit KivPNGResourceManager(KivResourceProviderCallback provider);
    virtual ~KivPNGResourceManager() = default;
    KivPNGResourceManager(const KivPNGResourceManager&) = delete;
    KivPNGResourceManager& operator=(const KivPNGResourceManager&) = delete;

    // The cached resource of name and scale, fetching it on first use; null when there is
    // no provider or the host does not deliver a usable image.
    KivGLCachedPNGResource* GetPNGTexture(const char* name, float deviceScale);
    // Releases and removes the first matching entry, if any.
    void ReleaseResourceIfItIsCached(const char* name, float deviceScale);
    // Releases every entry and empties the cache, logging the booked video memory before and
    // after.
    void ReleaseGPUResources();

    std::size_t CachedCount() const { return fEntries.size(); }

  private:
    KivGLCachedPNGResource* FetchFromHost(const char* name, float deviceScale);

    KivResourceProviderCallback fProvider;
    std::list<KivGLCachedPNGResource> fEntries;
};
