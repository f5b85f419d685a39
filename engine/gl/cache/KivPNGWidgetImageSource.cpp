/*
 * Adapts the PNG cache to the widget image interface, fetching the image on demand and copying out
 * its texture name, size and borrowed quad.
 */
#include "engine/gl/cache/KivPNGWidgetImageSource.h"

#include "engine/gl/cache/KivGLCachedPNGResource.h"
#include "engine/gl/cache/KivPNGResourceManager.h"

bool KivPNGWidgetImageSource::GetWidgetImage(const char* name, float deviceScale,
                                             KivWidgetImage& out) {
    if (mCache == nullptr || name == nullptr) return false;
    KivGLCachedPNGResource* resource = mCache->GetPNGTexture(name, deviceScale);
    // Checked before anything is written, so a false answer leaves out untouched.
    if (resource == nullptr || resource->Texture() == nullptr || resource->Quad() == nullptr)
        return false;
    out.texture = resource->Texture()->GLTextureID();
    out.width = resource->Texture()->Width();
    out.height = resource->Texture()->Height();
    out.quad = resource->Quad();
    return true;
}
