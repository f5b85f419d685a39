#pragma once
// What the GPU resource cacher keeps for one scene material: the GL textures its texture
// maps resolved to, by texture purpose (0 to 31), the volume-noise parameters of a 3D-print
// preview and two flags. The surface shader and the renderer's material switch read it to
// decide which samplers to bind and how.
//
// The record owns no GL object: the textures belong to the render core's texture cache and
// are held here by weak reference, resolved anew by every query, so a texture released
// behind the record's back reads as absent (disabled map, no opacity channels, no shared
// texture). "Cached successfully" is the texture's enabled flag. A value type: copies share
// the weak references. Host thread only.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/rendercore/source/textures/TulGLTextureCache.h"
#include "state/source/KivVolumeNoiseParameters.h"

// The four values of KivVolumeNoiseParameters, in the order the override file and the
// surface shader name them.
struct KivVolumeNoiseValue {
    static constexpr int HigherFrequencyMagnitudeReduction = 0;
    static constexpr int HigherFrequencyLookupOffset = 1;
    static constexpr int CubicCentimeterLookupScale = 2;
    static constexpr int NoiseMagnitude = 3;
};

// Noise off, the four values 0.
void _KivInitializeVolumeNoiseParameters(KivVolumeNoiseParameters& params);

class KivGLCachedMaterial {
  public:
    // Textures of purposes at and beyond this count are not held.
    static constexpr int kPurposeCount = 32;

    KivGLCachedMaterial();

    // Clears the purpose map, the noise parameters and both flags.
    void Reset();
    // Clears the purpose map only.
    void ClearTexturePointers() { fTexturesByPurpose.ClearMap(); }
    // Sets or replaces the entry of purpose; a purpose outside 0 to 31 is refused with a
    // log line.
    void AssignCachedTextureToPurpose(const boost::weak_ptr<const TulGLCachedTexture>& texture,
                                      int purpose);
    // The texture of purpose while it still exists; null otherwise.
    boost::shared_ptr<const TulGLCachedTexture> LiveTexture(int purpose) const;

    // No entry, the texture is gone, or it is not cached successfully.
    bool MapDisabled(int purpose) const;
    // The channel count of a live, successfully cached opacity texture; -1 otherwise.
    int NumberOfChannelsInOpacityMap() const;
    // Both the diffuse and the opacity texture live, both keys non-null, the opacity texture
    // cached successfully, and the opacity key matches the diffuse key.
    bool AreDiffuseAndOpacityMapsPointingToTheSameTexture() const;

    KivVolumeNoiseParameters fVolumeNoise;
    TulPerMaterialCachedTexturesMappedByPurpose fTexturesByPurpose;
    // The material currently has transparency (the transparency synchronisation's verdict).
    bool fHasTransparency = false;
    // A shader reload ran while the render state carried geometry-preview settings; only
    // Reset and construction clear it.
    bool fHasVolumeNoiseParameters = false;
};
