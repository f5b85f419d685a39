/*
 * Turns a copied light record into a texture and its harmonics, both held in one cached texture
 * object. Caching first writes the light's intensity and colour into that object, then decides
 * whether the existing GL texture can stay or must be loaded again. The engine supplies the
 * display list for the key and the render state for the request flag. A release swaps in a fresh
 * texture object, so weak references to the old one expire once nobody has it locked.
 */
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"

#include <boost/make_shared.hpp>
#include <cstring>

#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "state/source/RenderState.h"

namespace {

void ZeroLight(KivLight& light) {
    std::memset(static_cast<void*>(&light), 0, sizeof light);
}

// The light's colour against the texture's, byte for byte as the record stores them.
bool SameColour(const float (&colour)[3], const KivColor& stored) {
    // A bitwise comparison: 0.0 and -0.0 count as different colours, while a NaN equals itself if
    // its bits are the same.
    const float values[3] = {stored.red, stored.green, stored.blue};
    return std::memcmp(colour, values, sizeof values) == 0;
}

}  // namespace

KivGLCachedImageBasedLight::KivGLCachedImageBasedLight()
    : fTexture(boost::make_shared<TulGLCachedTexture>()) {
    ZeroLight(fLightCopy);
}

KivGLCachedImageBasedLight::~KivGLCachedImageBasedLight() {
    DeleteTextureObjects();
}

void KivGLCachedImageBasedLight::SetImageBasedLightPtr(const KivLight* light) {
    if (light == nullptr) {
        fLight = nullptr;
        ZeroLight(fLightCopy);
        return;
    }
    fLightCopy = *light;
    // The copy stands alone; without this it would still point into the caller's light list. Later
    // changes to the caller's record take effect only through another call.
    fLightCopy.list.next = nullptr;
    fLight = &fLightCopy;
}

bool KivGLCachedImageBasedLight::CacheImageBasedLight() {
    if (fLight == nullptr) return false;
    const bool usable = CacheImageBasedLightTextureAndComputeSphericalHarmonics(*fTexture);
    // Lighting from the light's colour alone is usable, but there is no image to reflect.
    fTextureCached = usable && fTexture->HasGLTexture();
    return usable;
}

bool KivGLCachedImageBasedLight::CacheImageBasedLightTextureAndComputeSphericalHarmonics(
    TulGLCachedTexture& texture) {
    if (fEngine == nullptr || fLight == nullptr) return false;
    // Set only for a switched-on light whose enabled texture already has a GL texture, which is
    // the case that can skip loading.
    bool live = false;
    bool colourChanged = false;
    if (fLight->on != 0 && texture.IsEnabled()) {
        texture.SetLightIntensity(fLight->intensity);
        live = texture.HasGLTexture();
        if (!SameColour(fLight->color, texture.LightColour())) {
            texture.SetLightColour(KivColor{fLight->color[0], fLight->color[1], fLight->color[2]});
            colourChanged = true;
        }
    } else {
        texture.SetLightIntensity(0.0f);
        texture.SetLightColour(KivColor{});
    }
    texture.SetTexturePurpose(kPurpose);

    KivDisplayList* displayList = fEngine->BoundDisplayList();
    if (displayList == nullptr) return false;
    // The key is looked up only while there is no GL texture. Without a key, loading still goes
    // ahead with textures disabled, and that flag stays set until EnableTextures(true).
    if (!texture.HasGLTexture()) {
        KivMarvaneTextureKey key;
        if (GetIBLTextureTextureKeyFromDisplayList(key, displayList))
            texture.SetTextureKey(TulAbstractTextureKey(key));
        else
            fTexturesDisabled = true;
    }
    // Intensity alone needs no reload, as it was stored above. A colour going from (1, 1, 1) to
    // (1, 0.5, 0.5) does, because the colour is an input to the load.
    if (texture.HasGLTexture() && live && !colourChanged) return true;
    if (!colourChanged && !texture.IsEnabled()) return false;

    texture.DeallocateGLTexture(false);
    texture.SetGLID(kInvalidGLName);
    texture.SetScalingToPowerOfTwo(true);
    KivColor colour = texture.LightColour();
    // This path consults no render state. If it leaves no GL texture, CacheImageBasedLight can
    // report the light usable while fTextureCached stays false.
    if (fEngine->OpenGLUnavailable())
        return texture.CacheIBLTextureFromMarvaneSphericalHarmonicsOnly(&colour, fTexturesDisabled);
    const RenderState* state = fEngine->BoundRenderState();
    const bool textureRequestFlag = state != nullptr && state->textureRequestFlag != 0;
    return texture.CacheTextureFromMarvane(fEngine->HardwareSupportFlags(), true, false, &colour,
                                           fTexturesDisabled, false, textureRequestFlag, nullptr,
                                           true);
}

void KivGLCachedImageBasedLight::ResetIBLScaleAndColor() {
    fTexture->SetLightIntensity(0.0f);
    fTexture->SetLightColour(KivColor{});
}

void KivGLCachedImageBasedLight::ZeroIBLOut() {
    fTexture->SetLightIntensity(0.0f);
    // Black, sampled from no image, projects to all-zero matrices.
    fTexture->ComputeSphericalHarmonic(RenderDrawBuffer{}, nullptr);
}

bool KivGLCachedImageBasedLight::MatchesMarvaneKey(const KivMarvaneTextureKey& key) const {
    return fTexture->MatchesMarvaneKey(TulAbstractTextureKey(key));
}

void KivGLCachedImageBasedLight::DeleteTextureObjects() {
    fTexture->DeallocateGLTexture(true);
    fTexture->DestroyPreservedPixelsCache();
}

// The flag falls first, so materials stop counting on a reflection image before the texture goes.
// The light and its copy stay, so a later caching call can fill the new texture.
void KivGLCachedImageBasedLight::ReleaseCachedIBLTexture() {
    fTextureCached = false;
    DeleteTextureObjects();
    fTexture = boost::make_shared<TulGLCachedTexture>();
}

void KivGLCachedImageBasedLight::ReleaseGPUResources() {
    ReleaseCachedIBLTexture();
    SetImageBasedLightPtr(nullptr);
}

bool KivGLCachedImageBasedLight::HoldsResources() const {
    return fLight != nullptr || fTexture->HasGLTexture() || !fTexture->TextureKey().IsEmpty() ||
           fTexture->PreservedPixels().pixels != nullptr;
}
