// The light uniforms of the surface shader: the ambient term, the flat-shading switch, one
// parameter block per light and the shadow buffer shared by all lights.

#include <algorithm>
#include <cmath>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "scene/source/KivLight.h"

namespace {

// Shadow lookups a fragment may spend over all buffers, by shadow quality 1 to 6; any other
// quality gets the first.
constexpr float kLookupsByQuality[6] = {8.0f, 16.0f, 32.0f, 64.0f, 128.0f, 256.0f};
// The most lookups any fragment spends; interactive frames spend kInteractiveLookups.
constexpr float kMostLookups = 256.0f;
// This total is divided among the buffers in the same way as the cap above, and at render quality
// 0 it replaces the shadow quality setting entirely.
constexpr float kInteractiveLookups = 32.0f;
// What a shader without shadow buffers is told.
constexpr float kNoBufferLookups = 256.0f;

// Soft-shadow extents from the light's softness value.
constexpr float kSoftnessToFilterWidth = 10.0f;
constexpr float kSoftnessToSceneFraction = 50.0f;

// The range test comes before the index, so a quality of 0, a negative one or 7 reads the first
// entry rather than running off the table; quality 4 reads index 3, which is 64.
float LookupsOfQuality(int32_t quality) {
    return quality >= 1 && quality <= 6 ? kLookupsByQuality[quality - 1] : kLookupsByQuality[0];
}

}  // namespace

// The result is the budget for one buffer, not for the whole fragment. At quality 5 with three
// buffers, 3 * 128 = 384 exceeds 256, so each buffer gets floor(256 / 3) = 85; at quality 3 with
// four buffers, 4 * 32 = 128 fits and each keeps its 32. At render quality 0 three buffers get
// floor(32 / 3) = 10 each, whatever the shadow quality.
float KivShadowLookupBudget(int32_t shadowQuality, int32_t bufferCount, int32_t renderQuality) {
    // Raising the count to at least 1 keeps both divisions below defined when no buffer is
    // reported.
    const float buffers = static_cast<float>(std::max(bufferCount, 1));
    if (renderQuality == 0) return std::floor(kInteractiveLookups / buffers);
    const float base = LookupsOfQuality(shadowQuality);
    if (buffers * base <= kMostLookups) return base;
    return std::floor(kMostLookups / buffers);
}

// The product treats the position as a column vector, so its fourth component decides whether the
// translation of the light transform applies. Callers that pass a direction must set that
// component to 0 first.
gml::Vector4f KivCgSurfaceShader::TransformedPosition(const gml::Vector4f& position) const {
    return mInputs.lightTransform != nullptr ? *mInputs.lightTransform * position : position;
}

void KivCgSurfaceShader::PassLightColour(const KivCgLightParameters& block,
                                         const gml::Vector4f& colour) const {
    // The sources declare both as vec4 and read their rgb.
    float rgb[3] = {colour.e[0], colour.e[1], colour.e[2]};
    // The rule works in place on three floats, which is why the colour is copied out first; the
    // fourth component bypasses it and is sent unchanged.
    ApplyColourRule(rgb);
    const float rgbw[4] = {rgb[0], rgb[1], rgb[2], colour.e[3]};
    PassParameter4fv(block.diffuse, rgbw);
    PassParameter4fv(block.specular, rgbw);
}

// The three matrices of one face share an index into the cached shadow arrays. Spot and infinite
// lights use face 0 only, while point lights call this once for each face. The boundaries of the
// face are sent by the caller.
void KivCgSurfaceShader::PassShadowFace(const KivCgShadowFaceHandles& handles,
                                        const KivCachedShadowParameters& shadow, int face) const {
    const auto f = static_cast<std::size_t>(face);
    PassParameterMatrixSSE(handles.worldToShadowMapMatrix, &shadow.worldToShadowMap[f]);
    PassParameterMatrixSSE(handles.shadowMapToWorldMatrix, &shadow.shadowMapToWorld[f]);
    PassParameterMatrixSSE(handles.localShadowBufferToGlobalShadowBufferUVTransformationMatrix,
                           &shadow.localToGlobalUV[f]);
}

void KivCgSurfaceShader::PassSpotLight(const KivCachedLightParameters& light, int index) {
    const KivCgSpotLightParameters& block = mSpotLights[static_cast<std::size_t>(index)];
    // A position handle of 0 means the program has no lighting part for this block, so position,
    // colour, cone and attenuation are skipped together. The shadow values below are sent
    // regardless of that test.
    if (block.position != 0) {
        PassParameter4fv(block.position, TransformedPosition(light.positionOrDirection).data());
        PassLightColour(block, light.effectiveColor);
        // The target point, never moved by the light transform.
        PassParameter4fv(block.direction, light.target.data());
        PassParameter4fv(block.angle_cos, light.coneTerms.data());
        PassParameter4fv(block.attenuation, light.attenuationTerms.data());
    }
    const float softness = light.light.shadowSoftness;
    // With a softness of 5 and a scene diagonal of 200, the second component is 5 / 10 = 0.5 and
    // the third is 5 / 50 * 200 = 20, so the third grows with the scene while the second does not.
    PassParameter4f(
        block.shadowFactor, light.shadow.tileFraction, softness / kSoftnessToFilterWidth,
        softness / kSoftnessToSceneFraction * mInputs.sceneDiagonal, mInputs.shadowInput);
    PassParameter4fv(block.face.uvLocalShadowBoundaries, light.shadow.uvBoundaries[0].data());
    ActivateShadowTextureGLSL(light.shadow);
    PassShadowFace(block.face, light.shadow, 0);
}

void KivCgSurfaceShader::PassPointLight(const KivCachedLightParameters& light, int index) {
    const KivCgPointLightParameters& block = mPointLights[static_cast<std::size_t>(index)];
    if (block.position != 0) {
        PassParameter4fv(block.position, TransformedPosition(light.positionOrDirection).data());
        PassLightColour(block, light.effectiveColor);
        PassParameter4fv(block.attenuation, light.attenuationTerms.data());
    }
    const float softness = light.light.shadowSoftness;
    PassParameter4f(
        block.shadowFactor, light.shadow.tileFraction, softness / kSoftnessToFilterWidth,
        softness / kSoftnessToSceneFraction * mInputs.sceneDiagonal, mInputs.shadowInput);
    ActivateShadowTextureGLSL(light.shadow);
    // Each face has its own boundaries and matrices, but the shadow texture is bound once before
    // the loop because all faces read the same one.
    for (int face = 0; face < kKivShadowFaceCount; ++face) {
        const KivCgShadowFaceHandles& handles = block.faces[static_cast<std::size_t>(face)];
        PassParameter4fv(handles.uvLocalShadowBoundaries,
                         light.shadow.uvBoundaries[static_cast<std::size_t>(face)].data());
        PassShadowFace(handles, light.shadow, face);
    }
}

void KivCgSurfaceShader::PassInfiniteLight(const KivCachedLightParameters& light, int index) {
    const KivCgInfiniteLightParameters& block = mInfiniteLights[static_cast<std::size_t>(index)];
    if (block.position != 0) {
        gml::Vector4f direction = light.positionOrDirection;
        // Zeroing the fourth component makes this a pure direction, so the light transform can
        // rotate it but its translation has no effect. The change is made on a copy, and the
        // cached light stays as it was.
        direction.e[3] = 0.0f;
        PassParameter4fv(block.position, TransformedPosition(direction).data());
        PassLightColour(block, light.effectiveColor);
    }
    // Unlike the spot and point lights, the third component comes from the cached penumbra extent
    // and not from softness times the scene diagonal.
    PassParameter4f(block.shadowFactor, light.shadow.tileFraction,
                    light.light.shadowSoftness / kSoftnessToFilterWidth,
                    light.shadow.penumbraExtent[0], mInputs.shadowInput);
    PassParameter4fv(block.face.uvLocalShadowBoundaries, light.shadow.uvBoundaries[0].data());
    ActivateShadowTextureGLSL(light.shadow);
    PassShadowFace(block.face, light.shadow, 0);
}

void KivCgSurfaceShader::SetCgLightingDL() {
    if (!IsValid()) return;
    if (Handle(KivSurfaceUniform::GlobalAmbientColor) != 0) {
        float intensity = 0.0f;
        if (const auto cached = mInputs.imageBasedLight.lock()) {
            const KivLight* light = cached->GetImageBasedLight();
            if (light != nullptr && light->on != 0) intensity = light->intensity;
        }
        Pass4f(KivSurfaceUniform::GlobalAmbientColor,
               mInputs.ambientColor[0] * mInputs.ambientFactor[0],
               mInputs.ambientColor[1] * mInputs.ambientFactor[1],
               mInputs.ambientColor[2] * mInputs.ambientFactor[2], intensity);
    }
    // This is sent before the early returns below, so a shader without lights still receives its
    // flat-shading and orthographic switches.
    Pass2f(KivSurfaceUniform::ForceFlatShading, mInputs.flatShading ? 1.0f : 0.0f,
           mInputs.orthographicCamera ? 1.0f : 0.0f);
    if (mSignature.lightSignature.tally.NumberOfLights() <= 0) return;
    const auto list = mInputs.lightList.lock();
    if (!list) return;
    int infinite = 0;
    int spot = 0;
    int point = 0;
    // Each kind counts its own blocks in list order: spot, point, spot fills spot block 0, point
    // block 0 and spot block 1. An expired entry is skipped without using up an index, and lights
    // beyond kKivMaxLightsPerKind are dropped, which keeps the index inside the block arrays.
    for (const auto& entry : *list) {
        const auto light = entry.lock();
        if (!light) continue;
        switch (light->light.kind) {
            case KivLightKind::Spot:
                if (spot < kKivMaxLightsPerKind) PassSpotLight(*light, spot++);
                break;
            case KivLightKind::Point:
                if (point < kKivMaxLightsPerKind) PassPointLight(*light, point++);
                break;
            case KivLightKind::Infinite:
                if (infinite < kKivMaxLightsPerKind) PassInfiniteLight(*light, infinite++);
                break;
            default:  // the image-based light and unset kinds take no block
                break;
        }
    }
}

// The sampler, budget and normalizers exist once for the program, yet this runs for each light
// passed, so the values of the last one remain in force.
void KivCgSurfaceShader::ActivateShadowTextureGLSL(const KivCachedShadowParameters& shadow) {
    const int shadowMap = Handle(KivSurfaceUniform::ShadowMap);
    if (shadow.bufferCount < 1) {
        ReleaseSampler(shadowMap, false);
        Pass1f(KivSurfaceUniform::ShadowLookupBudget, kNoBufferLookups);
        Pass2f(KivSurfaceUniform::ShadowMapTextureNormalizers, 1.0f, 1.0f);
        return;
    }
    if (shadowMap != 0) {
        SetTextureSetUpHook(ShadowTextureSetup);
        // The setup hook is installed for this bind alone and cleared on the next line, so later
        // texture binds do not pick up the shadow setup. If the bind fails, the sampler is
        // released instead of keeping an earlier texture.
        if (!BindSampler(shadowMap, shadow.shadowTexture, false)) ReleaseSampler(shadowMap, false);
        SetTextureSetUpHook(nullptr);
    }
    if (Handle(KivSurfaceUniform::ShadowLookupBudget) != 0) {
        const float budget = KivShadowLookupBudget(shadow.shadowQuality, shadow.bufferCount,
                                                   KivGLRenderQualityLevel());
        writelog("Passing shadow lookup budget : %f lookups\n", static_cast<double>(budget));
        Pass1f(KivSurfaceUniform::ShadowLookupBudget, budget);
    }
    if (Handle(KivSurfaceUniform::ShadowMapTextureNormalizers) != 0) {
        // Both sides must be at least 1 before either is inverted; otherwise both factors fall
        // back to 1. A 2048 by 1024 map gives 1/2048 and 1/1024, the size of one texel in texture
        // coordinates.
        const bool sized = shadow.shadowMapWidth >= 1 && shadow.shadowMapHeight >= 1;
        Pass2f(KivSurfaceUniform::ShadowMapTextureNormalizers,
               sized ? 1.0f / static_cast<float>(shadow.shadowMapWidth) : 1.0f,
               sized ? 1.0f / static_cast<float>(shadow.shadowMapHeight) : 1.0f);
    }
}
