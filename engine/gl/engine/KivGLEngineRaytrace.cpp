/*
 * Chooses between OpenGL and the ray tracer for a frame and runs single ray-traced passes on the
 * current frame's state and record. DoesEngineNeedRaytracerFallback only answers the question;
 * Raytrace does the work. It stores the side-by-side matrices if this is the first pass, filters
 * out settings it does not trace, then lets TracePass gather camera, eye, clip plane, lights and
 * scene for the bridge. ReportPassOutcome turns the bridge's answer into an error code.
 * DisplayRaytracingResultInOpenGL is a separate step that blends a traced buffer into the GL
 * frame.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <string>

#include "base/math/KivSSEMatrix.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivScene.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivFaceStyleNames.h"
#include "state/source/KivRecordLog.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

// A camera whose model-view matrix has a smaller determinant cannot be inverted.
inline constexpr double kSingularCameraDeterminant = 1e-12;

// The face styles the ray tracer can render.
bool RaytracerRendersStyle(uint64_t style) {
    // Raytrace leaves the pixels alone for a style that is not listed here, so a new style has to
    // be added before it can be traced.
    switch (style) {
        case KivFaceStyle::Flat:
        case KivFaceStyle::Smooth:
        case KivFaceStyle::RayTraced:
        case KivFaceStyle::UnlitTexture:
        case KivFaceStyle::FaceIDs:
        case KivFaceStyle::ProjectScreenCoords:
        case KivFaceStyle::GeometryPreview:
            return true;
        default:
            return false;
    }
}

// The styles that need GPU shading; without it, or in the minimal tier, the ray tracer draws
// them.
bool NeedsFallbackInMinimalGL(uint64_t style) {
    // RayTraced is absent because DoesEngineNeedRaytracerFallback tests it separately, after the
    // quality check.
    return style == KivFaceStyle::Flat || style == KivFaceStyle::Smooth ||
           style == KivFaceStyle::UnlitTexture || style == KivFaceStyle::FaceIDs;
}

// Narrower than NeedsFallbackInMinimalGL: shaders that did not compile send only these two styles
// to the ray tracer, while UnlitTexture and FaceIDs stay with OpenGL.
bool NeedsIlluminationShaders(uint64_t style) {
    return style == KivFaceStyle::Flat || style == KivFaceStyle::Smooth;
}

// The inverse of the camera's model-view matrix (camera to world), the identity without a
// camera or for a singular matrix.
void CameraToWorld(const TulCamera* camera, float (&out)[4][4]) {
    gml::Matrix4f inverse = gml::Matrix4f::Identity();
    if (camera != nullptr) {
        // The inversion writes into a separate candidate, so a refused matrix cannot disturb the
        // identity already held in inverse.
        gml::Matrix4f candidate;
        if (KivSSEMatrixInvertDoublePrecision(candidate, camera->GetModelViewMatrixSSE(),
                                              kSingularCameraDeterminant)) {
            inverse = candidate;
        }
    }
    KivConvertSSEMatrixToLegacyKivMatrix(out, inverse);
}

}  // namespace

KivLight* KivGLEngine::GetDefaultLightList() {
    return fRaytrace.DefaultLights();
}

KivLight* KivGLEngine::GetDefault3DPrintingPreviewLightList() {
    return fRaytrace.Default3DPrintLights();
}

// The tests run from the general to the particular and the first match decides. A forced OpenGL
// choice wins over everything, even a renderer that does not exist. The tests above the quality
// check hold for frames of every quality; the one below it is reached only by interactive frames
// or when there is no frame state.
bool KivGLEngine::DoesEngineNeedRaytracerFallback(const KivRenderSettings* settings,
                                                  int bitsPerChannel) const {
    if (settings == nullptr) return false;
    const KivRenderSettings& s = *settings;
    const bool automatic = s.rendererChoice == KivRendererChoice::Automatic;
    if (s.rendererChoice == KivRendererChoice::OpenGLForced) return false;
    if (fRenderers.GL() == nullptr) {
        writelog("\tFALLBACK: fOpenGLRenderer is NULL!\n");
        return true;
    }
    const KivHardwareSupportFlags* supports =
        fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    // A missing context manager counts as no OpenGL. The ShadersCompiled call further down
    // dereferences the manager without a test of its own and relies on this return.
    if (supports == nullptr || supports->fNoOpenGL) {
        writelog("\tFALLBACK: OpenGL is set to DISABLED !\n");
        return true;
    }
    // With the Automatic choice, faces on and Smooth style, a minimal card gives true here. The
    // same settings under another renderer choice pass on to the next tests.
    if ((supports->fMinimalOpenGL || !supports->fProgrammableShaders) && automatic && s.facesOn &&
        NeedsFallbackInMinimalGL(s.faceStyle)) {
        writelog("\tFALLBACK: OpenGL is set to MINIMAL or Cg shaders are not supported!\n");
        return true;
    }
    // Unlike its neighbours this test asks neither for the Automatic choice nor for faces to be
    // on. At 16 bits per channel UnlitTexture stays with OpenGL, at 32 it is traced.
    if (bitsPerChannel > 16 && s.faceStyle == KivFaceStyle::UnlitTexture) {
        writelog("\tFALLBACK: The mode is k3DStyleUnlitTexture and bits per pixel is %d!\n",
                 bitsPerChannel);
        return true;
    }
    if (automatic && s.facesOn && NeedsIlluminationShaders(s.faceStyle) &&
        !fGLContextManager->ShadersCompiled()) {
        writelog("\tFALLBACK: Cg Shaders are reported as supported, but they did not compile!\n");
        return true;
    }
    // A frame above interactive quality leaves with false even in the RayTraced style, so true
    // from the last test concerns interactive drawing only.
    if (fFrame.fState != nullptr && fFrame.fState->renderQuality > KivRenderQuality::Interactive) {
        return false;
    }
    if (s.facesOn && s.faceStyle == KivFaceStyle::RayTraced) {
        writelog(
            "\tFALLBACK: We are in interactive mode, but the User has switched the pref "
            "'Raytracing for everything!'\n");
        return true;
    }
    return false;
}

void KivGLEngine::StoreSideBySideCameraMatrices(const TulCamera& camera,
                                                const KivLenticularSettings& lenticular) {
    const KivRenderSettings& primary = fFrame.fState->settings;
    // The table holds one matrix per view; a larger count fills the first entries.
    const int n = std::min<int>(lenticular.fViewCount, kSideBySideCameraMatrixCount);
    // One view would make the divisor n - 1 zero below. The table then keeps what it held before.
    if (n < 2) return;
    const bool redBlue = primary.stereoType == KivStereoType::RedBlue;
    const auto eye = boost::make_shared<TulCamera>();
    for (int i = 0; i < n; ++i) {
        // t runs from 0 to 1 over the views, and t - (1 - t) stretches that to -1 to 1. Five views
        // get the eye positions -1, -0.5, 0, 0.5 and 1.
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        camera.CreateEyeCameraForStereo(eye, t - (1.0f - t), primary.stereoConvergence,
                                        primary.stereoSeparation, redBlue, 1.0f);
        // The one eye camera is reused for each view, so its matrices are calculated after the eye
        // is placed and copied out before the next round changes them.
        eye->CalculateSoftwareMatrices(false);
        KivConvertSSEMatrixToLegacyKivMatrix(gSideBySideCameraMatrices[i],
                                             eye->GetModelViewMatrixSSE());
    }
}

boost::weak_ptr<const TulGLCachedTexture> KivGLEngine::CachedIBLTextureForRaytracer(
    bool fallback) const {
    // The GL frames cache the image-based light's texture with its spherical harmonics; the
    // ray tracer takes them from there instead of deriving them again. A fallback frame has
    // no GL frame behind it.
    boost::weak_ptr<const TulGLCachedTexture> texture;
    const KivGLLightCacher* lights =
        fRenderers.Cacher() != nullptr ? fRenderers.Cacher()->ActiveLightCacher().get() : nullptr;
    if (lights == nullptr || fallback) {
        writelog(
            "\tQUOR: Texture Cacher is NULL or fallback mode active, IBL texture "
            "spherical harmonics will not be passed.\n");
    } else if (const auto ibl = lights->GetCachedIBL().lock()) {
        texture = ibl->GetCachedIBLTexture();
    }
    // A weak pointer that was never assigned also counts as expired, so this covers a missing
    // light cacher, a fallback frame and a light without a texture alike. The caller gets an empty
    // pointer, not an error.
    if (texture.expired()) {
        writelog(
            "\tQUOR: IBL Cached Texture is NULL, IBL texture spherical harmonics will not be "
            "passed.\n");
    }
    return texture;
}

void KivGLEngine::Raytrace(int& err, const boost::shared_ptr<const TulCamera>& camera,
                           const KivRenderSettings* settings, RenderDrawBuffer& buffer,
                           const KivLenticularSettings* lenticular, bool materialPreview,
                           bool noClipping, bool fallback) {
    err = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr || settings == nullptr) return;
    GetImageInterpolator();
    // Runs ahead of the style filter, so the matrices are stored even when this pass is not
    // traced. It dereferences the frame state, which the null test above has checked.
    StoreSideBySideMatricesOnFirstPass(camera, lenticular);
    if (!KivDrawsAnything(*settings) || settings->rendererChoice != KivRendererChoice::Automatic ||
        !RaytracerRendersStyle(settings->faceStyle)) {
        // Nothing is traced, but the row bytes are still set to packed four-byte pixels: a tile
        // from 100 to 300 reports 800. err stays at kKivNoError.
        if (buffer.pixels != nullptr)
            buffer.rowBytes = 4 * (buffer.tileRect.right - buffer.tileRect.left);
        return;
    }
    try {
        TracePass(err, camera, *settings, buffer, lenticular, materialPreview, noClipping,
                  fallback);
    } catch (...) {
        // The bridge catches its own failures; anything that still escapes (a bridge that
        // cannot be made, memory) is a failed pass, not a finished one.
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
    }
}

void KivGLEngine::StoreSideBySideMatricesOnFirstPass(
    const boost::shared_ptr<const TulCamera>& camera, const KivLenticularSettings* lenticular) {
    const RenderState& state = *fFrame.fState;
    const bool multiView = lenticular != nullptr && lenticular->fMultiViewOn;
    const bool eyeCamera = camera != nullptr && camera->IsStereoEyeCamera();
    // Both tile counters and the progressive pass must be zero, so later tiles and refinements of
    // the same image do not store the matrices again.
    const bool firstPass = state.progressivePass == 0 && state.hostTileCounters[0] == 0 &&
                           state.hostTileCounters[1] == 0;
    // An eye camera is refused because the views are spread around the camera given here, which
    // has to be the centre one.
    if (firstPass && state.settings.stereoOn != 0 && multiView && camera != nullptr && !eyeCamera) {
        StoreSideBySideCameraMatrices(*camera, *lenticular);
    }
}

void KivGLEngine::TracePass(int& err, const boost::shared_ptr<const TulCamera>& camera,
                            const KivRenderSettings& settings, RenderDrawBuffer& buffer,
                            const KivLenticularSettings* lenticular, bool materialPreview,
                            bool noClipping, bool fallback) {
    RenderState& state = *fFrame.fState;
    RenderRecord& record = *fFrame.fRecord;
    float cameraMatrix[4][4];
    CameraToWorld(camera.get(), cameraMatrix);
    // Handed to the bridge selection below and read again in the DoRaytrace call, so the bridge
    // must be chosen before the pass starts.
    KivRaytraceStereoEye eye;
    KivRayTracer* bridge = materialPreview
                               ? fRaytrace.PreviewBridgeForPass(eye)
                               : fRaytrace.SceneBridgeForPass(fFrame, camera, lenticular, eye);
    if (bridge == nullptr) return;

    // Stands in when clipping is off or there is no GL renderer to ask. It must live until
    // DoRaytrace returns, since clipPlane may refer to it.
    const KivClipPlane disabledClipPlane;
    const KivClipPlane& clipPlane = noClipping || fRenderers.GL() == nullptr
                                        ? disabledClipPlane
                                        : fRenderers.GL()->GetClipPlane();
    // The mesh comes from the renderers, but only when the display list has a ground plane.
    // Material previews get none.
    KivMesh* groundPlane =
        !materialPreview && KivGetGroundPlaneFromDisplayList(fFrame.fDisplayList) != nullptr
            ? fRenderers.GroundPlaneMesh()
            : nullptr;
    writelog("RAYTRACE!\n");
    writelogDrawBuffer("With drawbuffer: ", buffer);
    writelogBoundingBox("Initial BBOX", state.groundPlaneBox);
    if (fFrame.fScene != nullptr) writelogBoundingBox("Scene BBOX", fFrame.fScene->boundingBox);
    const boost::weak_ptr<const TulGLCachedTexture> environment =
        CachedIBLTextureForRaytracer(fallback);

    // Stays null unless LightsForPass sets it, so the lights have to be fetched before DoRaytrace
    // is given this pointer.
    const KivVolumeNoiseParameters* noise = nullptr;
    KivLight* lights = fRaytrace.LightsForPass(fFrame, noise);
    if (lights == nullptr) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
        return;
    }
    // The local shared pointer keeps the data source alive for the whole trace.
    const boost::shared_ptr<TulISceneDataSource> scene =
        GetEngineScene(materialPreview ? kKivMaterialPreviewSceneName : kKivMainSceneName);
    if (scene == nullptr) return;

    const bool completed = bridge->DoRaytrace(
        scene, fFrame.fScene, fFrame.fDisplayList, &settings, buffer, fFrame.fState, cameraMatrix,
        state.groundPlaneBox, clipPlane, eye.fPair, eye.fShift, eye.fConvergence, eye.fAnaglyph,
        lenticular, record.progress, groundPlane, lights, environment, noise, &record.printSettings,
        fFrame.fAmbientColor);
    ReportPassOutcome(err, *bridge, completed);
    writelog("RAYTRACER done!\n");
    writelogDrawBuffer("Result drawbuffer: ", buffer);
}

void KivGLEngine::ReportPassOutcome(int& err, const KivRayTracer& bridge, bool completed) {
    // Failure is tested before completion, because a failed pass may also come back as not
    // completed and would then be reported as a cancel.
    if (bridge.LastPassFailed()) {
        // A pass that failed (or a bridge that cannot render) is no cancel: the host must not
        // take the untouched tile for a finished one.
        writelog("!!! RAYTRACE FAILED! The ray tracer could not render the pass.\n");
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
    } else if (!completed) {
        err = kKivErrInvalidCamera;
        writelog(
            "!!! RAYTRACE_CANCELED! Raytrace Rendering returned FALSE, as if 'Cancel' "
            "button has been pressed.\n");
        // The record's progress is what TracePass hands to the bridge, so passes after a cancel
        // run with a null one until it is set again.
        fFrame.fRecord->progress = nullptr;
    }
}

void KivGLEngine::DisplayRaytracingResultInOpenGL(int& err, const RenderDrawBuffer& buffer) {
    err = kKivNoError;
    // Missing pixels give the same out-of-memory code as missing OpenGL, so the code alone does
    // not tell a caller which one it was.
    if (fRenderers.GL() == nullptr || OpenGLUnavailable() || buffer.pixels == nullptr) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
        return;
    }
    fRaytrace.BlendIntoFrame(fFrame, buffer);
}
