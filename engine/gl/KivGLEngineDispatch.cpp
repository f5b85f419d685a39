#include "engine/gl/KivGLEngine.h"

#include <new>

#include "base/source/KivException.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/KivGLEngineQueries.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "opengl_core/KivGLExceptions.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

const char* const kRuleLine = "=======================================================\n";
inline constexpr uint32_t kGLOutOfMemory = 0x0505;

bool DrawsRaytraced(const KivRenderSettings& s) {
    return KivDrawsAnything(s) && s.faceStyle == KivFaceStyle::RayTraced;
}

bool MultiPassStyle(const KivRenderSettings& s) {
    return KivFacesInStyle(s, KivFaceStyle::Cartoon) || KivFacesInStyle(s, KivFaceStyle::Sketch);
}

// Flips the plane for one section and back again afterwards.
class ScopedFlip {
  public:
    ScopedFlip(KivClipPlane& plane, bool flip) : fPlane(plane), fFlip(flip) {
        if (fFlip) fPlane.Flip();
    }
    ~ScopedFlip() {
        if (fFlip) fPlane.Flip();
    }
    ScopedFlip(const ScopedFlip&) = delete;
    ScopedFlip& operator=(const ScopedFlip&) = delete;

  private:
    KivClipPlane& fPlane;
    const bool fFlip;
};

}  // namespace

bool KivGLEngine::InputCameraOK() {
    return fRenderState != nullptr && IsCameraPositionValidFloat(*fRenderState);
}

KivImageInterpolator* KivGLEngine::GetImageInterpolator() const {
    // A failed creation leaves the engine, and the process-wide pointer, without one.
    if (fMainImageInterpolator == nullptr) {
        try {
            fMainImageInterpolator = std::make_unique<KivImageInterpolator>(&fRenderState);
            // Its GPU blend asks for the multi-pass renderer at each use.
            KivGLEngine* engine = const_cast<KivGLEngine*>(this);
            fMainImageInterpolator->SetMultiPassRendererSource(
                [engine] { return engine->GetMultiPassRenderer(); });
        } catch (...) {
            fMainImageInterpolator.reset();
        }
    }
    gImageInterpolator = fMainImageInterpolator.get();
    return fMainImageInterpolator.get();
}

bool KivGLEngine::DoSceneRender(int& err) {
    err = kKivNoError;
    // A lens that makes no view would send NaN rays: refused before anything is drawn.
    if (fRenderState == nullptr || fRenderRecordPtr == nullptr || !InputCameraOK() ||
        !IsCameraLensUsable(*fRenderState)) {
        writelog("Input Camera Validation Failure: BAILING!");
        err = kKivErrInvalidCamera;
        return false;
    }
    RenderState& state = *fRenderState;
    RenderRecord& record = *fRenderRecordPtr;
    if (fLenticularRenderer == nullptr) {
        try {
            fLenticularRenderer =
                std::make_unique<KivGLLenticularRenderer>(this, fOpenGLRenderer.get());
        } catch (const std::bad_alloc&) {
        }
        if (fLenticularRenderer == nullptr) {
            err = kKivErrOutOfMemory;
            writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
            return false;
        }
    }
    if (fOpenGLRenderer != nullptr) {
        fOpenGLRenderer->BindCrossSectionInputs(&state.crossSection, &state.groundPlaneBox,
                                                fScene != nullptr ? &fScene->boundingBox : nullptr);
    }
    if (record.overlaySettings.axisWidget.axisWidgetAlone) {
        // The axis widget is drawn by the GL paths only.
        fFrameAnalysis.fRenderAnalysisFlags = 0;
        return true;
    }
    if (state.settings.faceStyle == KivFaceStyle::MaterialPreview) {
        int cameraError = kKivNoError;
        SetupMainCamera(cameraError, &record.destination, nullptr);
        RenderMaterialPreview(err);
        return true;
    }
    if (fScene == nullptr) return true;
    AnalyzeRenderSettings(err);
    if (err != kKivNoError) return true;

    try {
        KivLenticularSettings lenticular;
        int width = record.destination.tileRect.right - record.destination.tileRect.left;
        int height = record.destination.tileRect.bottom - record.destination.tileRect.top;
        CalculateLenticularSettings(&record.destination, &lenticular, width, height);
        // Viewport, clearing and the shadow maps are GL work; a ray-traced frame needs none.
        writelog("Setting up and clearing viewport...\n");
        writelog("Checking if Shadow Buffers Need update..\n");
        writelog("Shadow Buffers Need Update: NO\n");
        writelog("%sSetting up MAIN CAMERA\n%s", kRuleLine, kRuleLine);
        int cameraError = kKivNoError;
        SetupMainCamera(cameraError, &record.destination, &lenticular);
        if (cameraError != kKivNoError) {
            // A camera that could not be set up is the frame's error, not a silent success.
            err = cameraError;
        } else {
            writelog("%sMAIN RENDERING \n%s", kRuleLine, kRuleLine);
            Render(err, &record.destination, &lenticular);
            writelog("%sMAIN RENDERING FINISHED\n%s", kRuleLine, kRuleLine);
        }
    } catch (const ExceptionOGL& e) {
        writelog("\nXXXXXXXXXXX - Scene Render Try Block: %s: OpenGL error at %s:%d [%s]\n",
                 "OpenGL Exception", e.file, e.line, e.message);
        if (e.code == kGLOutOfMemory) {
            err = kKivErrOutOfMemory;
            writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
        } else {
            fExceptionThrownPreviously = true;
        }
    } catch (const kiv_exception& e) {
        err = static_cast<int>(e.Code());
    } catch (const std::bad_alloc&) {
        err = kKivErrOutOfMemory;
        writelog("KIV_ERROR_MEMORY set at %s:%d", __FILE__, __LINE__);
    }

    if (state.rayTraceOnly) return false;
    if (!fExceptionThrownPreviously && err == kKivNoError) return true;
    if (fExceptionThrownPreviously) {
        writelog("ERROR! THREW?..\n");
        ReleaseGPUResources();
    }
    if (record.destination.pixels != nullptr) {
        record.destination.rowBytes =
            4 * (record.destination.tileRect.right - record.destination.tileRect.left);
    }
    return true;
}

void KivGLEngine::Render(int& err, RenderDrawBuffer* buffer,
                         const KivLenticularSettings* lenticular) {
    RenderState& state = *fRenderState;
    KivRenderSettings& primary = state.settings;
    const KivRenderSettings& second = state.crossSection.secondSide;
    // Binding the frame's inputs to the GL scene renderer is the GL paths'.
    GetImageInterpolator();
    const bool volumeScene = fScene != nullptr && KivIsVolume(fScene);
    if (primary.textureSpaceMode == KivTextureSpaceMode::TextureSpace && volumeScene) return;
    err = kKivNoError;

    // The multi-pass styles draw one mono view without the cross-section avatar; the avatar
    // switch stays off afterwards.
    const bool multiPass = MultiPassStyle(primary) || MultiPassStyle(second);
    const KivScopedValue stereo(primary.stereoOn, multiPass ? uint8_t{0} : primary.stereoOn);
    if (multiPass) state.crossSection.showAvatar = 0;

    const RenderRecord& record = *fRenderRecordPtr;
    // The overlay layer, the texture-space pass and the overlay composite draw with the
    // overlay and GL scene renderers; without OpenGL they draw nothing.
    if (record.overlaySettings.overlayLayer) return;
    if (primary.textureSpaceMode == KivTextureSpaceMode::TextureSpace) return;
    if (primary.stereoOn) {
        // A frame that only the ray tracer draws gets its stereo or multi-view image from the
        // ray tracer in one view of the centre camera. Assembling views drawn one by one (and
        // the single view the host may ask for) belongs to the multi-view work.
        if (primary.singleStereoView >= 1) return;
        const bool multiView = lenticular != nullptr && lenticular->fMultiViewOn;
        if (multiView) {
            RenderCameraView(err, fCenterCamera, lenticular);
        } else if (buffer != nullptr && buffer->pixels != nullptr) {
            RenderCameraView(err, fCenterCamera, nullptr);
        }
        return;
    }
    if (primary.faceStyle == KivFaceStyle::ProjectScreenCoords) return;
    if (record.overlaySettings.overlayComposite) return;
    RenderCameraView(err, fCenterCamera, nullptr);
}

void KivGLEngine::RenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera,
                                   const KivLenticularSettings* lenticular) {
    err = kKivNoError;
    if (fRenderState == nullptr || fRenderRecordPtr == nullptr) return;
    RenderState& state = *fRenderState;
    KivRenderSettings& primary = state.settings;
    KivRenderSettings& second = state.crossSection.secondSide;
    const bool crossSection = state.crossSection.on != 0;
    const bool raytracedSection =
        DrawsRaytraced(primary) || (crossSection && DrawsRaytraced(second));
    const bool wholeViewRaytraced =
        raytracedSection && (fFrameAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_OPENGL) == 0;
    bool surfaceAsVolume = KivFacesInStyle(primary, KivFaceStyle::SurfaceAsVolume);
    if (crossSection && !surfaceAsVolume && second.facesOn) {
        surfaceAsVolume = second.faceStyle == KivFaceStyle::SurfaceAsVolume;
    }
    // Volumes are drawn by the GL volume renderer only.
    if (primary.volumesOn || (fScene != nullptr && KivIsVolume(fScene)) || surfaceAsVolume) return;

    if (camera == nullptr) return;
    if (camera->GetCurrentTileWidth() <= 0 || camera->GetCurrentTileHeight() <= 0) {
        KivVRect tile;
        camera->GetCameraTileRect(tile);
        writelog("RenderCameraView(): No pixels will be produced by rendering [%d %d][%d %d]\n",
                 tile.left, tile.right, tile.top, tile.bottom);
        return;
    }
    if (fOpenGLRenderer == nullptr) return;
    KivClipPlane& plane = fOpenGLRenderer->GetClipPlane();

    const bool background =
        !(primary.faceStyle == KivFaceStyle::RayTraceOverlay || wholeViewRaytraced ||
          fRenderingPictureInPicture || fRenderRecordPtr->overlaySettings.overlayLayer);
    // The environment background of a GL frame is drawn by the GL paths.
    if (background && state.rayTraceOnly) return;
    if (plane.fEnabled) {
        // The ray tracer clips with the plane's model-space equation; the eye-space one decides
        // which side is drawn first. Loading the plane into GL is the GL paths' work.
        gml::Vector4f eye;
        plane.GetWorldSpaceClipPlaneEquation(eye, camera->GetModelViewMatrixSSE());
        for (int i = 0; i < 4; ++i)
            plane.fEyeSpaceEquation[i] = eye.e[i];
    }

    KivRenderSettings* front = nullptr;
    KivRenderSettings* back = nullptr;
    bool flipBack = true;
    DetermineDoubleSidedCrossectionRenderOrder(&state, &plane, &front, &back, flipBack);

    if (wholeViewRaytraced) {
        if (front != nullptr && back != nullptr && DrawsRaytraced(*front) &&
            DrawsRaytraced(*back)) {
            RenderSection(err, camera, &primary, lenticular, true);
            return;
        }
        if (front != nullptr && DrawsRaytraced(*front)) {
            const ScopedFlip flip(plane, !flipBack);
            RenderSection(err, camera, front, lenticular, false);
            return;
        }
        if (back != nullptr && DrawsRaytraced(*back)) {
            const ScopedFlip flip(plane, flipBack);
            RenderSection(err, camera, back, lenticular, false);
            return;
        }
        // The bones overlay is drawn by the GL paths.
        return;
    }

    const KivScopedValue environmentAsBackground(state.environmentAsBackground, uint8_t{0});
    if (back != nullptr && KivDrawsAnything(*back)) {
        const ScopedFlip flip(plane, flipBack);
        RenderSection(err, camera, back, lenticular, false);
        if (err != kKivNoError) return;
    }
    // The clip-plane avatar between the two sides is drawn by the GL paths.
    if (front != nullptr) {
        const ScopedFlip flip(plane, !flipBack);
        RenderSection(err, camera, front, lenticular, false);
    }
}
