#pragma once
// A compiled volume program (KivVolumeSignature) with the handles of its uniforms and the
// setters that feed them. Handles are uniform locations plus one; 0 means that the program
// lacks the uniform, and every setter then does nothing. The volume renderer looks the
// handles up again on every activation (CacheCgParameterHandlers). Owns its program, as
// every render-core GLSL shader does; GL thread only.

#include <cstdint>

#include "engine/gl/renderer/KivVolumeSignature.h"
#include "engine/rendercore/source/shaders/TulIGLSLShader.h"

struct KivCrossSection;

class KivCgVolumeShader : public TulIGLSLShader {
  public:
    KivCgVolumeShader(const KivVolumeSignature& signature, unsigned int program);
    ~KivCgVolumeShader() override = default;

    void CacheCgParameterHandlers();
    // The volume as 3D texture to "voltexture", the opacity texture to
    // "separate_opacity_texture" (each only where the program has the sampler).
    void PassVolumeTexture(unsigned int volumeTexture, unsigned int opacityTexture);
    // "use_transfer_function" = 1 or 0, the 1D texture to "transfer_function",
    // "volume_opacity_multiplier" = (multiplier, 1 for maximum intensity else 0).
    void PassTransferFunctionParameters(bool use, unsigned int transferTexture, float multiplier,
                                        bool maximumIntensity);
    void PassGradientEstimationParameters(const float (&textureSteps)[3],
                                          const float (&objectSteps)[3]);
    // The avatar colour with its opacity, and the outline colour.
    void PassClippingPlaneInfo(const KivCrossSection& crossSection);

    const KivVolumeSignature& Signature() const { return fSignature; }
    int VolumeTextureHandle() const { return fVolumeTexture; }
    int OpacityTextureHandle() const { return fSeparateOpacityTexture; }

  private:
    KivVolumeSignature fSignature;
    int32_t fVolumeTexture = 0;
    int32_t fTransferFunction = 0;
    int32_t fClippingPlaneColor = 0;
    int32_t fClippingPlaneIntersectionColor = 0;
    int32_t fGradientStepsTexture = 0;
    int32_t fGradientStepsObject = 0;
    int32_t fUseTransferFunction = 0;
    int32_t fSeparateOpacityTexture = 0;
    int32_t fOpacityMultiplier = 0;
};
