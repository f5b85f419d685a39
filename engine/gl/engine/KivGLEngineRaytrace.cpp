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

// The largest ray-traced image a GL frame shows, each way.
inline constexpr int kLargestShownRaytrace = 2048;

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
    if (fRenderState != nullptr && fRenderState->renderQuality > KivRenderQuality::Interactive) {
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
    const KivRenderSettings& primary = fRenderState->settings;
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

void KivGLEngine::Raytrace(int& err, const boost::shared_ptr<const TulCamera>& camera,
                           const KivRenderSettings* settings, RenderDrawBuffer& buffer,
                           const KivLenticularSettings* lenticular, bool materialPreview,
                           bool noClipping, bool fallback) {
    err = kKivNoError;
    if (fRenderState == nullptr || fRenderRecordPtr == nullptr || settings == nullptr) return;
    GetImageInterpolator();
    RenderState& state = *fRenderState;
    RenderRecord& record = *fRenderRecordPtr;
    const KivRenderSettings& primary = state.settings;
    const bool stereo = primary.stereoOn != 0;
    const bool multiView = lenticular != nullptr && lenticular->fMultiViewOn;
    const bool eyeCamera = camera != nullptr && camera->IsStereoEyeCamera();

    const bool firstPass = state.progressivePass == 0 && state.hostTileCounters[0] == 0 &&
                           state.hostTileCounters[1] == 0;
    if (firstPass && stereo && multiView && camera != nullptr && !eyeCamera) {
        StoreSideBySideCameraMatrices(*camera, *lenticular);
    }

    if (!KivDrawsAnything(*settings) || settings->rendererChoice != KivRendererChoice::Automatic ||
        !RaytracerRendersStyle(settings->faceStyle)) {
        if (buffer.pixels != nullptr)
            buffer.rowBytes = 4 * (buffer.tileRect.right - buffer.tileRect.left);
        return;
    }

    try {
        float cameraMatrix[4][4];
        CameraToWorld(camera.get(), cameraMatrix);

        KivRayTracer* bridge = nullptr;
        std::string sceneName = kKivMainSceneName;
        bool stereoPair = false;
        float shift = 0.0f;
        float convergence = 0.0f;
        bool anaglyph = false;
        if (materialPreview) {
            if (fMaterialPreviewRayTracer == nullptr) return;
            bridge = fMaterialPreviewRayTracer.get();
            sceneName = kKivMaterialPreviewSceneName;
            if (fMaterialPreviewRayTracer->ReRenderNeeded()) {
                fMaterialPreviewRayTracer->ReleaseTextures();
                writelog("Material Preview Caching: Material will be recached!\n");
            } else {
                writelog(
                    "No Material Preview Caching: Material stays (no or minor material "
                    "changes).\n");
            }
            stereoPair = true;
        } else {
            if (fRayTracer == nullptr)
                fRayTracer = std::make_unique<KivRayTracer>(KivRayTracerViewServices());
            bridge = fRayTracer.get();
            if (stereo) {
                const KivStereoType kind = primary.stereoType;
                const bool singleView = primary.singleStereoView >= 1;
                stereoPair = !KivIsSideBySideStereo(kind) &&
                             !((multiView || kind == KivStereoType::RedBlue) && singleView);
                if (eyeCamera) {
                    shift = camera->GetStereoEyeOffset();
                    convergence = camera->GetStereoConvergenceDistance();
                } else if (camera != nullptr) {
                    if (fRaytraceCamera == nullptr)
                        fRaytraceCamera = boost::make_shared<TulCamera>();
                    camera->CreateEyeCameraForStereo(
                        fRaytraceCamera, -1.0f, primary.stereoConvergence, primary.stereoSeparation,
                        kind == KivStereoType::RedBlue, 1.0f);
                    shift = fRaytraceCamera->GetStereoEyeOffset();
                    convergence = fRaytraceCamera->GetStereoConvergenceDistance();
                }
                if (stereoPair) shift = std::fabs(shift);
                anaglyph = kind == KivStereoType::RedBlue;
            }
        }

        const KivClipPlane disabledClipPlane;
        const KivClipPlane& clipPlane = noClipping || fOpenGLRenderer == nullptr
                                            ? disabledClipPlane
                                            : fOpenGLRenderer->GetClipPlane();
        KivMesh* groundPlane =
            !materialPreview && KivGetGroundPlaneFromDisplayList(fDisplayList) != nullptr
                ? fGroundPlaneMesh
                : nullptr;

        writelog("RAYTRACE!\n");
        writelogDrawBuffer("With drawbuffer: ", buffer);
        writelogBoundingBox("Initial BBOX", state.groundPlaneBox);
        if (fScene != nullptr) writelogBoundingBox("Scene BBOX", fScene->boundingBox);

        const boost::weak_ptr<const TulGLCachedTexture> environment =
            CachedIBLTextureForRaytracer(fallback);

        KivLight* lights = GetDefaultLightList();
        const KivVolumeNoiseParameters* noise = nullptr;
        if (state.printPreviewSurfaceDetail != nullptr) {
            lights = GetDefault3DPrintingPreviewLightList();
            const KivPrintSettings& print = record.printSettings;
            if (print.printerMaterials != nullptr && print.printerMaterialCount > 0) {
                const int index = print.currentPrinterMaterial >= 0 &&
                                          print.currentPrinterMaterial < print.printerMaterialCount
                                      ? print.currentPrinterMaterial
                                      : 0;
                noise = &print.printerMaterials[index].volumeNoise;
            }
        }

        if (lights == nullptr) {
            err = kKivErrOutOfMemory;
            writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
            return;
        }
        const boost::shared_ptr<TulISceneDataSource> scene = GetEngineScene(sceneName);
        if (scene == nullptr) return;

        const bool completed =
            bridge->DoRaytrace(scene, fScene, fDisplayList, settings, buffer, fRenderState,
                               cameraMatrix, state.groundPlaneBox, clipPlane, stereoPair, shift,
                               convergence, anaglyph, lenticular, record.progress, groundPlane,
                               lights, environment, noise, &record.printSettings, fAmbientColor);
        if (bridge->LastPassFailed()) {
            // A pass that failed (or a bridge that cannot render) is no cancel: the host must
            // not take the untouched tile for a finished one.
            writelog("!!! RAYTRACE FAILED! The ray tracer could not render the pass.\n");
            err = kKivErrOutOfMemory;
            writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
        } else if (!completed) {
            err = kKivErrInvalidCamera;
            writelog(
                "!!! RAYTRACE_CANCELED! Raytrace Rendering returned FALSE, as if 'Cancel' "
                "button has been pressed.\n");
            record.progress = nullptr;
        }
        writelog("RAYTRACER done!\n");
        writelogDrawBuffer("Result drawbuffer: ", buffer);
    } catch (...) {
        // The bridge catches its own failures; anything that still escapes (a bridge that
        // cannot be made, memory) is a failed pass, not a finished one.
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d\n", __FILE__, __LINE__);
    }
}

// ----- The ray-traced image inside a GL frame ---------------------------------------------------

namespace {

// The pixel-store state of both directions back to packed rows, alignment 1.
void ResetPixelStore() {
    for (const GLenum pack :
         {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT,
          GL_PACK_SKIP_IMAGES, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
          GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES}) {
        glPixelStorei(pack, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

}  // namespace

void KivGLEngine::DisplayRaytracingResultInOpenGL(int& err, const RenderDrawBuffer& buffer) {
    err = kKivNoError;
    if (fOpenGLRenderer == nullptr || OpenGLUnavailable() || buffer.pixels == nullptr) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
        return;
    }
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    gl.EnableColorWriteMask();
    const auto width = static_cast<int32_t>(KivTileWidth(buffer));
    const auto height = static_cast<int32_t>(KivTileHeight(buffer));
    writelogDrawBuffer("GL: Displaying Raytraced Result ", buffer);
    writelog("WxH: %d x %d\n", width, height);
    if (width > kLargestShownRaytrace || height > kLargestShownRaytrace) {
        writelog(
            "ERROR: Requesting to display tile %d x %d that is bigger than set limit %d x %d\n",
            width, height, kLargestShownRaytrace, kLargestShownRaytrace);
        return;
    }
    if (width <= 0 || height <= 0 || buffer.rowBytes < 4 * width) return;
    // A 2D texture rather than a rectangle one: the default program samples 2D textures, with
    // coordinates scaled to the part the image fills.
    if (fRaytraceResultTexture == nullptr) {
        fRaytraceResultTexture.reset(
            OGLTextureAllocate(kKivFormatRGBA8, kLargestShownRaytrace, kLargestShownRaytrace));
        if (fRaytraceResultTexture == nullptr) {
            writelog("ERROR: Could not allocate textureRECT object!\n");
            return;
        }
    }
    const GLuint texture = fRaytraceResultTexture->objectID();
    glActiveTexture(GL_TEXTURE0);
    if (glIsTexture(texture) != GL_TRUE) {
        writelog("ERROR: textureRECT ID is not registering as a texture object!\n");
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    ResetPixelStore();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, buffer.rowBytes / 4);
    writelog("Setting glPixelStorei(GL_UNPACK_ROW_LENGTH, %d)\n", buffer.rowBytes / 4);
    writelog("Pushing Raytraced pixels onto the card...");
    // The bridge says in which order it wrote the channels; both reach GL as colours.
    const bool rgba =
        fRayTracer != nullptr && fRayTracer->GetPassStateWord() == Quor::PIXEL_FORMAT_RGBA;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, rgba ? GL_RGBA : GL_BGRA,
                    GL_UNSIGNED_BYTE, buffer.pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    KIV_CHECK_GL();
    writelog("OK\n");

    writelog("Setting GL Viewport...");
    const CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveBlending |
                                             kKivSaveProgram);
    if (fRenderRecordPtr != nullptr && fRenderRecordPtr->destination.pixels != nullptr) {
        gl.SetViewport(0, 0, width, height);
    } else if (fRenderState != nullptr) {
        const KivVRect& view = fRenderState->canvasRect;
        gl.SetViewport(view.left, view.top, view.right - view.left, view.bottom - view.top);
    }
    writelog("OK\n");
    writelog("Setting Various GL flags for quad drawing...");
    gl.DisableDepthTest();
    gl.DisableDepthWriteMask();
    gl.DisableFaceCull();
    gl.SetTriangleRasterizationToFill();
    writelog("OK\n");
    writelog("Setting Projection/Modelview matrices for quad drawing...");
    const CScopeGLMatrixSave projection(kKivProjectionMatrixMode);
    const CScopeGLMatrixSave modelView(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    writelog("OK\n");

    KivEnableTextureForDefaultShader(texture);
    KivActivateDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const float s = static_cast<float>(width) / kLargestShownRaytrace;
    const float t = static_cast<float>(height) / kLargestShownRaytrace;
    KivGLQuad quad;
    quad.SetVerticesUnitRect();
    quad.SetTextureCoordinatesRect(0.0f, 0.0f, s, t);
    quad.PushOntoGPU();
    quad.Draw();
    quad.ReleaseGPUResources();
    writelog("OK\n");
    KivDisableTextureForDefaultShader();
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.EnableDepthTest();
    gl.EnableDepthWriteMask();
    KIV_CHECK_GL();
    writelog("Displaying raytrace result via quad drawing is done!.\n");
}
