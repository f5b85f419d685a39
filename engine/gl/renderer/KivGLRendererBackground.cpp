/*
 * Draws the view's background, an image or the environment of the image-based light, as one
 * textured quad spanned by the camera's four eye vectors. DrawEnvironmentBackground stores the
 * all-tiles rectangle, asks GetCurrentBackroundTexture for a texture and passes it to
 * DrawBackgroundQuad, which sets up camera, depth, blending and environment shader before drawing.
 * A background with several view images may go through the image interpolator, which builds the
 * wanted view at a level of detail derived from that rectangle. Both the level and the texture
 * matrix read the rectangle from fBackground, so it has to be stored first.
 */
#include "engine/gl/renderer/KivGLRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>

#include "base/math/KivProjections.h"
#include "base/math/KivSSEMatrix.h"
#include "base/math/KivScalarFunctions.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivBackgroundTextureMatrix.h"
#include "engine/imageinterpolator/KivIISourceImage.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/imageinterpolator/KivInterpolatedTextureKey.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/KivImageType.h"
#include "state/source/KivRenderStateMultiView.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderState.h"

namespace {

using TextureSequence = std::vector<boost::shared_ptr<TulGLCachedTexture>>;

// Background views are interpolated at 8 bits per channel.
constexpr int kInterpolationBits = 8;
// The level of detail keeps the larger image side within these bounds where it can.
constexpr int kLargestLevelSide = 1024;
constexpr int kSmallestLevelSide = 256;
// Interactive frames of the lowest quality look at a quarter of the view's size.
constexpr float kLowQualityViewScale = 0.25f;
// How much of a view's strip the strip-crop percentage can trim.
constexpr float kStripCropShare = 0.2f;
// The sampler's unit, and the filter and wrap codes of the state cache.
constexpr int kBackgroundTextureUnit = 0;
constexpr int32_t kLinearFilter = 0;
constexpr int32_t kClampToEdge = 4;
// The background's purpose when its texture is released from the environment shader.
constexpr int kSphereEnvironmentPurpose = 1;

// When this holds, GetCurrentBackroundTexture counts the views from the other end before it picks
// a position in the image sequence.
bool ReversesViewOrder(const RenderState& state) {
    return KivStereoNumbersViewsInReverse(state.settings.stereoType);
}

// The environment shader of the render state's background image type, when it is valid.
boost::shared_ptr<KivCgSurfaceShader> ValidEnvironmentShader(const KivGLRenderer& renderer) {
    // The cacher, its shader cacher and the render state may each be absent. A non-null result
    // therefore also tells the caller that fView.fCacher and fView.fRenderState are set, which
    // ActivateAndParameterizeBackgroundShader relies on.
    const KivGLCacher* cacher = renderer.fView.fCacher;
    if (cacher == nullptr || cacher->ShaderCacher() == nullptr ||
        renderer.fView.fRenderState == nullptr)
        return nullptr;
    const auto type = static_cast<KivImageType>(renderer.fView.fRenderState->backgroundImageType);
    const boost::shared_ptr<KivCgSurfaceShader> shader =
        cacher->ShaderCacher()->GetEnvironmentShader(type).lock();
    // The lock gives an empty pointer when the weak reference has expired, so an expired shader
    // and an invalid one look the same to callers.
    return shader && shader->IsValid() ? shader : nullptr;
}

// No background without GL, for the ray tracer alone, reverse projection, the host's
// internal face passes, a print preview, or when the host suppresses it.
bool BackgroundSuppressed(const KivGLRenderer& renderer) {
    // Missing support flags do not count as missing GL; a missing render state does suppress the
    // background, because everything below reads it.
    const KivHardwareSupportFlags* flags = renderer.fView.fHardwareSupportFlags;
    if (flags != nullptr && flags->fNoOpenGL) return true;
    if (renderer.fView.fRenderState == nullptr) return true;
    const RenderState& state = *renderer.fView.fRenderState;
    const KivRenderSettings& settings = state.settings;
    if (state.rayTraceOnly != 0) return true;
    if (settings.textureSpaceMode == KivTextureSpaceMode::ReverseProjection) return true;
    // Face passes matter only while faces are on. An unlit-texture pass suppresses the background
    // only when it is not the visible one, so the unlit style shown to the user keeps its
    // background.
    if (settings.facesOn != 0 &&
        (settings.faceStyle == KivFaceStyle::FaceIDs ||
         (settings.faceStyle == KivFaceStyle::UnlitTexture && settings.unlitTextureVisible == 0)))
        return true;
    return state.printPreviewSurfaceDetail != nullptr || state.backgroundSuppression != 0;
}

// The texture matrix of this camera's tile over the renderer's last all-tiles rectangle. A
// side-by-side view's camera keeps the eye's width scale of 1 but counts its tile and
// all-tiles rectangle in the view's share of the document, so the scene rectangle is scaled
// by both: each view then shows its whole image, as the ray tracer's views do.
gml::Matrix4f BackgroundTextureMatrixOf(const KivGLRenderer& renderer, const TulCamera& camera) {
    // The tile is this camera's own, while the all-tiles rectangle is the one
    // DrawEnvironmentBackground stored. Both have to come from the same camera for the tile to
    // show its right part of the image.
    KivVRect tile;
    camera.GetCameraTileRect(tile);
    const RenderState& state = *renderer.fView.fRenderState;
    if (state.backgroundImageType != static_cast<int32_t>(KivImageType::Sphere))
        writelogRect("ALLTILESRECT: ", renderer.fBackground.fAllTileRect);
    const float scale =
        camera.GetStereoCameraWidthScaleCoefficient() * camera.GetMultiviewViewScale();
    return KivCalculateBackgroundTextureMatrix(
        state.backgroundImageType, tile, renderer.fBackground.fAllTileRect, state.sceneRect, scale);
}

// Expects a texture name already checked by the caller and a valid environment shader; the quad is
// drawn with whatever program is current, so without that shader it would come out in the wrong
// one.
void DrawBackgroundQuad(KivGLRenderer& renderer, const boost::shared_ptr<TulCamera>& camera,
                        uint32_t texture, bool depthTest, float opacity) {
    const CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveBlending |
                                             kKivSaveProgram);
    // The camera and the model-view come back even when a step throws.
    const KivScopedValue<boost::shared_ptr<TulCamera>> drawingCamera(renderer.fView.fCamera,
                                                                     camera);
    // Only the model-view is put in this scope's care. It becomes the identity because the quad's
    // corners are given directly as the camera's eye vectors.
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    renderer.fMesh.fFaceIDListCursor = 0;
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    // The camera has to be set before the shader is parameterized:
    // ActivateAndParameterizeBackgroundShader reads the model-view and projection back from GL and
    // would otherwise pass stale ones.
    camera->SetOpenGLCamera(
        renderer.fView.fRenderState->settings.textureSpaceMode != KivTextureSpaceMode::CameraView,
        false);
    KIV_CHECK_GL();

    // The depth and blend call is an argument, so it runs before the shader is activated, and it
    // hands the opacity straight through to it.
    renderer.ActivateAndParameterizeBackgroundShader(
        renderer.SetBackgroundDepthAndBlendModes(depthTest, opacity), texture);
    const gml::Matrix4f m = BackgroundTextureMatrixOf(renderer, *camera);
    float e00[3] = {}, e01[3] = {}, e11[3] = {}, e10[3] = {};
    camera->GetEyeVector00(e00);
    camera->GetEyeVector01(e01);
    camera->GetEyeVector11(e11);
    camera->GetEyeVector10(e10);
    KivGLQuad quad;
    // Corners go round the quad in the order 00, 01, 11, 10, and the texture coordinates below
    // follow the same order. Changing one list alone would twist or mirror the image.
    quad.SetVertices(gml::Point(e00[0], e00[1], e00[2]), gml::Point(e01[0], e01[1], e01[2]),
                     gml::Point(e11[0], e11[1], e11[2]), gml::Point(e10[0], e10[1], e10[2]));
    // The unit square's corners go through the texture matrix here, on the CPU, so the quad
    // already carries the final coordinates.
    quad.SetTextureCoordinates(m * gml::Point(0.0f, 0.0f, 0.0f), m * gml::Point(0.0f, 1.0f, 0.0f),
                               m * gml::Point(1.0f, 1.0f, 0.0f), m * gml::Point(1.0f, 0.0f, 0.0f));
    quad.PushOntoGPU();
    quad.Draw();
    quad.ReleaseGPUResources();
    renderer.DeactivateBackgroundShaderTexture();
    KIV_CHECK_GL();
}

}  // namespace

// Picks in a fixed order: the light's environment, a lone background image, an explicitly selected
// view, the first image when stereo is off, and last the view now being rendered. The result can
// be null, an object shared with a cache or a fresh wrapper made by GetInterpolatedBackground;
// callers tell the wrapper by its use count of one.
boost::shared_ptr<TulGLCachedTexture> KivGLRenderer::GetCurrentBackroundTexture() {
    if (fView.fCacher == nullptr || !fView.fCacher->ActiveLightCacher()) return nullptr;
    const boost::shared_ptr<KivGLCachedImageBasedLight> ibl =
        fView.fCacher->ActiveLightCacher()->GetCachedIBL().lock();
    // The cached image-based light is required even for a plain background image: without it no
    // background texture is returned at all.
    if (!ibl) return nullptr;
    const boost::shared_ptr<TulGLCachedTexture> light = ibl->GetCachedIBLTexture().lock();
    const KivLight* lightRecord = ibl->GetImageBasedLight();
    if (fView.fRenderState == nullptr) return nullptr;
    const RenderState& state = *fView.fRenderState;
    // When the environment serves as background and its light is switched off, the result is null;
    // the ordinary background image does not step in. Only a missing texture or light record lets
    // the search go on below.
    if (state.environmentAsBackground != 0 && light && lightRecord != nullptr)
        return lightRecord->on != 0 ? light : nullptr;

    const KivGLCachedBackground* background = fView.fCacher->CachedBackground();
    const TextureSequence sequence = background != nullptr && background->IsEnabled()
                                         ? background->GetBackgroundTextureSequence()
                                         : TextureSequence{};
    // A disabled or absent cached background gives an empty sequence and so no texture. A single
    // image needs no interpolation and is returned as the cache's own object.
    if (sequence.empty()) return nullptr;
    if (sequence.size() == 1) return sequence.front();

    // The selected view counts from 1 and 0 or less means no selection, so view 3 asks for index
    // 2. The number of background images stands in for the view count here.
    const int selected = state.settings.singleStereoView;
    if (selected >= 1)
        return GetInterpolatedBackground(selected - 1, state.backgroundImageCount, sequence);
    if (state.settings.stereoOn == 0) {
        writelog("Size of background texture sequence is %d, grabbing the first one!..\n",
                 static_cast<int>(sequence.size()));
        return sequence.front();
    }
    const boost::shared_ptr<const MultiViewState> multiView = fMultiViewState.lock();
    // With stereo on and no view selected, the view can come only from an active multi-view pass;
    // outside one there is no background texture.
    if (!multiView || !multiView->fActive) return nullptr;
    int view = multiView->fView;
    writelog("Currently multiview rendering, getting view %d\n", view);
    if (view < 1) return nullptr;
    const int count = multiView->fViewCount;
    // Views count from 1, so the mirror image of view v is count - v + 1: with 8 views, view 1
    // becomes 8 and is requested as index 7.
    if (ReversesViewOrder(state)) view = count - view + 1;
    writelog("Requesting image from sequence (%d/%d) (total sequence size is %d)\n", view - 1,
             count, static_cast<int>(sequence.size()));
    return GetInterpolatedBackground(view - 1, count, sequence);
}

// Returns a new texture object around the interpolator's output. The GL name in it belongs to
// fBackground.fInterpolatedBackground, which is used again by the next interpolation, so the image
// should be consumed before another view is requested.
boost::shared_ptr<TulGLCachedTexture> KivGLRenderer::GetInterpolatedBackground(
    int view, int viewCount, const TextureSequence& sequence) {
    const float offset =
        CalculateNormalizedOffsetForImageInterpolation(fView.fRenderState, view, viewCount);
    writelog("Current normalized offset for image interpolation is %f\n", offset);
    // An empty sequence passes an empty weak pointer, for which the level comes back as -1.
    const int level = CalculateTargetLODLevelForImageInterpolation(
        sequence.empty() ? boost::weak_ptr<const TulGLCachedTexture>() : sequence.front());
    KivVPoint size{0, 0};
    const uint32_t texture = InterpolateMultiViewSequence(sequence, offset, level, &size);
    writelog("Interpolation complete, result image size is %d x %d\n", size.h, size.v);

    auto result = boost::make_shared<TulGLCachedTexture>();
    result->Reset();
    // The first image's record is copied so that its other properties carry over. Name and size
    // must be set after the copy, or it would overwrite them with the source's.
    if (!sequence.empty() && sequence.front()) *result = *sequence.front();
    result->SetGLID(texture);
    result->SetSourceSize(size.h, size.v);
    return result;
}

// Estimates how many image pixels fall on one view pixel and takes the rounded base-2 logarithm as
// the level, then shifts it towards the side bounds. For a 4096 x 2048 image in a 1024 x 512 view
// the ratio is 4 and the level 2, which leaves a larger side of 1024. Returns -1 when there is no
// texture or no usable level.
int KivGLRenderer::CalculateTargetLODLevelForImageInterpolation(
    const boost::weak_ptr<const TulGLCachedTexture>& weakTexture) const {
    const boost::shared_ptr<const TulGLCachedTexture> texture = weakTexture.lock();
    if (!texture) return -1;
    const float width = static_cast<float>(texture->SourceWidth());
    const float height = static_cast<float>(texture->SourceHeight());
    const int largest = static_cast<int>(KivRoundF(std::max(width, height)));
    float ex = static_cast<float>(fBackground.fAllTileRect.right - fBackground.fAllTileRect.left);
    float ey = static_cast<float>(fBackground.fAllTileRect.bottom - fBackground.fAllTileRect.top);
    // An empty or not yet stored rectangle would divide by zero below, so the finest level is
    // used.
    if (ex <= 0.0f || ey <= 0.0f) return 0;
    if (fView.fRenderState != nullptr &&
        fView.fRenderState->renderQuality == KivRenderQuality::InteractiveLow) {
        // A quarter of the view's size makes the ratio four times larger, which raises the level
        // by two before clamping and the side bounds.
        ex *= kLowQualityViewScale;
        ey *= kLowQualityViewScale;
    }
    // The two axes are averaged, so an image stretched in one direction gets a level between the
    // two that its axes ask for.
    const float ratio = (width / ex + height / ey) * 0.5f;
    // An image without pixels has no finer level than the first.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return 0;
    // A ratio of 3 gives about 1.58 and rounds to 2; a ratio of 0.5, an image smaller than the
    // view, gives -1 and is clamped to 0.
    const int first = static_cast<int>(KivRoundF(std::log(ratio) / std::log(2.0f)));
    int level = std::clamp(first, 0, KivImageInterpolator::kLevelCount - 1);
    // This loop may step past the last level for a very large image; the check further down turns
    // that into -1.
    while ((largest >> level) > kLargestLevelSide)
        ++level;
    // An image of 512 at level 2 would be 128 wide, so it goes back to level 1 and 256. This
    // cannot undo the loop above: a side just halved from over 1024 is still at least 512.
    while (level > 0 && (largest >> level) < kSmallestLevelSide)
        --level;
    writelog("LOD for interpolated images: calculated level is %d\n", level);
    if (level >= KivImageInterpolator::kLevelCount) {
        writelog("ERROR: LOD value '%d' is bad!\n", level);
        return -1;
    }
    return level;
}

// Builds a key with one horizontal strip per view image, has the sources recached for it and
// interpolates into an image that the renderer keeps between calls. Returns that image's GL name.
uint32_t KivGLRenderer::InterpolateMultiViewSequence(const TextureSequence& sequence, float offset,
                                                     int level, KivVPoint* size) {
    // Without an interpolator the size stays as the caller set it, and the caller sees the
    // no-texture name, for which DrawEnvironmentBackground draws nothing.
    if (fImageInterpolator == nullptr) return kKivRendererNoTexture;
    const size_t count = sequence.size();
    KivInterpolatedTextureKey key(count);
    const float ustep = 1.0f / static_cast<float>(count);
    writelog("ustep = %f\n", ustep);
    const float crop = fView.fRenderState != nullptr
                           ? fView.fRenderState->settings.viewOffsetPercent / 100.0f
                           : 0.0f;
    writelog("normalizedOffset = %f\n", crop);
    // With 4 images and an offset of 50 percent, ustep is 0.25 and deltaU is 0.5 * 0.2 * 0.25 =
    // 0.025.
    const float deltaU = crop * kStripCropShare * ustep;
    writelog("deltaU = %f\n", deltaU);
    const float trim = std::fabs(deltaU);
    for (size_t i = 0; i < count; ++i) {
        // An empty entry keeps its default key, but the strips after it keep their places because
        // they are computed from i.
        if (!sequence[i]) continue;
        if (i >= key.fViews.size()) throw -1;
        TulAbstractTextureKey& view = *key.fViews[i];
        // The key is copied first and the sub-rectangle set after; the other way round, the copy
        // would replace the strip.
        view = sequence[i]->TextureKey();
        // Neighbouring strips are trimmed on the sides that face each other in turn.
        const bool odd = (i % 2) == 1;
        // For the example above, strip 0 covers 0 to 0.225 and strip 1 covers 0.275 to 0.5, so the
        // gap lies between them. With a negative offset, strip 0 loses its start and strip 1 its
        // end, and the gap moves to between strips 1 and 2.
        const bool trimStart = deltaU > 0.0f ? odd : !odd;
        const float start = trimStart ? trim : 0.0f;
        const float end = trimStart ? 0.0f : trim;
        view.SetSubRect(gml::Vector4f(static_cast<float>(i) * ustep + start,
                                      static_cast<float>(i + 1) * ustep - end, 0.0f, 1.0f));
    }
    key.fLevel = static_cast<int16_t>(level);
    // The sources have to match the key before interpolation reads them.
    fImageInterpolator->RecacheSourceImagesIfNeeded(&key, kInterpolationBits);
    if (!fBackground.fInterpolatedBackground)
        fBackground.fInterpolatedBackground =
            std::make_unique<KivIISourceImage>(&fImageInterpolator->Pool());
    fImageInterpolator->InterpolateBetweenImages(*fBackground.fInterpolatedBackground, offset,
                                                 kInterpolationBits, level);
    if (size != nullptr)
        *size = KivVPoint{fBackground.fInterpolatedBackground->Height(),
                          fBackground.fInterpolatedBackground->Width()};
    return static_cast<uint32_t>(fBackground.fInterpolatedBackground->fTexture);
}

// Returns the opacity unchanged so that the call can stand as an argument of the shader setup.
float KivGLRenderer::SetBackgroundDepthAndBlendModes(bool depthTest, float opacity) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // The background must not write depth, or geometry drawn later could fail its depth test
    // against the quad.
    gl->DisableDepthWriteMask();
    if (depthTest)
        gl->EnableDepthTest();
    else
        gl->DisableDepthTest();
    gl->EnableColorWriteMask();
    if (opacity < 1.0f)
        gl->AlphaBlend();
    else
        gl->DisableBlending();
    // These two requests come after the opacity choice and so override it: even an opaque
    // background then blends in the mode that stores transparency.
    if ((fRenderAnalysisFlags & kKivAnalysisKeepsTransparency) != 0)
        gl->AlphaBlendStoreTransparency();
    if ((fRenderMode.fStylizedPassFlags & 1u) != 0) gl->AlphaBlendStoreTransparency();
    KIV_CHECK_GL();
    return opacity;
}

// Expects the camera's matrices to be current in GL and fView.fCamera to be the drawing camera, as
// DrawBackgroundQuad arranges. Without a valid shader it changes nothing.
void KivGLRenderer::ActivateAndParameterizeBackgroundShader(float opacity, uint32_t texture) {
    const boost::shared_ptr<KivCgSurfaceShader> shader = ValidEnvironmentShader(*this);
    if (!shader) return;
    shader->Activate();
    const int modelViewLocation = shader->GetGLSLParameterHandle("modelView");
    const int mvpLocation = shader->GetGLSLParameterHandle("kiv_mvp_matrix");
    const int reflectionLocation = shader->GetGLSLParameterHandle("reflectionTransformation");
    const int textureLocation = shader->GetGLSLParameterHandle("environment_texture");
    const int colourLocation = shader->GetGLSLParameterHandle("environmentColor");

    gml::Matrix4f modelView, projection;
    KivGetCurrentGLMatrix(modelView, kKivModelviewMatrixMode);
    KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
    KivPassSSEMatrixAsShaderParameter(modelViewLocation, modelView);
    // The projection stands on the left, so a vertex is taken through the model-view first.
    KivPassSSEMatrixAsShaderParameter(mvpLocation, projection * modelView);

    const KivLight* light = nullptr;
    if (fView.fCacher->ActiveLightCacher()) {
        if (const auto ibl = fView.fCacher->ActiveLightCacher()->GetCachedIBL().lock())
            light = ibl->GetImageBasedLight();
    }
    // Without an image-based light the lookup direction stays unrotated, and the colour below is
    // black with the given opacity.
    gml::Matrix4f orientation = gml::Matrix4f::Identity();
    if (light != nullptr)
        orientation = CalculateIBLTransformationMatrix(fView.fCamera, &light->orientation, nullptr);
    KivPassSSEMatrixAsShaderParameter(reflectionLocation, orientation);

    // GL reports a uniform the program does not use as a negative location, so such a shader skips
    // the upload.
    if (colourLocation >= 0) {
        const float r = light != nullptr ? light->color[0] : 0.0f;
        const float g = light != nullptr ? light->color[1] : 0.0f;
        const float b = light != nullptr ? light->color[2] : 0.0f;
        glUniform4f(colourLocation, r, g, b, opacity);
    }
    if (textureLocation >= 0) {
        writelog("BACKGROUND RENDERING -Activating texture %d!\n", static_cast<int>(texture));
        KivRTextureUnitState* unit = RCONTEXT()->TextureUnit(kBackgroundTextureUnit);
        unit->Bind2DTexture(static_cast<int32_t>(texture));
        unit->Set2DTextureUnitState(kLinearFilter, kClampToEdge);
        // The sampler uniform takes the unit's number, not the texture's name.
        glUniform1i(textureLocation, kBackgroundTextureUnit);
    }
    KIV_CHECK_GL();
}

void KivGLRenderer::DeactivateBackgroundShaderTexture() {
    if (const boost::shared_ptr<KivCgSurfaceShader> shader = ValidEnvironmentShader(*this))
        shader->DeactivateMaterialTexture(kSphereEnvironmentPurpose);
}

// Entry point for drawing the background. A suppressed view, missing shader support, camera or
// texture ends it without a draw; the rectangle is stored only after the first three have been
// checked.
void KivGLRenderer::DrawEnvironmentBackground(const boost::shared_ptr<TulCamera>& camera,
                                              bool depthTest, float opacity) {
    if (BackgroundSuppressed(*this)) return;
    if (fView.fHardwareSupportFlags != nullptr &&
        !fView.fHardwareSupportFlags->fProgrammableShaders) {
        writelog("--- WARNING: Environment Background rendering FAILED!\n");
        writelog(
            "--- We have to bail, spherical environment is lookup is shader-only right now.\n");
        return;
    }
    if (!camera) return;
    camera->GetCameraAllTileRect(fBackground.fAllTileRect);

    boost::shared_ptr<TulGLCachedTexture> background = GetCurrentBackroundTexture();
    if (!background) return;
    const uint32_t texture = background->GetGLID();
    // Without an environment shader nothing may draw the quad: any current program would.
    if (texture != kKivRendererNoTexture && glIsTexture(texture) != GL_TRUE) {
        writelog("ERROR: %d is not a texture!\n", static_cast<int>(texture));
    } else if (texture != kKivRendererNoTexture && ValidEnvironmentShader(*this)) {
        writelog("BACKGROUND RENDERING -Valid Background Texture is on!!\n");
        DrawBackgroundQuad(*this, camera, texture, depthTest, opacity);
    }
    // A count of one means that nothing else shares the object, as with an interpolated wrapper,
    // so it can be reset. A cached texture has other owners and must be left as it is.
    if (background.use_count() == 1) background->Reset();
}
