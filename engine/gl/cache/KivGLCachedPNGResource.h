#pragma once
// One image resource of the host on the GPU: its texture and a ready-made textured quad
// that covers clip space (-1..1 in x and y, z = 0) with the image upright, named by the
// resource name and the device scale it was fetched for. The caller draws the resource by
// drawing the quad, which carries the texture.
//
// The entry owns both objects; ReleaseCachedTexture frees their GL objects early, and
// destroying the entry frees whatever is left. Entries live in the PNG resource manager's
// cache at fixed addresses. GL thread only, the engine's GL context current.

#include <cstddef>
#include <memory>

#include "engine/gl/cache/KivGLBufferToTextureAdapter.h"
#include "ui/source/gldraw/KivGLTexturedTriangleCache.h"

// Device scales closer than this are the same scale.
inline constexpr float kKivDeviceScaleTolerance = 1e-6f;
// Localisation names ("@@@key=text") begin with this.
inline constexpr const char* kKivLocalisationPrefix = "@@@";

class KivGLCachedPNGResource {
  public:
    // Characters of the name that are kept and compared.
    static constexpr std::size_t kNameCharacters = 255;

    KivGLCachedPNGResource(std::unique_ptr<KivGLBufferToTextureAdapter> texture,
                           std::unique_ptr<GLTexturedTriangleCache> quad, const char* name,
                           float deviceScale);
    virtual ~KivGLCachedPNGResource();
    KivGLCachedPNGResource(const KivGLCachedPNGResource&) = delete;
    KivGLCachedPNGResource& operator=(const KivGLCachedPNGResource&) = delete;

    // The same scale and the same name, or two localisation names with the same text from
    // their first "=" on.
    bool MatchesNameAndDeviceScale(const char* name, float deviceScale) const;
    // Deletes the texture's GL texture and the quad's GPU buffers.
    void ReleaseCachedTexture();

    KivGLBufferToTextureAdapter* Texture() const { return fTexture.get(); }
    GLTexturedTriangleCache* Quad() const { return fQuad.get(); }
    const char* Name() const { return fName; }
    float DeviceScale() const { return fDeviceScale; }

  private:
    std::unique_ptr<KivGLBufferToTextureAdapter> fTexture;
    std::unique_ptr<GLTexturedTriangleCache> fQuad;
    char fName[kNameCharacters + 1] = {};
    float fDeviceScale = 1.0f;
};

// Fills quad with the one textured quad of a resource, upright and covering clip space;
// false when the quad's memory cannot grow.
bool KivFillPNGResourceQuad(GLTexturedTriangleCache& quad);
