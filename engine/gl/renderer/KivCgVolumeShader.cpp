/*
 * Feeds the uniforms of a volume program through handles that are looked up by name and kept in
 * the object. Construction fills the handles, and the setters then write to whichever uniforms
 * were found. The setters depend on the last lookup, so it has to be repeated whenever the
 * program's uniform locations may have changed.
 */
#include "engine/gl/renderer/KivCgVolumeShader.h"

#include "engine/rendercore/source/shaders/TulAbstractShaderSignature.h"
#include "state/source/KivCrossSection.h"

KivCgVolumeShader::KivCgVolumeShader(const KivVolumeSignature& signature, unsigned int program)
    : TulIGLSLShader(TulAbstractShaderSignature(signature), program), fSignature(signature) {
    CacheCgParameterHandlers();
}

// The strings must match the uniform names in the shader source exactly. A name changed on one
// side only gives handle 0, and the value is then silently not passed.
void KivCgVolumeShader::CacheCgParameterHandlers() {
    SetModelViewProjection(GetParameter("modelViewProj"));
    fVolumeTexture = GetParameter("voltexture");
    fTransferFunction = GetParameter("transfer_function");
    fClippingPlaneColor = GetParameter("clippingPlaneColor");
    fClippingPlaneIntersectionColor = GetParameter("clippingPlaneIntersectionColor");
    fGradientStepsTexture = GetParameter("gradientSamplingDistancesTexture");
    fGradientStepsObject = GetParameter("gradientSamplingDistancesObject");
    fUseTransferFunction = GetParameter("use_transfer_function");
    fSeparateOpacityTexture = GetParameter("separate_opacity_texture");
    fOpacityMultiplier = GetParameter("volume_opacity_multiplier");
}

// The opacity texture is ignored by programs without a separate sampler for it.
void KivCgVolumeShader::PassVolumeTexture(unsigned int volumeTexture, unsigned int opacityTexture) {
    if (fVolumeTexture != 0) ActivateTexture3D(fVolumeTexture, volumeTexture);
    if (fSeparateOpacityTexture != 0) ActivateTexture3D(fSeparateOpacityTexture, opacityTexture);
}

// Flags travel as floats: a multiplier of 0.5 with maximum intensity arrives as (0.5, 1). The
// transfer texture is activated wherever the program has its sampler, even when use is false.
void KivCgVolumeShader::PassTransferFunctionParameters(bool use, unsigned int transferTexture,
                                                       float multiplier, bool maximumIntensity) {
    PassParameter1f(fUseTransferFunction, use ? 1.0f : 0.0f);
    if (fTransferFunction != 0) ActivateTexture1D(fTransferFunction, transferTexture);
    PassParameter2f(fOpacityMultiplier, multiplier, maximumIntensity ? 1.0f : 0.0f);
}

// References to arrays fix the length at three, so a shorter array or a bare pointer does not
// compile.
void KivCgVolumeShader::PassGradientEstimationParameters(const float (&textureSteps)[3],
                                                         const float (&objectSteps)[3]) {
    PassParameter3fv(fGradientStepsTexture, textureSteps);
    PassParameter3fv(fGradientStepsObject, objectSteps);
}

// The avatar's opacity travels as the fourth component of its colour; the outline is passed
// without one.
void KivCgVolumeShader::PassClippingPlaneInfo(const KivCrossSection& crossSection) {
    PassParameter4f(fClippingPlaneColor, crossSection.avatarColor.red,
                    crossSection.avatarColor.green, crossSection.avatarColor.blue,
                    crossSection.avatarOpacity);
    PassParameter3f(fClippingPlaneIntersectionColor, crossSection.outlineColor.red,
                    crossSection.outlineColor.green, crossSection.outlineColor.blue);
}
