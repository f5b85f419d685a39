/*
 * Answers questions about one material's maps by locking the weak reference stored for a purpose
 * at the moment of the query. The other queries go through LiveTexture, so an absent entry and a
 * released texture give the same answer.
 */
#include "engine/gl/cache/KivGLCachedMaterial.h"

#include "base/source/KivLog.h"
#include "scene/source/KivTexturePurpose.h"

void _KivInitializeVolumeNoiseParameters(KivVolumeNoiseParameters& params) {
    params.on = 0;
    for (float& value : params.values)
        value = 0.0f;
}

KivGLCachedMaterial::KivGLCachedMaterial() {
    _KivInitializeVolumeNoiseParameters(fVolumeNoise);
}

void KivGLCachedMaterial::Reset() {
    fTexturesByPurpose.ClearMap();
    _KivInitializeVolumeNoiseParameters(fVolumeNoise);
    fHasTransparency = false;
    fHasVolumeNoiseParameters = false;
}

void KivGLCachedMaterial::AssignCachedTextureToPurpose(
    const boost::weak_ptr<const TulGLCachedTexture>& texture, int purpose) {
    // Purpose 31 is the last one accepted; 32 and -1 are logged and leave the map unchanged.
    if (purpose < 0 || purpose >= kPurposeCount) {
        writelog("ERROR: Texture purpose %d is outside 0..%d, texture not assigned!\n", purpose,
                 kPurposeCount - 1);
        return;
    }
    fTexturesByPurpose.AssignCachedTextureToPurpose(texture, purpose);
}

// The returned pointer keeps the texture alive for as long as the caller holds it.
boost::shared_ptr<const TulGLCachedTexture> KivGLCachedMaterial::LiveTexture(int purpose) const {
    return fTexturesByPurpose.CachedTexture(purpose).lock();
}

bool KivGLCachedMaterial::MapDisabled(int purpose) const {
    const auto texture = LiveTexture(purpose);
    return !texture || !texture->IsEnabled();
}

int KivGLCachedMaterial::NumberOfChannelsInOpacityMap() const {
    const auto opacity = LiveTexture(KivTexturePurpose::Opacity);
    // -1 covers a missing, released or disabled opacity map, so callers must test for it before
    // using the value as a count.
    return opacity && opacity->IsEnabled() ? opacity->ChannelCount() : -1;
}

bool KivGLCachedMaterial::AreDiffuseAndOpacityMapsPointingToTheSameTexture() const {
    const auto diffuse = LiveTexture(KivTexturePurpose::Diffuse);
    const auto opacity = LiveTexture(KivTexturePurpose::Opacity);
    if (!diffuse || !opacity) return false;
    // The diffuse texture's own load result does not matter: its key names the texture.
    if (diffuse->TextureKey().IsNullKey() || opacity->TextureKey().IsNullKey()) return false;
    // A disabled opacity map cannot share its texture with the diffuse map, even if both keys
    // match.
    if (!opacity->IsEnabled()) return false;
    return TulTextureKeysMatch(opacity->TextureKey(), diffuse->TextureKey());
}
