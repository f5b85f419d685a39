#include "engine/gl/engine/KivGLEngine.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include <GL/glew.h>

#include "base/math/KivSSEMatrix.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLGPUMemoryTracker.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivLightRecord.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivFaceStyleNames.h"
#include "state/source/KivRecordLog.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

// A camera whose model-view matrix has a smaller determinant cannot be inverted.
inline constexpr double kSingularCameraDeterminant = 1e-12;

struct DefaultLight {
    float direction[3];
    float intensity;
    bool castsShadows;
};

inline constexpr DefaultLight kDefaultLights[] = {
    {{0.3613f, 0.1987f, -0.45071f}, 1.0f, true},
    {{-0.1457f, -0.0003f, 0.58929f}, 0.75f, true},
};

// Only the first light of the 3D-print preview may cast shadows.
inline constexpr DefaultLight kDefault3DPrintLights[] = {
    {{-0.07353f, -0.30836f, -0.94842f}, 0.85f, true},
    {{0.06004f, -0.83888f, 0.54102f}, 0.45f, false},
    {{0.8629f, 0.50432f, 0.03272f}, 0.3f, false},
    {{-0.8629f, 0.47354f, 0.17654f}, 0.3f, false},
};

// White infinite lights whose shadow switch (the creation flag) is off and whose softness
// is 0, built once into list.
template <size_t N>
KivLight* BuildLightList(KivOwnedLightList& list, const DefaultLight (&lights)[N]) {
    if (list == nullptr) {
        KivLight* head = nullptr;
        for (const DefaultLight& d : lights) {
            KivLight* light =
                KivAddInfiniteLight(&head, d.direction[0], d.direction[1], d.direction[2], 1.0f,
                                    1.0f, 1.0f, false, d.intensity, 0.0f);
            if (light == nullptr) {
                // A list short of a light would light every later frame wrongly: none is
                // kept, and the next frame builds it again.
                auto* partial = reinterpret_cast<KivList*>(head);
                KivListDelete(&partial);
                return nullptr;
            }
            light->castsShadows = d.castsShadows ? 1 : 0;
        }
        list.reset(reinterpret_cast<KivList*>(head));
    }
    return reinterpret_cast<KivLight*>(list.get());
}

// The face styles the ray tracer can render.
bool RaytracerRendersStyle(uint64_t style) {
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
    return style == KivFaceStyle::Flat || style == KivFaceStyle::Smooth ||
           style == KivFaceStyle::UnlitTexture || style == KivFaceStyle::FaceIDs;
}

bool NeedsIlluminationShaders(uint64_t style) {
    return style == KivFaceStyle::Flat || style == KivFaceStyle::Smooth;
}

// The inverse of the camera's model-view matrix (camera to world), the identity without a
// camera or for a singular matrix.
void CameraToWorld(const TulCamera* camera, float (&out)[4][4]) {
    gml::Matrix4f inverse = gml::Matrix4f::Identity();
    if (camera != nullptr) {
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
    return BuildLightList(fDefaultLightList, kDefaultLights);
}

KivLight* KivGLEngine::GetDefault3DPrintingPreviewLightList() {
    return BuildLightList(fDefault3DPrintLightList, kDefault3DPrintLights);
}

bool KivGLEngine::DoesEngineNeedRaytracerFallback(const KivRenderSettings* settings,
                                                  int bitsPerChannel) const {
    if (settings == nullptr) return false;
    const KivRenderSettings& s = *settings;
    const bool automatic = s.rendererChoice == KivRendererChoice::Automatic;
    if (s.rendererChoice == KivRendererChoice::OpenGLForced) return false;
    if (fOpenGLRenderer == nullptr) {
        writelog("\tFALLBACK: fOpenGLRenderer is NULL!\n");
        return true;
    }
    const KivHardwareSupportFlags* supports =
        fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    if (supports == nullptr || supports->fNoOpenGL) {
        writelog("\tFALLBACK: OpenGL is set to DISABLED !\n");
        return true;
    }
    if ((supports->minimalOpenGL || !supports->fProgrammableShaders) && automatic && s.facesOn &&
        NeedsFallbackInMinimalGL(s.faceStyle)) {
        writelog("\tFALLBACK: OpenGL is set to MINIMAL or Cg shaders are not supported!\n");
        return true;
    }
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
    if (n < 2) return;
    const bool redBlue = primary.stereoType == KivStereoType::RedBlue;
    const auto eye = boost::make_shared<TulCamera>();
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        camera.CreateEyeCameraForStereo(eye, t - (1.0f - t), primary.stereoConvergence,
                                        primary.stereoSeparation, redBlue, 1.0f);
        eye->CalculateSoftwareMatrices(false);
        KivConvertSSEMatrixToLegacyKivMatrix(KivSideBySideCameraMatrices()[i],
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
        fShaderTextureCacher != nullptr ? fShaderTextureCacher->ActiveLightCacher().get() : nullptr;
    if (lights == nullptr || fallback) {
        writelog(
            "\tQUOR: Texture Cacher is NULL or fallback mode active, IBL texture "
            "spherical harmonics will not be passed.\n");
    } else if (const auto ibl = lights->GetCachedIBL().lock()) {
        texture = ibl->GetCachedIBLTexture();
    }
    if (texture.expired()) {
        writelog(
            "\tQUOR: IBL Cached Texture is NULL, IBL texture spherical harmonics will not be "
            "passed.\n");
    }
    return texture;
}

// The stereo eye that a pass renders: a pair of eyes, or one eye shifted from the camera.
struct KivRaytraceStereoEye {
    bool fPair = false;
    float fShift = 0.0f;
    float fConvergence = 0.0f;
    bool fAnaglyph = false;
};

void KivGLEngine::Raytrace(int& err, const boost::shared_ptr<const TulCamera>& camera,
                           const KivRenderSettings* settings, RenderDrawBuffer& buffer,
                           const KivLenticularSettings* lenticular, bool materialPreview,
                           bool noClipping, bool fallback) {
    err = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr || settings == nullptr) return;
    GetImageInterpolator();
    StoreSideBySideMatricesOnFirstPass(camera, lenticular);
    if (!KivDrawsAnything(*settings) || settings->rendererChoice != KivRendererChoice::Automatic ||
        !RaytracerRendersStyle(settings->faceStyle)) {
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
    const bool firstPass = state.progressivePass == 0 && state.hostTileCounters[0] == 0 &&
                           state.hostTileCounters[1] == 0;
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
    KivRaytraceStereoEye eye;
    KivRayTracer* bridge = materialPreview ? MaterialPreviewBridgeForPass(eye)
                                           : SceneBridgeForPass(camera, lenticular, eye);
    if (bridge == nullptr) return;

    const KivClipPlane disabledClipPlane;
    const KivClipPlane& clipPlane = noClipping || fOpenGLRenderer == nullptr
                                        ? disabledClipPlane
                                        : fOpenGLRenderer->GetClipPlane();
    KivMesh* groundPlane =
        !materialPreview && KivGetGroundPlaneFromDisplayList(fFrame.fDisplayList) != nullptr
            ? fGroundPlaneMesh
            : nullptr;
    writelog("RAYTRACE!\n");
    writelogDrawBuffer("With drawbuffer: ", buffer);
    writelogBoundingBox("Initial BBOX", state.groundPlaneBox);
    if (fFrame.fScene != nullptr) writelogBoundingBox("Scene BBOX", fFrame.fScene->boundingBox);
    const boost::weak_ptr<const TulGLCachedTexture> environment =
        CachedIBLTextureForRaytracer(fallback);

    const KivVolumeNoiseParameters* noise = nullptr;
    KivLight* lights = LightsForPass(noise);
    if (lights == nullptr) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
        return;
    }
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

KivRayTracer* KivGLEngine::MaterialPreviewBridgeForPass(KivRaytraceStereoEye& eye) {
    if (fMaterialPreviewRayTracer == nullptr) return nullptr;
    if (fMaterialPreviewRayTracer->ReRenderNeeded()) {
        fMaterialPreviewRayTracer->ReleaseTextures();
        writelog("Material Preview Caching: Material will be recached!\n");
    } else {
        writelog(
            "No Material Preview Caching: Material stays (no or minor material "
            "changes).\n");
    }
    eye.fPair = true;
    return fMaterialPreviewRayTracer.get();
}

KivRayTracer* KivGLEngine::SceneBridgeForPass(const boost::shared_ptr<const TulCamera>& camera,
                                              const KivLenticularSettings* lenticular,
                                              KivRaytraceStereoEye& eye) {
    if (fRayTracer == nullptr)
        fRayTracer = std::make_unique<KivRayTracer>(KivRayTracerViewServices());
    if (fFrame.fState->settings.stereoOn != 0) eye = StereoEyeForPass(camera, lenticular);
    return fRayTracer.get();
}

KivRaytraceStereoEye KivGLEngine::StereoEyeForPass(const boost::shared_ptr<const TulCamera>& camera,
                                                   const KivLenticularSettings* lenticular) {
    const KivRenderSettings& primary = fFrame.fState->settings;
    const bool multiView = lenticular != nullptr && lenticular->fMultiViewOn;
    const KivStereoType kind = primary.stereoType;
    const bool singleView = primary.singleStereoView >= 1;
    KivRaytraceStereoEye eye;
    eye.fPair = !KivIsSideBySideStereo(kind) &&
                !((multiView || kind == KivStereoType::RedBlue) && singleView);
    if (camera != nullptr && camera->IsStereoEyeCamera()) {
        eye.fShift = camera->GetStereoEyeOffset();
        eye.fConvergence = camera->GetStereoConvergenceDistance();
    } else if (camera != nullptr) {
        boost::shared_ptr<TulCamera>& left = fFrame.fCameras.fRaytrace;
        if (left == nullptr) left = boost::make_shared<TulCamera>();
        camera->CreateEyeCameraForStereo(left, -1.0f, primary.stereoConvergence,
                                         primary.stereoSeparation, kind == KivStereoType::RedBlue,
                                         1.0f);
        eye.fShift = left->GetStereoEyeOffset();
        eye.fConvergence = left->GetStereoConvergenceDistance();
    }
    if (eye.fPair) eye.fShift = std::fabs(eye.fShift);
    eye.fAnaglyph = kind == KivStereoType::RedBlue;
    return eye;
}

KivLight* KivGLEngine::LightsForPass(const KivVolumeNoiseParameters*& noise) {
    KivLight* lights = GetDefaultLightList();
    if (fFrame.fState->printPreviewSurfaceDetail == nullptr) return lights;
    const KivPrintSettings& print = fFrame.fRecord->printSettings;
    if (print.printerMaterials != nullptr && print.printerMaterialCount > 0) {
        const int index = print.currentPrinterMaterial >= 0 &&
                                  print.currentPrinterMaterial < print.printerMaterialCount
                              ? print.currentPrinterMaterial
                              : 0;
        noise = &print.printerMaterials[index].volumeNoise;
    }
    return GetDefault3DPrintingPreviewLightList();
}

void KivGLEngine::ReportPassOutcome(int& err, const KivRayTracer& bridge, bool completed) {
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
        fFrame.fRecord->progress = nullptr;
    }
}

void KivGLEngine::DisplayRaytracingResultInOpenGL(int& err, const RenderDrawBuffer& buffer) {
    err = kKivNoError;
    if (fOpenGLRenderer == nullptr || OpenGLUnavailable() || buffer.pixels == nullptr) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
        return;
    }
    const bool rgba =
        fRayTracer != nullptr && fRayTracer->GetPassStateWord() == Quor::PIXEL_FORMAT_RGBA;
    fRaytraceBlend.Draw(fFrame, buffer, rgba);
}
