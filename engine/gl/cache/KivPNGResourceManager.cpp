/*
 * Looks up a named image in a list and, on a miss, asks the host for it, uploads it and builds a
 * textured quad to draw it with. An entry joins the list only after both its texture and its quad
 * are on the GPU, so a failure at any step leaves the cache as it was. Memory failures arrive as
 * several exception types, which the public lookup turns into a log line and null.
 */
#include "engine/gl/cache/KivPNGResourceManager.h"

#include <algorithm>
#include <new>

#include "base/source/KivAlloc.h"
#include "base/source/KivLog.h"

namespace {

constexpr int64_t kBytesPerKilobyte = 1024;

// The host's pixel memory of a delivered image, returned to the engine allocator however
// the request ends.
struct DeliveredPixels {
    // Holds a reference rather than the pointer, since the host fills in the pixels only after
    // this guard is made.
    explicit DeliveredPixels(RenderDrawBuffer& buffer) : buffer(buffer) {}
    ~DeliveredPixels() {
        if (buffer.pixels != nullptr) KivMemoryFree(buffer.pixels);
        buffer.pixels = nullptr;
    }
    DeliveredPixels(const DeliveredPixels&) = delete;
    DeliveredPixels& operator=(const DeliveredPixels&) = delete;
    RenderDrawBuffer& buffer;
};

int FootprintKilobytes() {
    return static_cast<int>(gGPUMemoryFootprint / kBytesPerKilobyte);
}

}  // namespace

KivPNGResourceManager::KivPNGResourceManager(KivResourceProviderCallback provider)
    : fProvider(provider) {}

KivGLCachedPNGResource* KivPNGResourceManager::GetPNGTexture(const char* name, float deviceScale) {
    if (name == nullptr) return nullptr;
    const auto cached =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const KivGLCachedPNGResource& entry) {
            return entry.MatchesNameAndDeviceScale(name, deviceScale);
        });
    // The address stays valid while other entries come and go, because list nodes do not move.
    if (cached != fEntries.end()) return &*cached;
    if (fProvider == nullptr) return nullptr;
    try {
        return FetchFromHost(name, deviceScale);
    } catch (const std::bad_alloc&) {
    } catch (int) {          // the quad's arrays could not grow
    } catch (const char*) {  // a vertex buffer the GPU had no memory for
    }
    writelog("!!! PNG resource %s: no memory for its texture or quad\n", name);
    return nullptr;
}

KivGLCachedPNGResource* KivPNGResourceManager::FetchFromHost(const char* name, float deviceScale) {
    auto texture = std::make_unique<KivGLBufferToTextureAdapter>();
    auto quad = std::make_unique<GLTexturedTriangleCache>();
    RenderDrawBuffer image;
    // The row-bytes field carries the request to the host, so it must be set before the provider
    // is called. Scale 2.0 sets the marker; 1.0 leaves the field at its default.
    if (deviceScale > kKivHighResolutionDeviceScale) image.rowBytes = kKivHighResolutionPNGRequest;
    bool uploaded = false;
    int16_t answer = 0;
    {
        // The inner scope returns the host's pixels as soon as the upload has been tried, before
        // the quad is built, and also if the upload throws.
        const DeliveredPixels delivered(image);
        answer = fProvider(name, reinterpret_cast<char*>(&image),
                           static_cast<int32_t>(sizeof(RenderDrawBuffer)));
        if (answer == 0 && image.pixels != nullptr) {
            KivArrangeImageAsBlueGreenRedAlpha(image);
            uploaded = texture->CacheTextureFromDrawBuffer(image);
        }
    }
    if (!uploaded) {
        writelog("!!! PNG resource %s not loaded (host answer %d)\n", name, answer);
        return nullptr;
    }
    if (!KivFillPNGResourceQuad(*quad)) {
        writelog("!!! PNG resource %s: no memory for its quad\n", name);
        return nullptr;
    }
    // The quad draws with this texture's name, so the upload has to have succeeded first.
    quad->AssignTextureID(texture->GLTextureID());
    try {
        quad->PushOntoGPU();
    } catch (...) {
        // Gives back whatever the quad had already placed on the GPU, then lets GetPNGTexture
        // handle the exception.
        quad->ReleaseGPUResources();
        throw;
    }
    return &fEntries.emplace_back(std::move(texture), std::move(quad), name, deviceScale);
}

void KivPNGResourceManager::ReleaseResourceIfItIsCached(const char* name, float deviceScale) {
    const auto cached =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const KivGLCachedPNGResource& entry) {
            return entry.MatchesNameAndDeviceScale(name, deviceScale);
        });
    if (cached == fEntries.end()) return;
    // The GPU side is released while the entry still exists; after the erase, pointers handed out
    // for it dangle.
    cached->ReleaseCachedTexture();
    fEntries.erase(cached);
}

void KivPNGResourceManager::ReleaseGPUResources() {
    writelog("Releasing Cached PNG Textures...\n");
    writelog("Global PNG VRAM Footprint Before is %d kbytes\n", FootprintKilobytes());
    for (KivGLCachedPNGResource& entry : fEntries)
        entry.ReleaseCachedTexture();
    writelog("Global PNG VRAM Footprint After is %d kbytes\n", FootprintKilobytes());
    // Cleared only after the second footprint line, so the logged drop comes from the explicit
    // releases above.
    fEntries.clear();
}
