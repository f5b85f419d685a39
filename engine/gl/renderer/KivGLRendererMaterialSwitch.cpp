// Material switching: before the triangles of one material are drawn, the material's
// surface shader for the bound style is made current and given lights, material, matrices,
// clipping planes, noise, environment and textures. Special styles bypass the surface shader.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/KivNoiseVolumeTexture.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererPassParts.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateRecords.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "scene/source/KivMaterial.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/RenderState.h"

namespace {

// These numbers index both a material's maps and its cached textures by purpose, so they have to
// agree with the order used there.
constexpr int kPurposeDiffuse = 0;
constexpr int kPurposeSphereEnvironment = 1;
constexpr int kPurposeBump = 2;
// Noise of materials without their own volume-noise values.
constexpr float kDefaultNoise[4] = {2.0f, 1.5f, 5.0f, 0.2f};

// The range check comes first because the purpose can be the render mode's paint channel, which
// may lie outside the map array. An empty path means that the material has no such map.
bool MaterialHasMap(const KivMaterial& material, int purpose) {
    return purpose >= 0 && purpose < KivGLCachedMaterial::kPurposeCount &&
           material.maps[purpose].path[0] != '\0';
}

// A light widget's environment shows on the material whose diffuse map carries the
// override's name.
bool ShowsOverride(const std::string& name, uint32_t texture, const KivMaterial& material) {
    // The name check keeps an empty override from matching a material without a diffuse map, whose
    // path is empty too.
    return !name.empty() && texture != kKivRendererNoTexture &&
           name == material.maps[kPurposeDiffuse].path;
}

// A box of 3 by 4 by 12 gives 13. FillSurfaceShaderInputs uses it as the size of the scene.
float BoxDiagonal(const KivBoundingBox& box) {
    const float dx = box.xMax - box.xMin, dy = box.yMax - box.yMin, dz = box.zMax - box.zMin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsDepthStyle(uint64_t style) {
    return style == KivRenderStyle::Depth || style == KivRenderStyle::DepthNoColor;
}

}  // namespace

// Maps the style to one shader slot of the material. The result may be empty, and callers must
// cope with that. The noShadows argument counts only for styles without a slot of their own, since
// it is read in the default branch alone.
boost::shared_ptr<KivCgSurfaceShader> KivGLRenderer::SelectPrimaryShader(int materialIndex,
                                                                         bool noShadows,
                                                                         uint64_t style) {
    if (fView.fCacher == nullptr) return {};
    KivGLShaderCacher* cacher = fView.fCacher->ShaderCacher();
    // An index outside the shader sets has no shaders.
    if (cacher == nullptr || materialIndex < 0 || materialIndex >= cacher->PerMaterialShaderCount())
        return {};
    // The lock turns the cache's weak reference into an owner for as long as the caller holds the
    // result.
    const auto slot = [&](KivMaterialShaderSlot which) {
        return cacher->MaterialShader(materialIndex, which).lock();
    };
    // Only the slot that the frame draws with is asked for: a slot's program is built on its
    // first use. The soft-shadow variant where the lights cast soft shadows and it could be
    // made, else the hard-shadow one; none where shadows are off; the style's own shader for
    // the styles that have one.
    boost::shared_ptr<KivCgSurfaceShader> shader;
    switch (style) {
        case KivRenderStyle::UnlitTexture:
            shader = slot(KivMaterialShaderSlot::Unlit);
            break;
        // The host's Lighting Only mode is the all-white pass: the lights on white surfaces.
        case KivRenderStyle::AllWhite:
        case KivRenderStyle::LightingOnly:
            cacher->GetLightingOnlyShader();
            shader = slot(KivMaterialShaderSlot::LightingOnly);
            break;
        case KivRenderStyle::ShadowBuffer:
            writelog("Shadow buffer rendering ONLY: Grabbing shadow buffer shader!..\n");
            // Choosing the shadow caster also changes GL state: triangles are filled and depth
            // writes are on, because a shadow buffer records solid surfaces through their depth. A
            // wireframe or depth-locked state from earlier drawing would leave gaps in it.
            RCONTEXT()->SetTriangleRasterizationToFill();
            RCONTEXT()->EnableDepthWriteMask();
            shader = slot(KivMaterialShaderSlot::ShadowCaster);
            break;
        case KivRenderStyle::PaintMask:
            shader = slot(KivMaterialShaderSlot::PaintMask);
            break;
        default: {
            if (noShadows) {
                shader = slot(KivMaterialShaderSlot::NoShadow);
                break;
            }
            // Without a light cacher the soft variant is not tried and the hard-shadow slot is
            // used.
            const auto& lights = fView.fCacher->ActiveLightCacher();
            if (lights && lights->GetLightTally().softShadows != 0)
                shader = slot(KivMaterialShaderSlot::SoftShadow);
            if (!shader) shader = slot(KivMaterialShaderSlot::HardShadow);
            break;
        }
    }
    return shader;
}

// Called with the index of the material about to be drawn. The style is read once and handed down,
// so that all steps of one switch work with the same value.
void KivGLRenderer::SwitchMaterial(int materialIndex) {
    KIV_CHECK_GL();
    const uint64_t style = fRenderMode.fStyle;
    // Styles handled here never reach the surface shader path.
    if (SwitchMaterialSpecialStyles(materialIndex, style)) return;
    try {
        SwitchMaterialCore(materialIndex, style);
    } catch (const std::bad_alloc&) {
        // A shader is built on its first use, here, mid-frame: a material drawn without the
        // shader that memory ran out for would pass a fallback-shaded frame for a whole one.
        throw;
    } catch (const std::exception&) {
        // Other failures end this switch but not the frame: drawing goes on with whatever state
        // had been set when the exception was thrown.
        writelog(
            "!!!ERROR while switching material - statements above should contain more "
            "information.\n");
    } catch (...) {
        // Values that are not standard exceptions land here, such as the integer
        // InterpolateMultiViewSequence throws while the background texture is fetched for the
        // environment inputs.
        writelog(
            "!!!ERROR while switching material - statements above should contain more "
            "information.\n");
    }
}

// Returns true when the style needs no surface shader, whether or not anything was done for it.
bool KivGLRenderer::SwitchMaterialSpecialStyles(int materialIndex, uint64_t style) {
    if (IsDepthStyle(style)) {
        // Depth passes do material work only for the shadow catcher, and only when the pass parts
        // exist; otherwise the current state serves for every material.
        if (fCatchers.fShadowCatcherPass && fPassParts != nullptr)
            fPassParts->SwitchMaterialForShadowCatcher(*this, materialIndex);
        return true;
    }
    if (style == KivRenderStyle::MaterialPreview) {
        SwitchMaterialForMaterialPreviewOverlay(materialIndex);
        return true;
    }
    // The ray-trace overlay is reported as handled with no work done, so a switch leaves its state
    // untouched.
    return style == KivRenderStyle::RaytraceOverlay;
}

// Finds the material and its cached record, picks the shader, passes its inputs and binds the
// textures, in that order. If a record is missing it returns early, leaving the textures released
// and the previous program in place.
void KivGLRenderer::SwitchMaterialCore(int materialIndex, uint64_t style) {
    // This comes before every early return, so that textures of the previous material do not stay
    // active for this one.
    gTextureUnitManager.DeactivateAllGLSLTextures();
    if (fView.fCacher == nullptr || fView.fRenderState == nullptr) return;
    const RenderState& state = *fView.fRenderState;
    // Shadow buffers are left out, so casters keep their own materials and shaders while the
    // preview is shown.
    const bool geometryPreview = state.settings.faceStyle == KivRenderStyle::GeometryPreview &&
                                 style != KivRenderStyle::ShadowBuffer;
    const KivMaterial* material = nullptr;
    const KivGLCachedMaterial* cached = nullptr;
    if (geometryPreview) {
        material = fView.fCacher->GetGeometryPreviewMaterial(materialIndex);
        if (material == nullptr) return;
        cached = CachedMaterialRecord(materialIndex);
        if (cached == nullptr) return;
        bool previewShaderDrawn = false;
        // With the switch on and a preview shader available, that shader does the whole job and
        // the method returns below. With the switch off, or without the shader, the preview
        // material goes through the ordinary surface shader path instead.
        if (state.geometryPreviewMaterialSwitch != 0) {
            const boost::shared_ptr<KivCgSurfaceShader> preview =
                fView.fCacher->ShaderCacher() != nullptr
                    ? fView.fCacher->ShaderCacher()->GetGeometryPreviewShader().lock()
                    : nullptr;
            if (preview) {
                preview->Activate();
                // Handles are cached before the parameters are passed, since passing looks them
                // up.
                preview->CacheCgParameterHandlers();
                PassGeometryPreviewMaterialParameters(preview, material, false, false);
                RCONTEXT()->DisableBlending();
                previewShaderDrawn = true;
            }
        } else {
            SetDefaultBlendModeForMarvaneDocumentRendering();
        }
        if (previewShaderDrawn) return;
        writelog("Switching to PREVIEW material '%s'\n", material->name);
    } else {
        // Constant colour needs no material at all, so it leaves before the lookup. This is
        // reached only outside the geometry preview.
        if (style == KivRenderStyle::ConstantColor) return;
        material = GetMaterial(materialIndex);
        if (material == nullptr) return;
        cached = CachedMaterialRecord(materialIndex);
        if (cached == nullptr) return;
    }

    // Culling is set per material, because the material is what the call takes its choice from.
    SetGLFaceCulling(material);
    bool printPreview = state.printPreviewSurfaceDetail != nullptr;
    const auto& lights = fView.fCacher->ActiveLightCacher();
    // Any one of these turns shadows off: the setting, a reflection pass, no light cacher, no
    // light with GL shadows, a pass that disables them, screen output or the lighting effects
    // tool. The null test on the cacher stands before its tally is read.
    const bool noShadows = state.settings.shadowsOn == 0 ||
                           StRenderingReflection::IsRenderingReflection() || !lights ||
                           lights->GetLightTally().glShadows == 0 || fRenderMode.fShadowsDisabled ||
                           fRenderMode.fScreenOutput || state.lightingEffectsToolActive != 0;
    const boost::shared_ptr<KivCgSurfaceShader> shader =
        SelectPrimaryShader(materialIndex, noShadows, style);
    // This shared flag must be set before the inputs are passed: PassVertexBaseSwitch and
    // PassSurfaceEnvironment both read it.
    KivSetLightingEffectsToolRunning(state.lightingEffectsToolActive != 0);
    if (shader) {
        KivActivateDefaultShader();
        shader->Activate();
        // PassVertexBaseSwitch reads the cached handles, so they have to be ready before
        // PassSurfaceShaderInputs runs.
        shader->CacheCgParameterHandlers();
    }
    // A shadow buffer drawn during a print preview takes the plain inputs, without the preview's
    // bump and refraction values.
    if (style == KivRenderStyle::ShadowBuffer) printPreview = false;

    // Unlit and paint-mask styles need matrices and clipping even though they are not lit. For an
    // unlit pass such as a shadow buffer outside lit mode, the shader is activated but gets no
    // inputs here.
    const bool needsInputs = fRenderMode.fLit || printPreview ||
                             style == KivRenderStyle::UnlitTexture ||
                             style == KivRenderStyle::PaintMask;
    if (shader && needsInputs)
        PassSurfaceShaderInputs(*shader, *material, *cached, style, printPreview);
    // Called even without a shader, because the unlit style can still fall back to the default
    // shader and a flat colour.
    BindMaterialTextures(shader.get(), *material, *cached, style);
    KIV_CHECK_GL();
}

// Fills the shader's input record first, then lets the shader upload from it. Steps that read the
// record, such as lighting and material, must therefore come after the fields they need.
void KivGLRenderer::PassSurfaceShaderInputs(KivCgSurfaceShader& shader, const KivMaterial& material,
                                            const KivGLCachedMaterial& cached, uint64_t style,
                                            bool printPreview) {
    const auto& lights = fView.fCacher->ActiveLightCacher();
    const bool reflecting = StRenderingReflection::IsRenderingReflection();
    // A reflection reverses the handedness of the geometry, so the mirrored flag is inverted while
    // the inputs are made. An already mirrored mesh seen in a reflection ends up unmirrored.
    if (reflecting) fMesh.fMeshMirrored = !fMesh.fMeshMirrored;

    FillSurfaceShaderInputs(shader, material, style, printPreview);
    // A light borrowed from a widget goes before the light cacher's own. The locked pointers keep
    // the chosen light alive until this method returns.
    const boost::shared_ptr<KivGLCachedImageBasedLight> borrowed =
        fWidgetShading.imageBasedLight.lock();
    boost::shared_ptr<KivGLCachedImageBasedLight> imageBased = borrowed;
    if (!imageBased && lights) imageBased = lights->GetCachedIBL().lock();
    shader.Inputs().imageBasedLight = imageBased;

    shader.SetCgLightingDL();
    shader.SetShaderBumpNormalPreview(fView.fRenderState->printPreviewSurfaceDetail);
    shader.SetCgMaterial();
    // Read while the flag is still inverted for a reflection; the line below then gives the mesh
    // its own value back for later draws.
    shader.Inputs().flipNormals = fMesh.fMeshMirrored;
    if (reflecting) fMesh.fMeshMirrored = !fMesh.fMeshMirrored;

    // The image-based light lives as long as its light cacher: the texture matrices pass
    // whenever the cacher has the object, texture or not.
    boost::weak_ptr<const TulGLCachedTexture> imageBasedTexture;
    if (imageBased) imageBasedTexture = imageBased->GetCachedIBLTexture();
    PassSurfaceMatrices(shader, material, cached, imageBased != nullptr, imageBasedTexture);
    PassSurfaceNoise(shader, cached);
    // Runs before the real harmonics are passed below, because it passes empty ones. In the other
    // order a print preview would lose the image-based light's harmonics.
    if (printPreview && fPrintSettings != nullptr) PassPrintPreviewBump(shader, cached);
    if (imageBased) shader.PassSphericalHarmonicsParameters(imageBasedTexture);
    shader.PassShadowCasterMeshParameters(fMesh.fMeshShadowOpacity);

    // A shadow buffer needs no surroundings, so it also avoids fetching, and perhaps
    // interpolating, the background for each material.
    if (style != KivRenderStyle::ShadowBuffer) {
        // A borrowed light is off through its own copy's switch; the flag belongs to the
        // light cacher that met it.
        const bool imageBasedLightOff = !borrowed && lights && lights->ImageBasedLightOff();
        PassSurfaceEnvironment(shader, cached, imageBased.get(), imageBasedTexture,
                               imageBasedLightOff);
    }
    shader.Activate();
}

// Writes the shader's input record from the render state and mode. The image-based light and the
// normal flip are not set here; PassSurfaceShaderInputs adds them afterwards.
void KivGLRenderer::FillSurfaceShaderInputs(KivCgSurfaceShader& shader, const KivMaterial& material,
                                            uint64_t style, bool printPreview) {
    const RenderState& state = *fView.fRenderState;
    const auto& lights = fView.fCacher->ActiveLightCacher();
    KivCgSurfaceShaderInputs& in = shader.Inputs();
    // The three slots are set on each call, since the shader's record outlives one material and
    // would otherwise keep earlier values.
    in.refraction[0] = -1.0f;
    in.refraction[1] = 0.0f;
    in.refraction[2] = 0.0f;
    std::copy(std::begin(fRenderMode.fAmbientColor), std::end(fRenderMode.fAmbientColor),
              in.ambientColor);
    // Without a light cacher the record's light list is not touched.
    if (lights) in.lightList = lights->CachedLightListPtr();
    in.sceneDiagonal = BoxDiagonal(state.groundPlaneBox);
    const bool flat = fRenderMode.fOverlayComposite;
    // In an overlay composite slot 1 becomes 1. With a print preview slot 0 then takes the print
    // settings' value: with the switch on and a value of 0.3 the slots begin 0.3, 1; with it off
    // they begin 0, 1. Without a preview slot 0 stays at -1.
    if (flat) {
        in.refraction[1] = 1.0f;
        if (printPreview && fPrintSettings != nullptr)
            in.refraction[0] =
                fPrintSettings->flatShadingSwitch != 0 ? fPrintSettings->refractionValue : 0.0f;
    }
    in.refraction[2] = state.meshRepairDisplay != 0 ? 1.0f : 0.0f;

    PassVertexBaseSwitch(shader, style, printPreview);

    in.shadowInput = fMesh.fMeshMaskWeight;
    in.monochrome = false;
    in.flatShading = flat;
    // Without a camera the view counts as not orthographic.
    in.orthographicCamera = fView.fCamera && fView.fCamera->IsOrtho();
    in.sceneBoundingBox = fCrossSectionInputs.fSceneBoundingBox;
    // The record keeps the material's address, so the material must stay alive while the shader
    // uses these inputs.
    in.material = &material;
    in.ambientLightColor = fRenderMode.fAmbientColor;
    in.geometryPreview = false;
    in.selfIlluminationMode = state.settings.selfIllumination != 0;
    in.lightTransform = fReflection.fReflectionMatrix;
}

void KivGLRenderer::PassVertexBaseSwitch(KivCgSurfaceShader& shader, uint64_t style,
                                         bool printPreview) {
    // A handle of 0 means that the shader has no such uniform, and nothing is uploaded.
    if (shader.Handle(KivSurfaceUniform::UseVertexForBase) == 0) return;
    const RenderState& state = *fView.fRenderState;
    // The components are vertex colours, base colour and interactive quality. A lit final-quality
    // frame of a mesh with vertex colours passes 1, 1, 0, 0; a print preview of the same mesh
    // passes 0, 1, 0, 0.
    const float x = !printPreview && fMesh.fMeshHasVertexColors ? 1.0f : 0.0f;
    const float y = style == KivRenderStyle::UnlitTexture && state.settings.unlitTextureVisible == 0
                        ? 0.0f
                        : 1.0f;
    // Low quality alone is not enough: screen output, the lighting effects tool and widget
    // rendering each keep the interactive flag at 0.
    const bool interactive = state.renderQuality == KivRenderQuality::InteractiveLow &&
                             !fRenderMode.fScreenOutput && !KivLightingEffectsToolRunning() &&
                             CRenderingAWidget::Count() <= 0;
    shader.PassParameter4f(shader.Handle(KivSurfaceUniform::UseVertexForBase), x, y,
                           interactive ? 1.0f : 0.0f, 0.0f);
}

void KivGLRenderer::PassSurfaceMatrices(
    KivCgSurfaceShader& shader, const KivMaterial& material, const KivGLCachedMaterial& cached,
    bool hasImageBasedLight, const boost::weak_ptr<const TulGLCachedTexture>& imageBasedTexture) {
    // Cleared before the matrices are passed, so that a pointer left in the record by earlier use
    // is not picked up.
    shader.Inputs().worldToUV = nullptr;
    shader.PassCurrentOpenGLMatrices();
    shader.PassBoneMatricesForAnimatedModels(gCurrentGPUMatrixBoneStream);
    // Asks for the light object rather than its texture, so an image-based light still waiting for
    // its texture gets its matrices.
    if (hasImageBasedLight)
        shader.PassTextureTransformationMatrices(material, cached, imageBasedTexture);
    shader.PassCameraSpecificMatrices(fView.fCamera, fReflection.fExtraCameraMatrix,
                                      fCrossSectionInputs.fSceneBoundingBox,
                                      &fView.fRenderState->printUnits);
    // The equation is the one ActivateClipPlane last stored, so it must have run for the current
    // model-view. The reflection's own plane is optional and goes in as null outside a reflection.
    shader.PassClippingPlane(fCrossSectionInputs.fClipPlane.fEyeSpaceEquation,
                             fReflection.fReflectionClipPlane != nullptr
                                 ? fReflection.fReflectionClipPlane->data()
                                 : nullptr);
}

void KivGLRenderer::PassSurfaceNoise(KivCgSurfaceShader& shader,
                                     const KivGLCachedMaterial& cached) {
    const uint32_t noiseTexture = fNoise.MadeName();
    float noise[4] = {kDefaultNoise[0], kDefaultNoise[1], kDefaultNoise[2], kDefaultNoise[3]};
    // A material's own values replace all four defaults together; they are not mixed.
    if (cached.fVolumeNoise.on != 0) std::copy_n(cached.fVolumeNoise.values, 4, noise);
    shader.PassVolumetricNoiseTexture(noiseTexture, noise);
}

// Expects fPrintSettings to be set, which the caller checks.
void KivGLRenderer::PassPrintPreviewBump(KivCgSurfaceShader& shader,
                                         const KivGLCachedMaterial& cached) {
    shader.PassSphericalHarmonicsParameters({});
    const auto bump = cached.LiveTexture(kPurposeBump);
    // The scales are divided by the print unit's length, hence the zero test: a scale of 2 with a
    // length of 4 gives 0.5. With no bump texture, or a length of zero, fixed offsets with zero
    // scales are passed instead.
    const float unit = static_cast<float>(fView.fRenderState->printUnits.length);
    if (bump && bump->GetGLID() != kKivRendererNoTexture && unit != 0.0f)
        shader.PassBump2Parameters(0.0f, 0.0f, fPrintSettings->secondBumpScale[1] / unit,
                                   fPrintSettings->secondBumpScale[0] / unit);
    else
        shader.PassBump2Parameters(0.5f, 0.5f, 0.0f, 0.0f);
}

// Passes the environment mapping inputs when there is an image-based light, then chooses the
// blurred textures, which are set in either case.
void KivGLRenderer::PassSurfaceEnvironment(
    KivCgSurfaceShader& shader, const KivGLCachedMaterial& cached,
    const KivGLCachedImageBasedLight* imageBased,
    const boost::weak_ptr<const TulGLCachedTexture>& imageBasedTexture, bool imageBasedLightOff) {
    const auto environment = cached.LiveTexture(kPurposeSphereEnvironment);
    // With several view images this call can run an interpolation, once for each material
    // switched. The pointer is held here until the shader has taken its inputs.
    boost::shared_ptr<TulGLCachedTexture> background = GetCurrentBackroundTexture();
    if (imageBased != nullptr) {
        KivEnvironmentMappingInputs env;
        env.camera = fView.fCamera;
        env.imageBasedLight = imageBased->GetImageBasedLight();
        env.imageBasedLightTexture = imageBasedTexture;
        env.materialEnvironmentTexture = environment;
        env.backgroundTexture = background;
        env.backgroundImageType = fView.fRenderState->backgroundImageType;
        env.imageBasedLightOff = imageBasedLightOff;
        env.modelViewOverride = fReflection.fExtraCameraMatrix;
        env.reflectionMatrix = fReflection.fReflectionMatrix;
        env.keepReflectivity = false;
        env.lightingEffectsMode = KivLightingEffectsToolRunning();
        shader.PassEnvironmentMappingParameters(env);
    }
    // The inputs have gone out of scope by now, so a share they held no longer counts. Only an
    // object nobody else owns, such as an interpolated wrapper, is reset.
    if (background && background.use_count() == 1) background->Reset();
    const auto iblTexture = imageBasedTexture.lock();
    // The material's own environment map goes before the light's texture. If neither has a 3D
    // shininess texture, the noise texture's name fills that place and the other two stay empty.
    if (environment && environment->GetDiscreteShininess3DGLID() != kKivRendererNoTexture)
        shader.ActivateBlurredTextures(environment->GetMinShininessGLID(),
                                       environment->GetMaxShininessGLID(),
                                       environment->GetDiscreteShininess3DGLID());
    else if (iblTexture && iblTexture->GetDiscreteShininess3DGLID() != kKivRendererNoTexture)
        shader.ActivateBlurredTextures(iblTexture->GetMinShininessGLID(),
                                       iblTexture->GetMaxShininessGLID(),
                                       iblTexture->GetDiscreteShininess3DGLID());
    else
        shader.ActivateBlurredTextures(kKivRendererNoTexture, kKivRendererNoTexture, fNoise.Name());
}

// Binds the one texture for the diffuse sampler first, then the other maps of a lit material, and
// finally settles the unlit style. The shader may be null, so each use of it is guarded.
void KivGLRenderer::BindMaterialTextures(KivCgSurfaceShader* shader, const KivMaterial& material,
                                         const KivGLCachedMaterial& cached, uint64_t style) {
    const bool chosenPurposeStyle =
        style == KivRenderStyle::UnlitTexture || style == KivRenderStyle::PaintMask;
    // Only unlit and paint-mask frames follow the paint channel; every other style shows the
    // diffuse map. With the channel at bump, for instance, an unlit frame shows the bump map as
    // its picture.
    const int purpose = chosenPurposeStyle ? fRenderMode.fPaintChannel : kPurposeDiffuse;
    const bool hasChosen = MaterialHasMap(material, purpose);
    if (hasChosen && purpose == kPurposeDiffuse &&
        ShowsOverride(fWidgetShading.imageBasedLightName, fWidgetShading.imageBasedLightTexture,
                      material)) {
        // The widget's texture takes the place of the material's own, so the cached diffuse
        // texture is not looked up.
        if (shader != nullptr)
            shader->ActivateMaterialTexture(fWidgetShading.imageBasedLightTexture, kPurposeDiffuse);
    } else if (hasChosen) {
        const auto texture = cached.LiveTexture(purpose);
        if (texture && shader != nullptr) {
            // The viewport is read from GL at this moment, so the paint mask gets the size of the
            // target now being drawn.
            KivRViewportState viewport;
            viewport.Read();
            shader->PassPaintMaskParameters(static_cast<int16_t>(viewport.width),
                                            static_cast<int16_t>(viewport.height),
                                            static_cast<int16_t>(texture->CachedWidth()),
                                            static_cast<int16_t>(texture->CachedHeight()),
                                            fView.fRenderState->reverseProjectionUpperFacing,
                                            fView.fRenderState->reverseProjectionLowerFacing);
            // The chosen purpose always goes to the diffuse sampler.
            shader->ActivateMaterialTexture(texture->GetGLID(), kPurposeDiffuse);
            shader->PassExtraTextureParameters(texture->CachedWidth(), texture->CachedHeight());
        }
    }
    if (fRenderMode.fLit && shader != nullptr) {
        for (const auto& [mapPurpose, weak] : cached.fTexturesByPurpose.Map()) {
            const auto texture = weak.lock();
            if (!texture || texture->GetGLID() == kKivRendererNoTexture) continue;
            // Diffuse was dealt with above, and binding it again would replace a widget override
            // or the chosen purpose. A texture whose map the material no longer names is skipped
            // as well.
            if (mapPurpose == kPurposeDiffuse || !MaterialHasMap(material, mapPurpose)) continue;
            shader->ActivateMaterialTexture(texture->GetGLID(), mapPurpose);
        }
        if (MaterialHasMap(material, kPurposeBump)) {
            if (const auto bump = cached.LiveTexture(kPurposeBump))
                shader->PassExtraBumpParameters(bump->CachedWidth(), bump->CachedHeight(),
                                                material.maps[kPurposeBump].strength);
        }
    }
    if (style == KivRenderStyle::UnlitTexture) {
        // An unlit material without the chosen map is drawn in its opaque diffuse colour. This
        // swaps the surface shader activated earlier for the default one, so it has to come last.
        if (!hasChosen) {
            KivActivateDefaultShader();
            KivSetConstantColor4f(material.diffuse.red, material.diffuse.green,
                                  material.diffuse.blue, 1.0f);
        } else {
            RCONTEXT()->EnableColorWriteMask();
            // With blending off, the texture's values reach the host's internal image as they are,
            // whatever their alpha.
            if (fView.fRenderState->settings.unlitTextureVisible == 0)
                RCONTEXT()->DisableBlending();
        }
    }
}
