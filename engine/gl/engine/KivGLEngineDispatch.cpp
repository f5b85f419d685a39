/*
 * Draws one frame, from checking the camera to cleaning up after a failure. DoSceneRender refuses
 * unusable input, lets frames that need no scene pass finish early, then runs DrawMainView inside
 * a net that turns exceptions into error codes. DrawMainView prepares viewport, camera and shadow
 * maps in that order and hands over to Render, which picks texture space, stereo, overlay or a
 * plain camera view. A plain view is either traced whole or drawn side by side from back to front
 * around the clip plane. The methods share the frame's state and record through fFrame, which must
 * be filled before they run.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <new>
#include <optional>

#include <GL/glew.h>

#include "base/math/KivSSEMatrix.h"
#include "base/source/KivException.h"
#include "base/source/KivPaths.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/shadersources/KivShaderCodeCache.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

const char* const kRuleLine = "=======================================================\n";
inline constexpr uint32_t kGLOutOfMemory = 0x0505;

// A side whose style is RayTraced but which shows nothing does not count as traced, so it cannot
// pull a view onto the ray tracing path.
bool DrawsRaytraced(const KivRenderSettings& s) {
    return KivDrawsAnything(s) && s.faceStyle == KivFaceStyle::RayTraced;
}

bool MultiPassStyle(const KivRenderSettings& s) {
    return KivFacesInStyle(s, KivFaceStyle::Cartoon) || KivFacesInStyle(s, KivFaceStyle::Sketch);
}

}  // namespace

// A missing state counts as a bad camera, so callers need no null test of their own before asking.
bool KivGLEngine::InputCameraOK() {
    return fFrame.fState != nullptr && IsCameraPositionValidFloat(*fFrame.fState);
}

// The method is const but GetMultiPassRenderer is not, hence the cast. The callback keeps a bare
// pointer to the engine and must not be called once the engine is gone.
KivImageInterpolator* KivGLEngine::GetImageInterpolator() const {
    // Its GPU blend asks for the multi-pass renderer at each use.
    KivGLEngine* engine = const_cast<KivGLEngine*>(this);
    return fRenderers.GetInterpolator(fFrame, [engine] { return engine->GetMultiPassRenderer(); });
}

// The result and err are separate answers. False comes from a refused camera, a missing lenticular
// renderer, a traced frame without a scene, and every ray-trace-only frame that gets as far as
// drawing, even one drawn well. True can come with err set, as when AnalyzeRenderSettings fails,
// so a caller has to read both.
bool KivGLEngine::DoSceneRender(int& err) {
    err = kKivNoError;
    // A lens that makes no view would send NaN rays: refused before anything is drawn.
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr || !InputCameraOK() ||
        !IsCameraLensUsable(*fFrame.fState)) {
        writelog("Input Camera Validation Failure: BAILING!");
        err = kKivErrInvalidCamera;
        return false;
    }
    if (!MakeLenticularRendererIfAbsent(err)) return false;
    fRenderers.BindCrossSection(fFrame);
    // A value here ends the frame with that result; an empty optional means go on. Past this line
    // the frame is known to have a scene.
    if (const std::optional<bool> drew = DrawFrameWithoutScenePass(err)) return *drew;
    AnalyzeRenderSettings(err);
    if (err != kKivNoError) return true;
    fDepthOfField.ClearActive();
    // A frame drawn without a text the host did not give is no picture: its failure, and what
    // was built without the text is released, so that the next frame builds it again.
    const uint64_t failedReadsBefore = ShaderCodeCacheSingleton()->FailedReads();
    bool releaseAfterFailure = DrawMainViewCatchingFailures(err);
    // Ray-trace-only frames stop before the shader text count and the GL checks and release in
    // FinishSceneRender. Their err is whatever the drawing left.
    if (fFrame.fState->rayTraceOnly) return false;
    // A frame that fell back to the ray tracer for want of shaders is drawn whole without them;
    // the shaders and textures cached without the texts go, so that the next frame with the
    // texts builds them again.
    if (ShaderCodeCacheSingleton()->FailedReads() != failedReadsBefore) {
        if (PureRaytracing()) {
            if (fRenderers.Cacher() != nullptr) fRenderers.Cacher()->ReleaseShadersAndTextures();
        } else {
            writelog("ERROR: the host gave no text for a shader of this frame\n");
            // An error the drawing already reported, such as out of memory, says more than the
            // general failure and is kept.
            if (err == kKivNoError) err = kKivErrFailure;
            releaseAfterFailure = true;
        }
    }
    return FinishSceneRender(err, releaseAfterFailure);
}

// Built on first use and kept for later frames. Only a failed allocation is caught; the second
// test below turns it into an out-of-memory error, while any other exception goes on to the
// caller.
bool KivGLEngine::MakeLenticularRendererIfAbsent(int& err) {
    if (fMultiView.Lenticular() != nullptr) return true;
    try {
        fMultiView.AdoptLenticularRenderer(
            std::make_unique<KivGLLenticularRenderer>(this, fRenderers.GL()));
    } catch (const std::bad_alloc&) {
    }
    if (fMultiView.Lenticular() != nullptr) return true;
    err = kKivErrOutOfMemory;
    writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
    return false;
}

// The order of the cases matters. The lone axis widget and the material preview come before the
// tests for a missing scene, so a frame without one can still draw them.
std::optional<bool> KivGLEngine::DrawFrameWithoutScenePass(int& err) {
    RenderRecord& record = *fFrame.fRecord;
    if (record.overlaySettings.axisWidget.axisWidgetAlone) {
        // This frame ends before AnalyzeRenderSettings runs, so flags left from an earlier frame
        // would otherwise still stand.
        fFrame.fAnalysis.fRenderAnalysisFlags = 0;
        RenderAxisWidget(fFrame.fCameras.fCenterCamera, record.destination);
        KIV_CHECK_GL();
        return true;
    }
    if (fFrame.fState->settings.faceStyle == KivFaceStyle::MaterialPreview) {
        int cameraError = kKivNoError;
        SetupMainCamera(cameraError, &record.destination, nullptr);
        RenderMaterialPreview(err);
        return true;
    }
    // Has to precede the general test for a missing scene below, which would answer true and leave
    // err clear.
    if (fFrame.fScene == nullptr && PureRaytracing()) {
        // The ray tracer has nothing to trace: a blank frame would pass for a picture. A missing
        // scene is the frame's failed preparation, as for a frame that may use OpenGL.
        writelog("ERROR: A ray-traced frame without a scene!\n");
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
        return false;
    }
    if (fFrame.fScene == nullptr) return true;
    return std::nullopt;
}

// Returns whether the engine's GL objects must be released, which is so only for GL failures other
// than lack of memory. Engine exceptions and failed allocations just set err. A thrown int that is
// not the GL error marker is thrown on and leaves DoSceneRender as an exception.
bool KivGLEngine::DrawMainViewCatchingFailures(int& err) {
    bool releaseAfterFailure = false;
    try {
        DrawMainView(err);
    } catch (const ExceptionOGL& e) {
        writelog("\nXXXXXXXXXXX - Scene Render Try Block: %s: OpenGL error at %s:%d [%s]\n",
                 "OpenGL Exception", e.file, static_cast<int>(e.line), e.message);
        // Running out of memory does not condemn the GL objects: nothing is released on its
        // account and later frames are not refused.
        if (e.code == kGLOutOfMemory) {
            writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
            err = kKivErrOutOfMemory;
        } else {
            MarkOpenGLFailureInSceneRender(releaseAfterFailure, err);
        }
    } catch (const kiv_exception& e) {
        err = static_cast<int>(e.Code());
    } catch (int thrown) {
        // The drawing layer's own check of a failed GL call: as an OpenGL exception.
        if (thrown != kKivGLErrorThrown) throw;
        writelog("\nXXXXXXXXXXX - Scene Render Try Block: %s: OpenGL error at %s:%d [%s]\n",
                 "OpenGL Exception", __FILE__, __LINE__, KivLastGLErrorText());
        MarkOpenGLFailureInSceneRender(releaseAfterFailure, err);
    } catch (const std::bad_alloc&) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
    }
    return releaseAfterFailure;
}

// GL failed the frame for a reason other than memory: the GL objects the engine keeps can no
// longer be vouched for. They are released at the end of the frame, and every later frame is
// refused, its buffer left for the host's error pattern, until the host prepares the layer
// again. The failing frame itself answers as failed, not as drawn.
void KivGLEngine::MarkOpenGLFailureInSceneRender(bool& releaseAfterFailure, int& err) {
    fLedger.fExceptionThrownPreviously = true;
    releaseAfterFailure = true;
    err = kKivErrFailure;
}

// There are three outcomes. A clean frame keeps its picture; an error alone gets the buffer
// filled; a GL failure gets the resources released first and then the buffer filled. The result is
// true in each case, and err is a copy, so the caller's own err carries the failure.
bool KivGLEngine::FinishSceneRender(int err, bool releaseAfterFailure) {
    KIV_CHECK_GL();
    if (!releaseAfterFailure && err == kKivNoError) return true;
    KIV_CHECK_GL();
    if (releaseAfterFailure) {
        writelog("ERROR! THREW?..\n");
        ReleaseGPUResources();
    }
    RenderRecord& record = *fFrame.fRecord;
    // Overwrites whatever part of the picture was drawn before the failure. A record without
    // pixels has nothing to fill.
    if (record.destination.pixels != nullptr) FillDrawBuffer(&record.destination);
    return true;
}

void KivGLEngine::DrawMainView(int& err) {
    RenderRecord& record = *fFrame.fRecord;
    KivLenticularSettings lenticular;
    int width = static_cast<int>(KivTileWidth(record.destination));
    int height = static_cast<int>(KivTileHeight(record.destination));
    // Computed once and passed to both the camera setup and Render, so that the two work from the
    // same lenticular settings.
    CalculateLenticularSettings(&record.destination, &lenticular, width, height);
    writelog("Setting up and clearing viewport...\n");
    SetupAndClearGLViewport(&record.destination, width, height);

    writelog("Checking if Shadow Buffers Need update..\n");
    // Decided before the camera is set up but acted on only after it has passed its checks, so a
    // refused frame spends no time on shadow maps. A purely ray-traced frame does not even ask.
    const bool shadowsStale = !PureRaytracing() && ShadowBuffersNeedUpdate();
    writelog(shadowsStale ? "Shadow Buffers are DIRTAH, Need Update: YES\n"
                          : "Shadow Buffers Need Update: NO\n");
    writelog("%sSetting up MAIN CAMERA\n%s", kRuleLine, kRuleLine);
    int cameraError = kKivNoError;
    SetupMainCamera(cameraError, &record.destination, &lenticular);
    if (cameraError != kKivNoError) {
        // A camera that could not be set up is the frame's error, not a silent success.
        err = cameraError;
        return;
    }
    // Only frames that may use OpenGL are held to its depth range; a purely ray-traced one goes
    // on.
    if (!PureRaytracing() && !MainCameraDepthHoldsTheScene()) {
        // Drawn, its surfaces would fight or vanish: the scene, not the memory, is at fault.
        writelog(
            "ERROR: the scene lies too far from the origin for the OpenGL camera's "
            "depths\n");
        err = kKivErrBadInput;
        return;
    }
    if (shadowsStale) {
        writelog("%sRendering SHADOW BUFFERS\n%s", kRuleLine, kRuleLine);
        RenderShadowBuffers(err);
        KIV_CHECK_GL();
    }
    writelog("%sMAIN RENDERING \n%s", kRuleLine, kRuleLine);
    Render(err, &record.destination, &lenticular);
    writelog("%sMAIN RENDERING FINISHED\n%s", kRuleLine, kRuleLine);
    // Comes after the main rendering, and runs even if Render left an error in err.
    DrawPictureInPictureGround();
}

// Render calls this each time before drawing, so the renderer works from the current frame's
// inputs, shared multi-view state and interpolator. Without a renderer there is nothing to bind.
void KivGLEngine::BindFrameInputsToRenderer() {
    if (fRenderers.GL() == nullptr) return;
    fRenderers.BindFrameInputs(fFrame, fMultiView.SharedState(), GetImageInterpolator());
}

// The first matching case wins: overlay layer, texture space, stereo, screen-coordinate
// projection, overlay composite, then the plain centre view. State and record must not be null;
// DoSceneRender has checked them by then.
void KivGLEngine::Render(int& err, RenderDrawBuffer* buffer,
                         const KivLenticularSettings* lenticular) {
    RenderState& state = *fFrame.fState;
    KivRenderSettings& primary = state.settings;
    const KivRenderSettings& second = state.crossSection.secondSide;
    BindFrameInputsToRenderer();
    const bool volumeScene = fFrame.fScene != nullptr && KivIsVolume(fFrame.fScene);
    // A volume has no texture-space picture here. The return precedes the resets below, so err
    // keeps the caller's value.
    if (primary.textureSpaceMode == KivTextureSpaceMode::TextureSpace && volumeScene) return;
    ResetOverlayStateForFrame();
    err = kKivNoError;

    // The multi-pass styles draw one mono view without the cross-section avatar; the avatar
    // switch stays off afterwards.
    const bool multiPass = MultiPassStyle(primary) || MultiPassStyle(second);
    // Holds for this call only: with stereoOn at 1 and a Cartoon side, the stereo test below reads
    // 0, and the setting is 1 again on return. In other styles the value is replaced by itself.
    const KivScopedValue stereo(primary.stereoOn, multiPass ? uint8_t{0} : primary.stereoOn);
    if (multiPass) state.crossSection.showAvatar = 0;

    const RenderRecord& record = *fFrame.fRecord;
    // The overlay layer ends the call only if it reports true; otherwise the frame goes on to the
    // cases below.
    if (record.overlaySettings.overlayLayer && RenderOverlayLayer()) return;
    if (primary.textureSpaceMode == KivTextureSpaceMode::TextureSpace) {
        // A 32-bit buffer or a ray-trace-only frame has the renderer draw the scene in UV mode. An
        // 8-bit buffer, or none at all, gets the overlay instead.
        if (state.rayTraceOnly || (buffer != nullptr && buffer->bitsPerChannel == 32)) {
            if (fRenderers.GL() != nullptr) fRenderers.GL()->RenderSceneInUVModeIfNeeded(err);
        } else {
            RenderUVOverlay(err, fFrame.fCameras.fCenterCamera);
        }
        return;
    }
    // A single requested view goes before multi-view, and multi-view before the ordinary pair,
    // which needs a buffer with pixels. A stereo frame that fits none of them draws nothing and
    // does not fall back to the mono view.
    if (primary.stereoOn) {
        if (primary.singleStereoView >= 1) {
            RenderSingleStereoView(err, lenticular);
        } else if (lenticular != nullptr && lenticular->fMultiViewOn) {
            RenderMultiView(err, buffer, lenticular);
        } else if (buffer != nullptr && buffer->pixels != nullptr) {
            RenderStereo(err, static_cast<int>(KivTileWidth(*buffer)),
                         static_cast<int>(KivTileHeight(*buffer)));
        }
        return;
    }
    if (primary.faceStyle == KivFaceStyle::ProjectScreenCoords) return;
    if (record.overlaySettings.overlayComposite) {
        RenderOverlayComposite(err);
        return;
    }
    RenderCameraView(err, fFrame.fCameras.fCenterCamera, nullptr);
}

// Draws one camera's view, clearing err first. Volumes leave early through RenderVolume. For
// surfaces the background comes first, then the clip plane is placed, then the order of the two
// sides is settled, and only then are they drawn.
void KivGLEngine::RenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera,
                                   const KivLenticularSettings* lenticular) {
    err = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    RenderState& state = *fFrame.fState;
    const bool crossSection = state.crossSection.on != 0;
    // The second side's style counts only while the cross-section is on; its settings may still
    // say RayTraced when it is off.
    const bool raytracedSection = DrawsRaytraced(state.settings) ||
                                  (crossSection && DrawsRaytraced(state.crossSection.secondSide));
    // One traced side is not enough: if the analysis found anything in the frame that needs
    // OpenGL, the view takes the back-to-front path, traced sides included.
    const bool wholeViewRaytraced =
        raytracedSection && (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_OPENGL) == 0;
    bool surfaceAsVolume = false;
    if (ViewIsVolume(surfaceAsVolume)) {
        RenderVolume(err, camera, false, surfaceAsVolume);
        return;
    }
    if (!CameraViewHasPixels(camera) || fRenderers.GL() == nullptr) return;
    if (!DrawViewBackground(camera, wholeViewRaytraced)) return;
    KivClipPlane& plane = fRenderers.GL()->GetClipPlane();
    // Must come before the sides are ordered, because their order follows from the eye-space
    // equation that this call brings up to date for the camera.
    if (plane.fEnabled) ApplyClipPlaneForView(camera, raytracedSection);

    KivRenderSettings* front = nullptr;
    KivRenderSettings* back = nullptr;
    bool flipBack = true;
    // Either side may come back null, so both drawing paths test the pointers before use.
    DetermineDoubleSidedCrossectionRenderOrder(&state, &plane, &front, &back, flipBack);
    const KivViewSides sides{front, back, flipBack};
    if (wholeViewRaytraced) {
        RenderRaytracedSides(err, camera, lenticular, sides);
    } else {
        RenderSidesBackToFront(err, camera, lenticular, sides);
    }
}

// Besides its result it always writes surfaceAsVolume, which tells RenderVolume that surfaces are
// to be drawn as a volume. The second side can turn that on only with the cross-section on and its
// faces shown.
bool KivGLEngine::ViewIsVolume(bool& surfaceAsVolume) const {
    const RenderState& state = *fFrame.fState;
    const KivRenderSettings& primary = state.settings;
    const KivRenderSettings& second = state.crossSection.secondSide;
    surfaceAsVolume = KivFacesInStyle(primary, KivFaceStyle::SurfaceAsVolume);
    if (state.crossSection.on != 0 && !surfaceAsVolume && second.facesOn) {
        surfaceAsVolume = second.faceStyle == KivFaceStyle::SurfaceAsVolume;
    }
    return primary.volumesOn || (fFrame.fScene != nullptr && KivIsVolume(fFrame.fScene)) ||
           surfaceAsVolume;
}

// A null camera or an empty tile, say 0 by 256, ends the view quietly: the tile is logged, but err
// is not set.
bool KivGLEngine::CameraViewHasPixels(const boost::shared_ptr<TulCamera>& camera) const {
    if (camera == nullptr) return false;
    if (camera->GetCurrentTileWidth() > 0 && camera->GetCurrentTileHeight() > 0) return true;
    KivVRect tile;
    camera->GetCameraTileRect(tile);
    writelog("RenderCameraView(): No pixels will be produced by rendering [%d %d][%d %d]\n",
             tile.left, tile.right, tile.top, tile.bottom);
    return false;
}

// The result says whether the view may go on, not whether a background was drawn: true also covers
// views that want none.
bool KivGLEngine::DrawViewBackground(const boost::shared_ptr<TulCamera>& camera,
                                     bool wholeViewRaytraced) {
    const RenderState& state = *fFrame.fState;
    const bool background =
        !(state.settings.faceStyle == KivFaceStyle::RayTraceOverlay || wholeViewRaytraced ||
          fFrame.fRenderingPictureInPicture || fFrame.fRecord->overlaySettings.overlayLayer);
    if (!background) return true;
    // This view wants an OpenGL background, which a ray-trace-only frame cannot have, so the view
    // stops here.
    if (state.rayTraceOnly) return false;
    // Where OpenGL is merely unavailable the background is left out, but the sides are still
    // drawn.
    if (!OpenGLUnavailable()) {
        RCONTEXT()->SetTriangleRasterizationToFill();
        RCONTEXT()->DisableFaceCull();
        fRenderers.GL()->DrawEnvironmentBackground(camera, false, 1.0f);
    }
    return true;
}

// Brings the plane's eye-space equation in line with this camera, either by direct computation or
// through the renderer when GL can be used.
void KivGLEngine::ApplyClipPlaneForView(const boost::shared_ptr<TulCamera>& camera,
                                        bool raytracedSection) {
    KivClipPlane& plane = fRenderers.GL()->GetClipPlane();
    if (fFrame.fState->rayTraceOnly || OpenGLUnavailable()) {
        // A frame without GL still cuts: the ray tracer clips with the plane's model-space
        // equation, and the eye-space one, computed here, decides which side comes first.
        gml::Vector4f eye;
        plane.GetWorldSpaceClipPlaneEquation(eye, camera->GetModelViewMatrixSSE());
        for (int i = 0; i < 4; ++i)
            plane.fEyeSpaceEquation[i] = eye.e[i];
    } else {
        float modelView[4][4];
        KivConvertSSEMatrixToLegacyKivMatrix(modelView, camera->GetModelViewMatrixSSE());
        fRenderers.GL()->ActivateClipPlane(&modelView, raytracedSection);
    }
}

// When both sides are traced, one pass with the primary settings covers them and the plane is not
// flipped here. Otherwise one traced side is drawn, the front one if it qualifies, and a side in
// another style is passed over.
void KivGLEngine::RenderRaytracedSides(int& err, const boost::shared_ptr<TulCamera>& camera,
                                       const KivLenticularSettings* lenticular,
                                       const KivViewSides& sides) {
    KivClipPlane& plane = fRenderers.GL()->GetClipPlane();
    if (sides.front != nullptr && sides.back != nullptr && DrawsRaytraced(*sides.front) &&
        DrawsRaytraced(*sides.back)) {
        RenderSection(err, camera, &fFrame.fState->settings, lenticular, true);
        return;
    }
    if (sides.front != nullptr && DrawsRaytraced(*sides.front)) {
        // The two sides take opposite orientations of the plane: with flipBack true the back is
        // drawn flipped and the front is not, with false the reverse. The guard must stay alive
        // until RenderSection returns.
        const StFlippedClipPlane flip(plane, !sides.flipBack);
        RenderSection(err, camera, sides.front, lenticular, false);
        return;
    }
    if (sides.back != nullptr && DrawsRaytraced(*sides.back)) {
        const StFlippedClipPlane flip(plane, sides.flipBack);
        RenderSection(err, camera, sides.back, lenticular, false);
        return;
    }
    DrawBonesAfterCameraView();
}

// The far side goes first, then the clip plane's avatar, then the near side, so that what is
// nearer lands on top. An error in either side skips all that would follow, bones included.
void KivGLEngine::RenderSidesBackToFront(int& err, const boost::shared_ptr<TulCamera>& camera,
                                         const KivLenticularSettings* lenticular,
                                         const KivViewSides& sides) {
    KivClipPlane& plane = fRenderers.GL()->GetClipPlane();
    // DrawViewBackground has already dealt with the environment background. Held at 0, the switch
    // keeps the second section from painting it over the first.
    const KivScopedValue environmentAsBackground(fFrame.fState->environmentAsBackground,
                                                 uint8_t{0});
    if (sides.back != nullptr && KivDrawsAnything(*sides.back)) {
        // The guard's scope ends with this block, so the flip does not reach the avatar drawn next
        // or add to the front side's own.
        const StFlippedClipPlane flip(plane, sides.flipBack);
        RenderSection(err, camera, sides.back, lenticular, false);
        if (err != kKivNoError) return;
    }
    DrawClipPlaneAvatarBetweenSides(camera);
    if (sides.front != nullptr) {
        const StFlippedClipPlane flip(plane, !sides.flipBack);
        RenderSection(err, camera, sides.front, lenticular, false);
        if (err != kKivNoError) return;
    }
    DrawBonesAfterCameraView();
}

void KivGLEngine::DrawClipPlaneAvatarBetweenSides(const boost::shared_ptr<TulCamera>& camera) {
    if (fGLContextManager == nullptr || OpenGLUnavailable() || fRenderers.GL() == nullptr) return;
    RenderState& state = *fFrame.fState;
    KivGLRenderer& renderer = *fRenderers.GL();
    ZeroGLState();
    renderer.SetCamera(camera);
    renderer.SetGLMatrices();
    // Taken before the depth test is switched off, so that leaving the method puts it back for the
    // front side.
    const StRestoreDepthTest depthTest;
    RCONTEXT()->DisableDepthTest();
    RCONTEXT()->DisableFaceCull();
    const bool depthMap = KivFacesInStyle(state.settings, KivFaceStyle::DepthMap) ||
                          KivFacesInStyle(state.crossSection.secondSide, KivFaceStyle::DepthMap);
    // OpenGL writes no depth while the depth test is disabled, even with the write mask on. A
    // depth map needs the avatar's depth, so the test is enabled with GL_ALWAYS, which lets every
    // fragment through and records it.
    if (depthMap) {
        RCONTEXT()->EnableDepthTest();
        RCONTEXT()->SetDepthTestFunction(GL_ALWAYS);
        RCONTEXT()->EnableDepthWriteMask();
    }
    // A volume scene gets no avatar; a missing scene does not prevent one.
    if (fFrame.fScene == nullptr || !KivIsVolume(fFrame.fScene)) {
        renderer.DrawClipPlaneAvatar(false, state.crossSection.showOutline == 1,
                                     state.settings.faceStyle == KivFaceStyle::RayTraceOverlay);
    }
    // Left at GL_ALWAYS, the front side would be drawn without regard to what is nearer.
    if (depthMap) RCONTEXT()->SetDepthTestFunction(GL_LEQUAL);
}

// ----- Shadow maps ------------------------------------------------------------------------------

void KivGLEngine::RenderShadowBuffers(int& err) {
    err = kKivNoError;
    if (fRenderers.Cacher() == nullptr || fRenderers.GL() == nullptr) return;
    // No err is passed on, so after this method err is always clear unless an exception leaves it.
    fShadows.Render(fFrame, *fRenderers.Cacher(), *fRenderers.GL());
}

bool KivGLEngine::ShadowBuffersNeedUpdate() {
    // The cacher goes in as a pointer and may be null here, whereas RenderShadowBuffers tests it
    // before taking a reference.
    return fShadows.NeedsUpdate(fFrame, fRenderers.Cacher(), fSwitches.fDisableShadows);
}

// True also for an ordinary mesh scene; only a volume scene has its volume switches examined. A
// missing scene or one without meshes is false, with nothing logged.
bool KivGLEngine::VolumeRenderCheck() {
    if (fFrame.fScene == nullptr || fFrame.fScene->meshes.empty()) return false;
    if (!KivIsVolume(fFrame.fScene)) return true;
    const RenderState& state = *fFrame.fState;
    // The second side's switch is read only if the section is on and the primary's is off. Primary
    // 0 and second 1 gives true with the section on, false with it off.
    const bool possible = state.crossSection.on != 0 && state.settings.volumesOn == 0
                              ? state.crossSection.secondSide.volumesOn != 0
                              : state.settings.volumesOn != 0;
    if (!possible) writelog("-- No Volume Rendering Possible, bailing!\n");
    return possible;
}

// ----- Texture space -----------------------------------------------------------------------------

void KivGLEngine::RenderUVOverlayPureSoftwareRendering(int& err,
                                                       const boost::shared_ptr<TulCamera>& camera) {
    (void)camera;
    // Leaves err untouched here, and likewise when the frame is not in texture space, so the
    // caller should set it beforehand.
    if (fFrame.fState == nullptr || fRenderers.GL() == nullptr) return;
    if (fFrame.fState->settings.textureSpaceMode == KivTextureSpaceMode::TextureSpace)
        fRenderers.GL()->RenderSceneInUVModeIfNeeded(err);
}
