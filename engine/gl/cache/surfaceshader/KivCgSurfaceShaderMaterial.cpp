// The material and texture uniforms of the surface shader: colours and factors of the scene
// material, the texture matrix of every map, bump and surface-detail values, the paint-mask
// rectangle, the noise volume, the planar reflection, the clipping planes and the
// shadow-caster value.

#include <GL/glew.h>

#include <cmath>

#include "base/math/KivScalarFunctions.h"
#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "scene/source/KivLightingEffects.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"

namespace {

// The lighting-effects values of a fresh material (100, 100, 0, 1400) map to (1, 1, 1, 1).
constexpr float kLightingEffectsPercent = 100.0f;
constexpr float kLightingEffectsSecondSpan = 200.0f;
// For the fresh value 1400 the fourth term is (1400 + 100) / 200 = 7.5, and 7.5 times this scale
// is 1.
constexpr float kLightingEffectsFourthScale = 0.13333334f;

// Self-illumination alpha: 1 normally, 0 in self-illumination mode, 2 in the geometry
// preview.
constexpr float kSelfIllumNormal = 1.0f;
constexpr float kSelfIllumModeAlpha = 0.0f;
constexpr float kSelfIllumGeometryPreviewAlpha = 2.0f;

// 1 / x, or 0 where that is not a finite number (a zero size or extent).
float FiniteReciprocal(float x) {
    // Testing the result rather than the input catches a zero, a NaN and a value so small that its
    // reciprocal overflows.
    const float r = 1.0f / x;
    return std::isfinite(r) ? r : 0.0f;
}

// An empty path is the only sign of a missing map; whether its texture is loaded has to be asked
// of the cached material separately.
bool MapPresent(const KivMaterial& material, int purpose) {
    return material.maps[purpose].path[0] != '\0';
}

// The texture matrix of a map: (u, v) to (u su + ou, v sv + ov) without a sub-rectangle; with
// one, first into the sub-rectangle's frame, then into the inset region of the upload.
gml::Matrix4f TextureMatrix(const KivTextureMatProp& map, const TulGLCachedTexture& texture) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    if (!texture.HasUVSubRect()) {
        const float* scale = texture.UVScale();
        // The scale of the upload multiplies the scale of the material, while the offset is taken
        // from the material alone.
        m(0, 0) = scale[0] * map.scale[0];
        m(1, 1) = scale[1] * map.scale[1];
        m(0, 3) = map.offset[0];
        m(1, 3) = map.offset[1];
        return m;
    }
    // On this path the scale and offset of the material map are not used. With a frame from 0.25
    // to 0.75 and insets of 0.1 on both sides, su = 0.8 / 0.5 = 1.6 and the offset is 0.1 - 1.6 *
    // 0.25 = -0.3, so u = 0.25 lands on 0.1 and u = 0.75 on 0.9. A frame of zero width gives su =
    // 0, and every u then lands on the left inset.
    const float* frame = texture.UVSubRect();       // uMin, uMax, vMin, vMax
    const float* insets = texture.PaddingRatios();  // left, right, below, above
    const float su = (1.0f - insets[0] - insets[1]) * FiniteReciprocal(frame[1] - frame[0]);
    const float sv = (1.0f - insets[2] - insets[3]) * FiniteReciprocal(frame[3] - frame[2]);
    m(0, 0) = su;
    m(1, 1) = sv;
    m(0, 3) = insets[0] - su * frame[0];
    m(1, 3) = insets[2] - sv * frame[2];
    return m;
}

}  // namespace

// Reflectivity and the refraction flag are also written by PassEnvironmentMappingParameters, which
// may set the first to 0 and the second to 1. Calling this method after it would overwrite both,
// so the environment has to be passed later. Without a material nothing is sent and the uniforms
// keep their earlier values.
void KivCgSurfaceShader::SetCgMaterial() {
    if (!IsValid() || mInputs.material == nullptr) return;
    const KivMaterial& material = *mInputs.material;
    const float opacity = 1.0f - material.transparency;
    if (const KivBoundingBox* box = mInputs.sceneBoundingBox) {
        const float dx = box->xMax - box->xMin;
        const float dy = box->yMax - box->yMin;
        const float dz = box->zMax - box->zMin;
        Pass1f(KivSurfaceUniform::BBoxDiagonal, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    float diffuse[3] = {material.diffuse.red, material.diffuse.green, material.diffuse.blue};
    ApplyColourRule(diffuse);
    Pass4f(KivSurfaceUniform::MaterialKd, diffuse[0], diffuse[1], diffuse[2], opacity);
    // The ambient colour of the material does not travel here: it is multiplied by the ambient
    // light and sent as Ke below, so Ka carries only the opacity.
    Pass4f(KivSurfaceUniform::MaterialKa, 0.0f, 0.0f, 0.0f, opacity);

    // A lighting-effects value of 50 halves the ambient term while the tool runs; otherwise the
    // factor is 1 and the stored value has no influence.
    const float effects = KivLightingEffectsToolRunning()
                              ? material.lightingEffectsA / kLightingEffectsPercent
                              : 1.0f;
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    if (const float* light = mInputs.ambientLightColor) {
        ambient[0] = material.ambient.red * effects * light[0];
        ambient[1] = material.ambient.green * effects * light[1];
        ambient[2] = material.ambient.blue * effects * light[2];
    }
    // The rule is applied to the finished product of material, effect and light, not to each
    // factor. Without an ambient light colour it receives black.
    ApplyColourRule(ambient);
    Pass4f(KivSurfaceUniform::MaterialKe, ambient[0], ambient[1], ambient[2], opacity);

    float selfIllum[3] = {material.emissive.red, material.emissive.green, material.emissive.blue};
    ApplyColourRule(selfIllum);
    // The geometry preview is tested first, so it wins when both modes are on.
    const float selfIllumAlpha = mInputs.geometryPreview        ? kSelfIllumGeometryPreviewAlpha
                                 : mInputs.selfIlluminationMode ? kSelfIllumModeAlpha
                                                                : kSelfIllumNormal;
    Pass4f(KivSurfaceUniform::MaterialSelfIllum, selfIllum[0], selfIllum[1], selfIllum[2],
           selfIllumAlpha);
    Pass1f(KivSurfaceUniform::MaterialShininess, ShininessToPhongExponent(material.shininess));

    float specular[3] = {material.specular.red, material.specular.green, material.specular.blue};
    // Highlights are removed in the geometry preview by blackening the colour before the rule
    // runs; the opacity in the fourth component is still sent.
    if (mInputs.geometryPreview) specular[0] = specular[1] = specular[2] = 0.0f;
    ApplyColourRule(specular);
    Pass4f(KivSurfaceUniform::MaterialKs, specular[0], specular[1], specular[2], opacity);

    Pass1f(KivSurfaceUniform::MaterialReflectivity, material.reflectivity);
    Pass1f(KivSurfaceUniform::MaterialOpacity, opacity);
    Pass1f(KivSurfaceUniform::MaterialIor, material.indexOfRefraction);
    Pass4f(KivSurfaceUniform::Roughness,
           KivTransferFromUIRoughnessToEngineRoughness(material.roughness), 0.0f, 0.0f, 0.0f);
    if (KivLightingEffectsToolRunning()) {
        Pass4f(KivSurfaceUniform::MaterialLeParams, effects,
               (kLightingEffectsPercent + material.lightingEffectsB) / kLightingEffectsSecondSpan,
               (material.lightingEffectsC + kLightingEffectsPercent) / kLightingEffectsPercent,
               (material.lightingEffectsD + kLightingEffectsPercent) / kLightingEffectsSecondSpan *
                   kLightingEffectsFourthScale);
    } else {
        Pass4f(KivSurfaceUniform::MaterialLeParams, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    Pass4f(KivSurfaceUniform::RefractionFlag, 0.0f, mInputs.refraction[0], mInputs.refraction[1],
           mInputs.refraction[2]);
}

void KivCgSurfaceShader::PassTextureTransformationMatrices(
    const KivMaterial& material, const KivGLCachedMaterial& cached,
    const boost::weak_ptr<const TulGLCachedTexture>& environment) {
    if (!IsValid()) return;
    if (const auto texture = environment.lock(); texture && texture->GetGLID() != kInvalidGLName) {
        // The environment texture here does not come from an active map of this material, so the
        // material's scale and offset must not shape it. With an empty path the loop below skips
        // this purpose as well, and the identity stays in place. The refraction flag is also reset
        // to 0, keeping the three refraction values behind it.
        if (!MapPresent(material, KivSphereEnvironmentMap) ||
            cached.MapDisabled(KivSphereEnvironmentMap)) {
            const gml::Matrix4f identity = gml::Matrix4f::Identity();
            PassParameterMatrixSSE(PurposeMatrixHandle(KivSphereEnvironmentMap), &identity);
            Pass4f(KivSurfaceUniform::RefractionFlag, 0.0f, mInputs.refraction[0],
                   mInputs.refraction[1], mInputs.refraction[2]);
        }
    }
    for (int purpose = 0; purpose < kKivTextureMapPurposeCount; ++purpose) {
        if (!MapPresent(material, purpose)) continue;
        // A purpose without a live texture is skipped, so its matrix and range uniforms keep what
        // an earlier material left there.
        const auto texture = cached.LiveTexture(purpose);
        if (!texture) continue;
        const KivTextureMatProp& map = material.maps[purpose];
        const gml::Matrix4f m = TextureMatrix(map, *texture);
        PassParameterMatrixSSE(PurposeMatrixHandle(purpose), &m);
        // Self-illumination is the only purpose for which KivPurposeUniformNamesOf supplies a
        // range name.
        PassParameter4f(PurposeRangeHandle(purpose), map.range[0], map.range[1], 0.0f, 0.0f);
    }
}

void KivCgSurfaceShader::PassExtraBumpParameters(int width, int height, float strength) {
    if (!IsValid()) return;
    // A 512 by 256 bump texture gives 1/512 and 1/256, the step from one texel to the next; a size
    // of 0 gives 0 instead of infinity.
    Pass4f(KivSurfaceUniform::BumpTextureNormalizer, FiniteReciprocal(static_cast<float>(width)),
           FiniteReciprocal(static_cast<float>(height)), 0.0f, 0.0f);
    Pass1f(KivSurfaceUniform::BumpStrength, strength);
}

void KivCgSurfaceShader::PassExtraTextureParameters(int width, int height) {
    if (!IsValid()) return;
    Pass2f(KivSurfaceUniform::TextureSize, static_cast<float>(width), static_cast<float>(height));
}

void KivCgSurfaceShader::PassBump2Parameters(float a, float b, float c, float d) {
    // The arguments are packed in reverse, so d arrives in the first component and a in the last.
    Pass4f(KivSurfaceUniform::Bump2Params, d, c, b, a);
}

void KivCgSurfaceShader::PassShadowCasterMeshParameters(float value) {
    Pass4f(KivSurfaceUniform::MeshShadowOpacity, value, value, value, value);
}

// Null settings and disabled settings are opposites here: null turns both flags on, while a zero
// enabled field turns both off whatever the switches say. Otherwise the second switch goes into
// the first component and the first switch into the second.
void KivCgSurfaceShader::SetShaderBumpNormalPreview(const KivSurfaceDetailSettings* settings) {
    if (settings == nullptr) {
        Pass4f(KivSurfaceUniform::BumpNormalPreviewFlags, 1.0f, 1.0f, 0.0f, 0.0f);
    } else if (settings->enabled == 0) {
        Pass4f(KivSurfaceUniform::BumpNormalPreviewFlags, 0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        Pass4f(KivSurfaceUniform::BumpNormalPreviewFlags,
               settings->detailSwitch2 != 0 ? 1.0f : 0.0f,
               settings->detailSwitch1 != 0 ? 1.0f : 0.0f, 0.0f, 0.0f);
    }
}

void KivCgSurfaceShader::PassPaintMaskParameters(int16_t sx, int16_t sy, int16_t tx, int16_t ty,
                                                 float e, float f) {
    Pass2f(KivSurfaceUniform::UivScreenSize, sx, sy);
    Pass4f(KivSurfaceUniform::UivTextureSize, tx, ty, e, f);
}

void KivCgSurfaceShader::PassVolumetricNoiseTexture(unsigned int texture, const float* params) {
    if (Handle(KivSurfaceUniform::VolumeNoiseTexture) != 0) {
        // The name is checked with GL because the texture may have been deleted since the caller
        // stored it. When the shader has the sampler but the texture is not live, the method
        // returns before the bump values, which then stay unchanged; a shader without the sampler
        // still receives them.
        const bool live = texture != kInvalidGLName && glIsTexture(texture) == GL_TRUE;
        KIV_CHECK_GL();
        if (!live) return;
        BindSampler(Handle(KivSurfaceUniform::VolumeNoiseTexture), texture, true);
        KIV_CHECK_GL();
    }
    if (params != nullptr)
        Pass4fv(KivSurfaceUniform::VolumeNoiseBumpParams, params);
    else
        Pass4f(KivSurfaceUniform::VolumeNoiseBumpParams, 0.0f, 0.0f, 0.0f, 0.0f);
    KIV_CHECK_GL();
}

// The two planes treat null differently. A null main plane leaves the previous one in force,
// whereas a null extra plane is overwritten with zeros, so an earlier reflection plane cannot
// linger.
void KivCgSurfaceShader::PassClippingPlane(const float* plane, const float* extra) {
    if (plane != nullptr) Pass4fv(KivSurfaceUniform::ClippingPlane, plane);
    if (extra != nullptr)
        Pass4fv(KivSurfaceUniform::ExtraReflectionClippingPlane, extra);
    else
        Pass4f(KivSurfaceUniform::ExtraReflectionClippingPlane, 0.0f, 0.0f, 0.0f, 0.0f);
}

void KivCgSurfaceShader::PassReflectionParameters(const float* colourOpacity,
                                                  const gml::Matrix4f& objectUVToReflectionUV,
                                                  unsigned int reflectionTexture,
                                                  unsigned int reflectionDepthTexture,
                                                  const float* groundPlaneEquation,
                                                  unsigned int width, unsigned int height) {
    if (colourOpacity != nullptr) Pass4fv(KivSurfaceUniform::ReflectionColorOpacity, colourOpacity);
    if (reflectionTexture != kInvalidGLName && Handle(KivSurfaceUniform::ReflectionTexture) != 0) {
        // The mipmap hook is meant for the colour texture only, so it is cleared before the depth
        // texture is bound below.
        SetTextureSetUpHook(SetupAutoMIP);
        BindSampler(Handle(KivSurfaceUniform::ReflectionTexture), reflectionTexture, false);
        SetTextureSetUpHook(nullptr);
        KIV_CHECK_GL();
    }
    if (reflectionDepthTexture != kInvalidGLName &&
        Handle(KivSurfaceUniform::ReflectionDepthTexture) != 0) {
        BindSampler(Handle(KivSurfaceUniform::ReflectionDepthTexture), reflectionDepthTexture,
                    false);
        KIV_CHECK_GL();
    }
    PassMatrix(KivSurfaceUniform::ObjectUVtoReflectionUV, objectUVToReflectionUV);
    if (groundPlaneEquation != nullptr)
        Pass4fv(KivSurfaceUniform::GroundPlaneWorldEquation, groundPlaneEquation);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // A 1024 by 512 buffer is sent as 1024, 512, 1/1024, 1/512, which lets the shader convert
    // between pixels and texture coordinates without dividing. A zero dimension yields a zero
    // reciprocal.
    Pass4f(KivSurfaceUniform::ReflectionBufferDimensions, w, h, FiniteReciprocal(w),
           FiniteReciprocal(h));
}
