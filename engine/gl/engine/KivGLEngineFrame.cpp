/*
 * Takes one render record from binding to finished pixels. BindRenderRecord points fFrame and the
 * renderers at the record; RenderToPixelBuffer then serves a tile from a kept whole view or runs
 * RenderFrame, which analyzes the settings, validates and prepares, draws, reads back and sets the
 * channel order. The stages share fFrame: the analysis flags decide between GL and ray tracing,
 * and fFrameInProgress with fFrameBegunByRender records who must end the frame. A host may bracket
 * the drawing with DoBeginRender and DoEndRender; otherwise the render call begins and ends the
 * frame itself.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>
#include <boost/pointer_cast.hpp>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivGLWholeViewTiles.h"
#include "engine/gl/renderer/KivAcceleratedUVRenderer.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"
#include "engine/rendercore/source/signatures/KivShaderGenerationSwitches.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "scene/source/KivSceneKind.h"
#include "softraster/KivSimpleRasterizer.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivFaceStyleNames.h"
#include "state/source/KivRecordLog.h"
#include "state/source/KivRenderStateQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

inline constexpr float kMinimumPixelAspectRatio = 0.0001f;
inline constexpr float kLargestPixelAspectRatio = 1.0f / kMinimumPixelAspectRatio;
// A depth-of-field blur at least this wide is drawn, and its frame post-processed.
inline constexpr float kSmallestAnalysedAperture = 1e-7f;
// Both stylized passes of the multi-pass styles over a transparent scene.
inline constexpr uint32_t kStylizedPassFlags = 3;
// An absolute tolerance in the box's own units, not relative to its size.
inline constexpr double kBoxChangeTolerance = 0.0001;
// The 3D-print preview lights the scene with this grey instead of the scene's ambient.
inline constexpr KivColor kPrintPreviewAmbient = {0.125f, 0.125f, 0.125f};

const char* const kBailLine = "\n********************  RENDERING BAILS !!!! *******************\n";

void LogMemoryError(const char* file, int line) {
    writelog("KIV_ERROR_MEMORY set at %s:%d\n", file, line);
}
// A macro rather than a function, so that __FILE__ and __LINE__ name the place that refused the
// frame. The do-while makes it one statement, usable in an unbraced if.
#define KIV_SET_MEMORY_ERROR(error)         \
    do {                                    \
        (error) = kKivErrOutOfMemory;       \
        LogMemoryError(__FILE__, __LINE__); \
    } while (false)

// A refused frame's buffer: rows of four bytes a pixel, so that the host's error drawing
// finds a consistent buffer. A tile too wide for such rows keeps the host's row bytes.
void ResetRowBytesForErrorDrawing(RenderDrawBuffer& b) {
    // The product is held in 64 bits and stored only when it fits the 32-bit field. A tile 640
    // pixels wide gets 2560 bytes a row. A buffer without pixels keeps its row bytes too.
    const int64_t rowBytes = kKivSmallestRowBytesPerPixel * KivTileWidth(b);
    if (b.pixels != nullptr && rowBytes >= INT32_MIN && rowBytes <= INT32_MAX)
        b.rowBytes = static_cast<int32_t>(rowBytes);
}

bool AxisWidgetAloneRequested(const RenderRecord& record) {
    return record.overlaySettings.axisWidget.axisWidgetAlone != 0;
}

// Such scenes have no object whose bounding box matters, so DoValidateEngineState accepts them
// without checking boxes. A single null mesh doesn't count as ground and still has its box
// checked.
bool MeshlessOrOnlyGround(const KivScene* scene) {
    if (scene == nullptr || scene->meshes.empty()) return true;
    return scene->meshes.size() == 1 && scene->meshes[0] != nullptr &&
           scene->meshes[0]->kind == KivMeshKind::GroundPlane;
}

// Validates a box, repairing one or two flat axes; false when it stays unusable.
bool BoxUsable(KivBoundingBox& box) {
    // The repair is tried only when validation answers 2 or more, and it works on the caller's
    // box: a scene that passes may have had its own bounding box changed.
    return KivValidateBoundingBox(box) < 2 || AttemptToFixABoundingBox(box);
}

}  // namespace

// Compares the six limits one by one and stops at the first that moved by more than the tolerance.
// An xMax going from 1.0 to 1.00005 is no change, while 1.0 to 1.001 is. A difference that is NaN
// compares false and so counts as unchanged.
bool KivBBoxChanged(const KivBoundingBox& a, const KivBoundingBox& b) {
    const float KivBoundingBox::*const limits[] = {&KivBoundingBox::xMin, &KivBoundingBox::xMax,
                                                   &KivBoundingBox::yMin, &KivBoundingBox::yMax,
                                                   &KivBoundingBox::zMin, &KivBoundingBox::zMax};
    for (const auto limit : limits) {
        if (std::fabs(static_cast<double>(a.*limit) - static_cast<double>(b.*limit)) >
            kBoxChangeTolerance) {
            return true;
        }
    }
    return false;
}

// ----- Binding ----------------------------------------------------------------------------

void KivGLEngine::BindRenderRecord(RenderRecord* record) {
    // Reported before the null check, so the tile store hears of unbinding as well as binding.
    fReadback.WholeViewTiles().NoteBind();
    fFrame.fRecord = record;
    // Cleared before anything can return, so that a null record leaves no pointer into the
    // previous record's scene, state or display list.
    fFrame.fScene = nullptr;
    fFrame.fState = nullptr;
    fFrame.fDisplayList = nullptr;
    if (record == nullptr) return;
    fFrame.fScene = record->sceneSlot != nullptr ? *record->sceneSlot : nullptr;
    fFrame.fState = &record->state;
    fFrame.fDisplayList = record->displayList;

    const bool materialPreview = fFrame.fState->settings.faceStyle == KivFaceStyle::MaterialPreview;
    const std::string name = materialPreview ? kKivMaterialPreviewSceneName : kKivMainSceneName;
    auto adapter =
        boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(GetEngineScene(name));
    // From here on the record, scene, state and display list stay bound even when the function
    // returns early, but the context manager and the renderers are not given the new record.
    if (adapter == nullptr) return;

    writelog("Checking if the main scene needs Tul Data Sources rebuilt.\n");
    // A rebuild destroys the named scene and looks it up again, because the adapter held so far
    // belongs to the destroyed one. Either way the update below runs on the adapter that is
    // current afterwards.
    if (adapter->NeedsRebuild(fFrame.fDisplayList, fFrame.fScene, 0)) {
        writelog("DESTROYING the scene and Rebuilding Tul Data Sources.\n");
        DestroyEngineScene(name);
        adapter = boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(
            GetEngineScene(name));
        if (adapter == nullptr) return;
    } else {
        writelog("No need to rebuild the Tul Data Sources\n");
    }
    writelog("Updating the Tul Data Sources from Kiv Data...\n");
    adapter->UpdateWithKivDataStructures(fFrame.fDisplayList, fFrame.fScene, 0);
    fSceneDataSource = adapter;
    writelog("Tul DataSource Update Complete.\n");

    // The manager is created on the first bind that gets this far and kept for later ones. It must
    // exist before BindFrameComponents, which takes the address of its support flags.
    if (fGLContextManager == nullptr) fGLContextManager = CreateGLContextManager();
    fGLContextManager->UpdateFromHostState(record, fFrame.fState);

    // Done after the data sources were updated from the real scene and before the renderers are
    // bound, so that the cacher and the volume renderer receive nulls. AnalyzeRenderSettings
    // accepts a missing scene only for this kind of record.
    if (AxisWidgetAloneRequested(*record)) {
        fFrame.fScene = nullptr;
        fFrame.fDisplayList = nullptr;
    }
    // A material preview binds only its own scene: the main scene's caches stay as they are.
    if (!materialPreview) BindFrameComponents(*record, adapter);
    fFrame.fCurrentDrawBuffer = &record->destination;
    KivSetChannelOrder(record->destination, kKivChannelOrderBGRA);
    if (fRenderers.Volume() != nullptr) {
        fRenderers.Volume()->BindEngineInfo(fFrame.fScene, fFrame.fCameras.fCenterCamera,
                                            fFrame.fState, &fGLContextManager->Supports(),
                                            fFrame.fDisplayList, fRenderers.GL());
    }
    KivBindHostTextureProvider(*fFrame.fState);
}

void KivGLEngine::BindFrameComponents(
    RenderRecord& record, const boost::shared_ptr<KivSceneDataSourceAdapterImplementation>& scene) {
    // This address points into the context manager and is handed to the cacher and the GL
    // renderer, so the manager has to outlive their use of it.
    const KivHardwareSupportFlags* supports = &fGLContextManager->Supports();
    if (fRenderers.Cacher() != nullptr) {
        fRenderers.Cacher()->fHardwareFlags = supports;
        fRenderers.Cacher()->BindEngine(this);
        fRenderers.Cacher()->BindScene(fFrame.fDisplayList, fSceneDataSource);
        fRenderers.Cacher()->BindRenderState(fFrame.fState);
    }
    if (fRenderers.UV() != nullptr) fRenderers.UV()->BindRenderRecord(&record);
    if (fRenderers.GL() != nullptr) {
        fRenderers.GL()->BindEngineInfo(fFrame.fCameras.fCenterCamera, fFrame.fState, supports);
        fRenderers.GL()->fSceneDataSource = scene;
    }
}

// ----- Questions the frame asks --------------------------------------------------------------

bool KivGLEngine::PureRaytracing() const {
    // Only the value 1 settles the question here; any other value falls through to the analysis
    // flags. Those are written by AnalyzeRenderSettings, so a call made before it in a frame
    // answers from the previous analysis.
    if (fFrame.fState != nullptr && fFrame.fState->rayTraceOnly == 1) return true;
    const bool raytraceWithoutGL =
        (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_RAYTRACE) != 0 &&
        (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_OPENGL) == 0;
    // Updating a texture and releasing resources are never treated as pure ray tracing on the
    // strength of the flags alone, since a true answer makes ActivateCurrentGLContext skip the
    // context.
    return raytraceWithoutGL && fOperationMode != kOperationModeUpdateTexture &&
           fOperationMode != kOperationModeReleaseResources;
}

bool KivGLEngine::CheckAndPrepareGLContext(int& error) {
    error = kKivNoError;
    // A ray-traced request succeeds without a context. Without a manager the answer is false while
    // error stays kKivNoError, so the error code alone doesn't tell a caller that a context is
    // ready.
    if (fFrame.fState != nullptr && fFrame.fState->rayTraceOnly) return true;
    if (fGLContextManager == nullptr) return false;
    return fGLContextManager->CheckAndPrepareGLContext(error);
}

bool KivGLEngine::OffscreenBufferOK() {
    if (fFrame.fRecord == nullptr || fFrame.fRecord->destination.pixels == nullptr) return false;
    return fGLContextManager != nullptr && fGLContextManager->OffScreenBufferOK();
}

bool KivGLEngine::FrameNeedsNoGL() const {
    return PureRaytracing() || OpenGLUnavailable();
}

// ----- The frame -------------------------------------------------------------------------------

namespace {

// A frame that RenderToPixelBuffer began is ended on every exit, errors included: a frame left
// in progress would stop every later call from beginning and reading back its own, and a
// context left current would be the host's problem.
class SelfBegunFrameEnd {
  public:
    SelfBegunFrameEnd(KivGLEngine& engine, KivGLFrameContext& frame)
        : fEngine(engine), fFrame(frame) {}
    ~SelfBegunFrameEnd() {
        // ReadBackSelfBegunFrame clears this mark when it ends the frame itself, which turns the
        // destructor into a no-op on the normal path. It does its work on the exits that never
        // reach the readback, such as a failed preparation or drawing.
        if (!fFrame.fFrameBegunByRender) return;
        fFrame.fFrameInProgress = false;
        fFrame.fFrameBegunByRender = false;
        fEngine.DeactivateCurrentGLContext();
    }
    // A copy would be a second object ready to end the same frame.
    SelfBegunFrameEnd(const SelfBegunFrameEnd&) = delete;
    SelfBegunFrameEnd& operator=(const SelfBegunFrameEnd&) = delete;

  private:
    KivGLEngine& fEngine;
    KivGLFrameContext& fFrame;
};

}  // namespace

void KivGLEngine::RenderToPixelBuffer(int& error, const float& unused) {
    (void)unused;
    // With nothing bound, error is not written at all: the caller keeps the value it passed in.
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    // Inside the host's bracket the readback is the host's end-render call.
    const int32_t largestFrame =
        fGLContextManager != nullptr ? fGLContextManager->LargestFrameSide() : 0;
    // Tiles are served only outside a host's bracket, because RenderTileOfWholeView relies on the
    // frame being read back within the call, and DrawAndReadBackFrame does that only for frames it
    // began itself.
    if (!fFrame.fFrameInProgress && KivGLWholeViewTiles::Serves(*fFrame.fRecord, largestFrame)) {
        RenderTileOfWholeView(error);
        return;
    }
    // An ordinary frame drops the kept view, so that a later tile can't be cut from an image older
    // than this frame.
    fReadback.WholeViewTiles().Forget();
    RenderFrame(error);
}

void KivGLEngine::RenderTileOfWholeView(int& error) {
    RenderRecord& record = *fFrame.fRecord;
    KivGLWholeViewTiles& tiles = fReadback.WholeViewTiles();
    // The view drawn for an earlier tile still matches the record, so this tile is copied out of
    // it and no frame is drawn.
    if (tiles.HoldsViewOf(record)) {
        error = kKivNoError;
        tiles.CutTile(record.destination);
        return;
    }
    // The frame draws into the whole view's buffer in the record's own place, where the
    // engine's stages find the record's buffer.
    const RenderDrawBuffer tile = record.destination;
    record.destination = tiles.WholeViewBuffer(tile);
    // The counter is compared after the frame because error alone can't show whether pixels
    // arrived: a pass disabled by a marker file ends with kKivNoError and reads nothing back.
    const uint64_t readBefore = fReadback.FramesReadBack();
    RenderFrame(error);
    // The drawn buffer is copied before the host's tile goes back into the record, since it
    // carries what the frame wrote to the description, such as the channel order. The tile is
    // restored ahead of the failure check so that every return leaves the record with the host's
    // buffer.
    const RenderDrawBuffer drawn = record.destination;
    record.destination = tile;
    // A frame that failed or read nothing back leaves the host's tile as its own drawing
    // would have: untouched.
    if (error != kKivNoError || fReadback.FramesReadBack() == readBefore) return;
    // Keep sees the record with its own tile in place again, as HoldsViewOf will see it when the
    // next tile is asked for.
    tiles.Keep(record, drawn);
    tiles.CutTile(record.destination);
}

void KivGLEngine::RenderFrame(int& error) {
    RenderState& state = *fFrame.fState;
    RenderDrawBuffer& output = fFrame.fRecord->destination;
    // The preview leaves before the guards below are set up: it changes neither the operation mode
    // nor the statistics, and begins no frame here.
    if (state.settings.faceStyle == KivFaceStyle::MaterialPreview) {
        RenderMaterialPreviewFrame(error, output);
        return;
    }
    // Ray-traced frames touch no GL state; the guard restores the rest when the frame ends,
    // after the frame's own context has been put back.
    const StackSaveRestoreState saved(state.rayTraceOnly == 0);
    // Declared after the frame's end, so that the host's settings and the engine's mode are
    // put back before the frame's context is.
    const SelfBegunFrameEnd frameEnd(*this, fFrame);
    // Assigning the value to itself changes nothing now; the scope is there to bring the entry
    // value back at the end, whatever the frame does to it meanwhile.
    const KivScopedValue rayTraceOnly(state.rayTraceOnly, state.rayTraceOnly);
    const KivScopedValue mode(fOperationMode, kOperationModeRenderFrame);
    BeginFrameStatistics();
    TakeSceneAmbientColor();
    // Whichever request ends here has drawn nothing, so the readback, the channel order and the
    // statistics are skipped.
    if (FrameEndsBeforeDrawing(error)) return;
    // The non-photorealistic styles draw one mono view.
    const KivScopedValue stereo(state.settings.stereoOn, InNonPhotoRealisticRenderMode(state)
                                                             ? uint8_t{0}
                                                             : state.settings.stereoOn);
    if (!DrawAndReadBackFrame(error, output)) return;
    FinishFrameOutput(output);
    // Taken after the readback, so the totals that get logged cover the whole frame. Frames that
    // fail return earlier and leave the previous statistics in place.
    fFrame.fStatistics = KivGLFrameStatistics::Taken();
    LogFrameStatistics();
}

void KivGLEngine::RenderMaterialPreviewFrame(int& error, RenderDrawBuffer& output) {
    if (fSwitches.fDisableMaterialPreview) return;
    SetupMainCamera(error, &output, nullptr);
    int previewError = kKivNoError;
    RenderMaterialPreview(previewError);
    // The camera's error takes precedence: the preview's own is reported only when the camera
    // setup raised none.
    if (error == kKivNoError) error = previewError;
    // The record was declared BGRA when it was bound; the bridge says what it wrote.
    fRaytrace.ReportChannelOrder(fFrame, output);
}

void KivGLEngine::BeginFrameStatistics() {
    KivSetShadowQualityLevel(fFrame.fState->shadowQuality);
    KivGLFrameStatistics::StartCounting();
}

void KivGLEngine::TakeSceneAmbientColor() {
    const KivScene* scene = fFrame.fScene;
    if (scene == nullptr) return;
    // The two ambient colors add up channel by channel without clamping: reds of 0.7 and 0.6 give
    // 1.3. With no scene the color of the previous frame stays.
    fFrame.fAmbientColor = {scene->ambient.red + scene->ambient2.red,
                            scene->ambient.green + scene->ambient2.green,
                            scene->ambient.blue + scene->ambient2.blue};
    // Comes after the sum because it replaces it. The presence of the preview's surface detail is
    // what marks a 3D-print preview.
    if (fFrame.fState->printPreviewSurfaceDetail != nullptr)
        fFrame.fAmbientColor = kPrintPreviewAmbient;
}

// Answers true when the request is finished or refused before any drawing. A true answer doesn't
// imply an error: screen-point projection ends here with its result delivered.
bool KivGLEngine::FrameEndsBeforeDrawing(int& error) {
    const RenderState& state = *fFrame.fState;
    if (state.settings.faceStyle == KivFaceStyle::ProjectScreenCoords &&
        state.settings.textureSpaceMode != KivTextureSpaceMode::TextureSpace) {
        ProjectScreenCoordinates(error);
        return true;
    }
    // A record that allows only ray tracing while its state asks for something else can't be drawn
    // by either path, except in texture space, which is let through.
    if (state.rayTraceOnly && !KivIsRenderstateRaytracing(state) &&
        state.settings.textureSpaceMode != KivTextureSpaceMode::TextureSpace) {
        error = kKivErrInvalidCamera;
        return true;
    }
    fMultiView.EndView();
    // NaN is no small aspect: it goes on to the camera check, which refuses it.
    if (std::fabs(state.pixelAspectRatio) < kMinimumPixelAspectRatio) {
        writelog("ERROR: Bad Pixel Aspect Ratio!!!!\n");
        return true;
    }
    // An aspect this wide makes a view window that no ray or pixel meets: refused as the
    // camera it makes, rather than drawn blank.
    if (std::fabs(state.pixelAspectRatio) > kLargestPixelAspectRatio) {
        writelog("ERROR: Pixel Aspect Ratio %g is too large!\n",
                 static_cast<double>(state.pixelAspectRatio));
        error = kKivErrInvalidCamera;
        return true;
    }
    return false;
}

// Runs the stages in a fixed order: the analysis comes first because validation and context
// activation read its flags through PureRaytracing. Returns false for both a failure and a refused
// pass, and RenderFrame then leaves the buffer's channel order alone.
bool KivGLEngine::DrawAndReadBackFrame(int& error, RenderDrawBuffer& output) {
    const RenderState& state = *fFrame.fState;
    error = kKivNoError;
    AnalyzeRenderSettings(error);
    if (error != kKivNoError) return false;

    // Reset before preparation, so that a mark from an earlier frame can't make this one end a
    // bracket that the host opened.
    fFrame.fFrameBegunByRender = false;
    if (!state.rayTraceOnly && fRaytrace.PreparedForRayTracingOnly())
        writelog(
            "!!! A GL frame arrived, but the engine was prepared for ray tracing only: it has no "
            "GL caches and draws nothing in OpenGL. Prepare it again without the ray-trace-only "
            "byte.\n");
    // A refused request (a marker file) ends here with the buffer untouched: nothing began
    // a frame to draw into.
    const bool prepared = state.rayTraceOnly ? RenderPrepRaytraceOnly(error) : RenderPrep(error);
    if (!prepared || error != kKivNoError) return false;

    const bool drew = DoSceneRender(error);
    if (error != kKivNoError) return false;
    // A frame inside the host's bracket keeps its pixels in GL at this point; DoEndRender reads
    // them back.
    if (fFrame.fFrameBegunByRender) ReadBackSelfBegunFrame(error, output, drew);
    return true;
}

void KivGLEngine::ReadBackSelfBegunFrame(int& error, RenderDrawBuffer& output, bool drew) {
    // Both marks go down before anything else, so the frame counts as ended even if the readback
    // fails, and SelfBegunFrameEnd finds nothing left to do.
    fFrame.fFrameInProgress = false;
    fFrame.fFrameBegunByRender = false;
    int readbackError = kKivNoError;
    // The readback must come before the context is put back, because GL can read only from the
    // current context. When nothing was drawn it is skipped, but the context is still deactivated.
    if (drew) {
        KIV_CHECK_GL();
        DoGLReadback(readbackError, &output);
    }
    if (!fFrame.fState->rayTraceOnly) KIV_CHECK_GL();
    DeactivateCurrentGLContext();
    // An error that was already there is the earlier cause and is kept.
    if (error == kKivNoError) error = readbackError;
}

void KivGLEngine::FinishFrameOutput(RenderDrawBuffer& output) {
    fLogPrefix.Clear();
    if (fFrame.fState->rayTraceOnly) {
        // The ray tracer wrote the pixels. A 32-bit buffer is declared RGBA and any other
        // BGRA, unless the bridge says which order it really wrote.
        if (output.bitsPerChannel == 32) {
            KivSetChannelOrder(output, kKivChannelOrderRGBA);
        } else {
            KivSetChannelOrder(output, kKivChannelOrderBGRA);
        }
        fRaytrace.ReportChannelOrder(fFrame, output);
    } else if (!OpenGLUnavailable() && fFrame.fContextActivated) {
        KIV_CHECK_GL();
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        RCONTEXT()->TextureUnit(0)->Bind2DTexture(static_cast<int32_t>(kInvalidGLName));
    }
}

void KivGLEngine::LogFrameStatistics() const {
    writelog("\n********* TOTAL BYTES PUSHED TO GPU GEOMETRY: %s bytes ************\n",
             GetNiceByteNumber(fFrame.fStatistics.fBytesPushedToGeometryGPUMemory));
    writelog(
        "\n********* TOTAL TRIANGLES RENDERED WITH ALL GPU (FASTEST) : %s triangles "
        "**********\n",
        GetNiceByteNumber(
            static_cast<unsigned long long>(fFrame.fStatistics.fTrianglesRenderedFromGPUIndices)));
    writelog(
        "\n********* TOTAL TRIANGLES RENDERED WITH MEMORY INDICES (SLOWER) : %s triangles "
        "*********\n",
        GetNiceByteNumber(static_cast<unsigned long long>(
            fFrame.fStatistics.fTrianglesRenderedFromMemoryIndices)));
    writelog("\n******************** RENDERING ENDS ***************************\n");
}

// ----- Analysis --------------------------------------------------------------------------------

void KivGLEngine::AnalyzeRenderSettings(int& error) {
    error = kKivNoError;
    writelog("Analyzing render settings... \n");
    if (fFrame.fRecord == nullptr || fFrame.fState == nullptr) {
        KIV_SET_MEMORY_ERROR(error);
        return;
    }
    RenderState& state = *fFrame.fState;
    const RenderRecord& record = *fFrame.fRecord;
    const RenderDrawBuffer& output = record.destination;
    const KivRenderSettings& primary = state.settings;
    // Every later test adds to this with OR, so a flag surviving from the previous frame would
    // change how this one is drawn. The early returns below leave it at zero, which means neither
    // GL nor ray tracing was asked for.
    fFrame.fAnalysis.fRenderAnalysisFlags = 0;

    // The flags stay zero here, and rayTraceOnly itself tells PureRaytracing what to do. Turning
    // glOff on is written to the host's state.
    if (state.rayTraceOnly) {
        state.glOff = 1;
        return;
    }
    const bool noOpenGL = fGLContextManager != nullptr && fGLContextManager->Supports().fNoOpenGL;
    if (noOpenGL || state.glOff || primary.faceStyle == KivFaceStyle::ProjectScreenCoords) return;

    // Texture-space work is done by GL alone, so the flag is assigned and the blending analysis
    // below is skipped. A missing pixel pointer adds only the alpha inversion.
    if (primary.textureSpaceMode != KivTextureSpaceMode::CameraView) {
        fFrame.fAnalysis.fRenderAnalysisFlags = KIV_RENDER_NEEDS_OPENGL;
        if (output.pixels == nullptr)
            fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_POSTPROCESS_INVERT_ALPHA;
        return;
    }

    const bool volumeScene = fFrame.fScene != nullptr && KivIsVolume(fFrame.fScene);
    if (fFrame.fScene != nullptr) {
        // A scene without meshes is refused, whereas no scene at all is accepted below when the
        // axis widget is drawn alone.
        if (fFrame.fScene->meshes.empty()) {
            KIV_SET_MEMORY_ERROR(error);
            return;
        }
        fFrame.fAnalysis.fRenderAnalysisFlags = 0;
        fFrame.fAnalysis.fStylizedPassFlags = 0;
        if (primary.volumesOn || volumeScene)
            fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_RENDER_NEEDS_OPENGL;
    } else {
        if (!AxisWidgetAloneRequested(record)) {
            KIV_SET_MEMORY_ERROR(error);
            return;
        }
        fFrame.fAnalysis.fRenderAnalysisFlags = 0;
        fFrame.fAnalysis.fStylizedPassFlags = 0;
    }

    // These two are set together wherever GL pixels have to be combined with something else or
    // delivered with usable alpha: blending with ray tracing, 32-bit output, transparency and
    // depth of field.
    const uint32_t bothPostProcessing =
        KIV_POSTPROCESS_INVERT_ALPHA | KIV_POSTPROCESS_DIVIDE_BY_ALPHA;
    if (output.pixels == nullptr)
        fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_POSTPROCESS_INVERT_ALPHA;
    bool needsGL = false;
    bool needsRaytrace = false;
    // The function fills both needs through its pointers, and its own result covers only the
    // blending of the two. The needs therefore have to be read after the call, whatever it
    // returned.
    if (KivRenderStateNeedsGLAndRaytraceBlending(state, &needsGL, &needsRaytrace)) {
        fFrame.fAnalysis.fRenderAnalysisFlags |= bothPostProcessing;
    }
    if (needsRaytrace) fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_RENDER_NEEDS_RAYTRACE;
    if (needsGL) fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_RENDER_NEEDS_OPENGL;
    if (output.bitsPerChannel == 32) fFrame.fAnalysis.fRenderAnalysisFlags |= bothPostProcessing;
    writelog("OK!\n");
    // Without a cacher the transparency is unknown. The flags gathered so far stay in fAnalysis,
    // but they are not passed on to the GL renderer.
    if (fRenderers.Cacher() == nullptr) return;
    AnalyzeTransparencyAndStylizedPasses();
    // The absolute value makes a negative aperture count by its width. An aperture of 0 needs no
    // post-processing, one of 0.5 does, and volumes and pictures in a picture are left out at any
    // width.
    if (std::fabs(state.depthOfFieldAperture) > kSmallestAnalysedAperture &&
        primary.textureSpaceMode != KivTextureSpaceMode::TextureSpace &&
        !fFrame.fRenderingPictureInPicture && !volumeScene) {
        fFrame.fAnalysis.fRenderAnalysisFlags |= bothPostProcessing;
    }
    if (state.crossSection.on && state.crossSection.showAvatar)
        fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_POSTPROCESS_DIVIDE_BY_ALPHA;
    // Assigned, not added: an overlay composite discards all that was gathered above, including
    // ray tracing and post-processing. This has to stay the last change to the flags.
    if (record.overlaySettings.overlayComposite)
        fFrame.fAnalysis.fRenderAnalysisFlags = KIV_RENDER_NEEDS_OPENGL;
    if (fRenderers.GL() != nullptr) {
        // The renderer gets a copy, so a flag changed in fAnalysis after this line would not reach
        // it.
        fRenderers.GL()->fRenderAnalysisFlags = fFrame.fAnalysis.fRenderAnalysisFlags;
        writelog("OK!\n");
    } else {
        writelog("ERROR: No OpenGL Rendererer!\n");
    }
}

namespace {

// Faces that the GL passes shade with the scene's transparency.
bool ShadesTransparency(const KivRenderSettings& s) {
    // Faces that are switched off can't show transparency, whatever their style. An unlit texture
    // counts only while it is visible.
    if (!s.facesOn) return false;
    return s.faceStyle == KivFaceStyle::Flat || s.faceStyle == KivFaceStyle::Smooth ||
           (s.faceStyle == KivFaceStyle::UnlitTexture && s.unlitTextureVisible);
}

bool DrawsMultiPassFaces(const KivRenderSettings& s) {
    return s.facesOn &&
           (s.faceStyle == KivFaceStyle::Cartoon || s.faceStyle == KivFaceStyle::Sketch);
}

}  // namespace

// Called only after AnalyzeRenderSettings has found a cacher, which is used here without a check.
// Both sides of a cross-section are judged, as either may show transparent faces.
void KivGLEngine::AnalyzeTransparencyAndStylizedPasses() {
    if (!fRenderers.Cacher()->fSceneHasTransparency) return;
    const KivRenderSettings& primary = fFrame.fState->settings;
    const KivRenderSettings& second = fFrame.fState->crossSection.secondSide;
    // Transparent shading is tested first and rules out the stylized passes. With a Cartoon front
    // and a Smooth second side, the frame gets the alpha post-processing and no stylized flags;
    // with Cartoon on both sides it gets the value 3 in fStylizedPassFlags.
    if (ShadesTransparency(primary) || (second.facesOn && ShadesTransparency(second))) {
        if (fFrame.fRecord->destination.pixels != nullptr) {
            writelog(
                "TRANSPARENCY: Transparency has been detected. Alpha inversion is required.\n");
        }
        fFrame.fAnalysis.fRenderAnalysisFlags |=
            KIV_POSTPROCESS_INVERT_ALPHA | KIV_POSTPROCESS_DIVIDE_BY_ALPHA;
    } else if (DrawsMultiPassFaces(primary) || DrawsMultiPassFaces(second)) {
        fFrame.fAnalysis.fStylizedPassFlags |= kStylizedPassFlags;
    }
}

// ----- Preparation -----------------------------------------------------------------------------

bool KivGLEngine::RenderPrep(int& error) {
    RenderState& state = *fFrame.fState;
    fLogPrefix.Clear();
    writelog("\n******************** RENDERING STARTS *************************** ");
    // A disabled pass returns false with kKivNoError, so the host sees success with its buffer
    // untouched. Callers must test the result and the error separately.
    if (!PassAllowedByMarkerFiles()) {
        writelog(" DISABLED BY a cookie file, bailing!\n");
        writelog("%s", kBailLine);
        error = kKivNoError;
        return false;
    }
    LogPassDescription();

    // The render area goes first: the input checks compute with the tile's size and are meaningful
    // only once it is known to be positive and within limits.
    DoValudateRenderAreaDimensions(error);
    if (error == kKivNoError) DoValidateFrameInputs(error);
    if (error != kKivNoError) {
        writelog("%s", kBailLine);
        return false;
    }
    fFrame.fFrameBegunByRender = false;
    // Refusals up to this point happen before the frame is begun, so no context has been activated
    // that would need putting back.
    if (!DoValidateEngineState()) {
        writelog("%s", kBailLine);
        ResetRowBytesForErrorDrawing(fFrame.fRecord->destination);
        KIV_SET_MEMORY_ERROR(error);
        return false;
    }
    for (float& scale : state.objectTransform.scale)
        KivAssertNonZeroScale(scale);
    BeginFrameUnlessBegun(error);
    // An error from beginning the frame skips this and the caching, and comes out through the
    // final return.
    if (error == kKivNoError && !TakeFrameGroundPlane(error)) return false;
    MarkPictureInPicture();
    if (error == kKivNoError && state.settings.faceStyle != KivFaceStyle::MaterialPreview) {
        // Runs once the frame is begun, because filling the caches needs the context that
        // DoBeginRender activated. Without a texture context the renderer is still synchronized
        // but nothing is cached.
        DoSynchronizeOpenGLRenderer();
        if (state.textureContext != nullptr) DoInitialResourceCaching(error);
    }
    return error == kKivNoError;
}

// The order of the tests decides which switch applies: an overlay layer is judged as an overlay
// whatever its face style, and the axis widget drawn alone is never refused. The quality branches
// at the end only log.
bool KivGLEngine::PassAllowedByMarkerFiles() {
    const RenderState& state = *fFrame.fState;
    const RenderRecord& record = *fFrame.fRecord;
    const uint64_t style = state.settings.faceStyle;
    if (record.overlaySettings.overlayLayer) {
        KivLogPrefix::Append("OVERLAY>");
        if (fSwitches.fDisableOverlays) return false;
        // Only reached when overlays are enabled, so a disabled overlay pass creates no renderer.
        InitializeOverlayRenderer();
    } else if (AxisWidgetAloneRequested(record)) {
        KivLogPrefix::Append("AXIS WIDGET>");
    } else if (style == KivFaceStyle::GeometryPreview) {
        KivLogPrefix::Append("GEOMETRY PREVIEW>");
        if (fSwitches.fDisableGeometryPreview) return false;
    } else if (style == KivFaceStyle::MaterialPreview) {
        KivLogPrefix::Append("MATERIAL PREVIEW>");
        if (fSwitches.fDisableMaterialPreview) return false;
    } else if (state.renderQuality == KivRenderQuality::InteractiveLow) {
        if (style != KivFaceStyle::ProjectScreenCoords) {
            KivLogPrefix::Append("INTERACTIVE> ");
            writelog("\n **************** Interactive Render Pass ************************* \n");
        }
    } else if (state.renderQuality == KivRenderQuality::Final && style != KivFaceStyle::RayTraced &&
               style != KivFaceStyle::ProjectScreenCoords) {
        writelog("--- ERROR: PASS is Final Quality, but style is not Raytraced!! (pass #%d)\n",
                 state.progressivePass);
    }
    return true;
}

void KivGLEngine::BeginFrameUnlessBegun(int& error) {
    if (!fFrame.fFrameInProgress) {
        // Marked before DoBeginRender runs, so that a begin that fails halfway is still ended by
        // SelfBegunFrameEnd.
        fFrame.fFrameBegunByRender = true;
        DoBeginRender(error);
    } else if (HostBegunFrameLostItsContext()) {
        // A release inside the host's bracket destroyed the context that its begin-render
        // prepared; drawing without one would fail every shader and leave the layer ray
        // tracing. The frame is begun again here and still ended by the host.
        writelog("The frame's context was released since begin-render: preparing it again.\n");
        DoBeginRender(error);
    }
}

bool KivGLEngine::TakeFrameGroundPlane(int& error) {
    if (fRenderers.GL() == nullptr) {
        writelog(
            "\n******************** fOpenGLRenderer==NULL, RENDERING BAILS "
            "*******************\n");
        KIV_SET_MEMORY_ERROR(error);
        return false;
    }
    const RenderRecord& record = *fFrame.fRecord;
    // The ground plane is left as it was for passes that draw only a widget or cross hair, for the
    // lighting tool and for a missing scene.
    if (!AxisWidgetAloneRequested(record) && !record.overlaySettings.crossHairOnly &&
        !fFrame.fState->lightingEffectsToolActive && fFrame.fScene != nullptr) {
        fRenderers.TakeGroundPlane(fFrame.fDisplayList);
    }
    return true;
}

void KivGLEngine::MarkPictureInPicture() {
    const RenderRecord& record = *fFrame.fRecord;
    // Cleared for every frame, so the mark can't outlast the frame that set it. A record counts as
    // a picture in a picture only when it also has no pixel buffer of its own.
    fFrame.fRenderingPictureInPicture = false;
    if (record.destination.pixels == nullptr && record.overlaySettings.pictureInPicture) {
        fFrame.fRenderingPictureInPicture = true;
        InitializeOverlayRenderer();
    }
}

// Besides writing to the log, this extends the log prefix with the pass's name. A mismatch between
// volume rendering and the scene's kind is logged but doesn't stop the frame.
void KivGLEngine::LogPassDescription() const {
    const KivRenderSettings& primary = fFrame.fState->settings;
    const RenderRecord& record = *fFrame.fRecord;
    if (primary.facesOn) {
        char name[256] = {};
        KivGetFaceStyleString(primary.faceStyle, name, sizeof(name));
        writelog("PASS %s", name);
        const bool reverseProjection =
            primary.textureSpaceMode == KivTextureSpaceMode::ReverseProjection;
        switch (primary.faceStyle) {
            case KivFaceStyle::Smooth:
                KivLogPrefix::Append(reverseProjection ? "REVERSE PROJECTION> "
                                                       : "DEFAULT SHADING> ");
                break;
            case KivFaceStyle::UnlitTexture:
                KivLogPrefix::Append("UNLIT> ");
                break;
            case KivFaceStyle::FaceIDs:
                KivLogPrefix::Append(record.overlaySettings.overlayLayer ? "OVERLAY FACE IDS> "
                                                                         : "REGULAR FACE IDS> ");
                break;
            default:
                break;
        }
    } else {
        writelog(" NO FACES ");
    }
    if (primary.edgesOn) writelog(" GL_LINES ");
    if (primary.verticesOn) writelog(" GL_POINTS ");
    if (primary.volumesOn) {
        writelog("\nPASS RenderVolume\n");
        if (fFrame.fScene == nullptr || !KivIsVolume(fFrame.fScene)) {
            writelog("ERROR: Scene is not a volume, yet Volume Rendering is requested!!! \n");
        }
        KivLogPrefix::Append("VOLUME> ");
    }
}

// The counterpart of RenderPrep for frames without GL: the same validation in the same order, but
// DoBeginRender is never called, so no context is prepared or activated.
bool KivGLEngine::RenderPrepRaytraceOnly(int& error) {
    RenderState& state = *fFrame.fState;
    fFrame.fFrameBegunByRender = false;
    DoValudateRenderAreaDimensions(error);
    if (error == kKivNoError) DoValidateFrameInputs(error);
    if (error != kKivNoError) {
        writelog("%s", kBailLine);
        return false;
    }
    if (!DoValidateEngineState()) {
        writelog("%s", kBailLine);
        ResetRowBytesForErrorDrawing(fFrame.fRecord->destination);
        KIV_SET_MEMORY_ERROR(error);
        return false;
    }
    const bool materialPreview = state.settings.faceStyle == KivFaceStyle::MaterialPreview;
    if (materialPreview) {
        KivLogPrefix::Append("MATERIAL PREVIEW>");
        if (fSwitches.fDisableMaterialPreview) {
            writelog(" DISABLED BY a cookie file, bailing!\n");
            writelog("%s", kBailLine);
            error = kKivNoError;
            return false;
        }
    }
    error = kKivNoError;
    fRenderers.TakeGroundPlane(fFrame.fDisplayList);
    // Only this mark is set, while fFrameInProgress stays false. It is enough to make
    // DrawAndReadBackFrame hand the traced frame to ReadBackSelfBegunFrame.
    if (!fFrame.fFrameInProgress) fFrame.fFrameBegunByRender = true;
    for (float& scale : state.objectTransform.scale)
        KivAssertNonZeroScale(scale);
    // Reset here because MarkPictureInPicture belongs to the GL path and isn't called on this one.
    fFrame.fRenderingPictureInPicture = false;
    DoSynchronizeOpenGLRenderer();
    if (error == kKivNoError && !materialPreview && state.textureContext != nullptr) {
        DoInitialResourceCaching(error);
    }
    return error == kKivNoError;
}

// ----- Validation ------------------------------------------------------------------------------

void KivGLEngine::DoValudateRenderAreaDimensions(int& error) {
    writelog(" ******************************************************** \n");
    error = kKivNoError;
    if (fFrame.fRecord == nullptr || fFrame.fState == nullptr) {
        error = kKivErrOutOfMemory;
        return;
    }
    const RenderDrawBuffer& b = fFrame.fRecord->destination;
    writelogDrawBuffer("", b);
    // Tile sizes are widened to 64 bits before they are multiplied or compared, so an extreme
    // rectangle shows up as too large or negative instead of wrapping round.
    const auto width = static_cast<long long>(KivTileWidth(b));
    const auto height = static_cast<long long>(KivTileHeight(b));
    // Both tile sides must be proven positive before the size check further down, which divides by
    // the height.
    if (width <= 0) {
        writelog("ERROR: Buffer Width %lld is INVALID!\n", width);
        error = kKivErrInvalidCamera;
    } else if (height <= 0) {
        writelog("ERROR: Buffer Height %lld is INVALID!\n", height);
        error = kKivErrInvalidCamera;
    } else if (b.imageWidth <= 0) {
        writelog("ERROR: Scene Size Width %d is INVALID!\n", b.imageWidth);
        error = kKivErrInvalidCamera;
    } else if (b.imageHeight <= 0) {
        writelog("ERROR: Scene Size Height %d is INVALID!\n", b.imageHeight);
        error = kKivErrInvalidCamera;
    } else if (KivImagePixels(b) > kKivLargestRenderablePixels ||
               width > kKivLargestRenderablePixels / height ||
               kKivSmallestRowBytesPerPixel * width > kKivLargestTileRowSpan) {
        writelog("ERROR: Scene Size %d x %d or tile %lld x %lld is too large to render!\n",
                 b.imageWidth, b.imageHeight, width, height);
        error = kKivErrInvalidCamera;
    } else if (!KivTileMeetsImage(b)) {
        writelog("ERROR: Tile lies outside the %d x %d scene!\n", b.imageWidth, b.imageHeight);
        error = kKivErrInvalidCamera;
    }
}

// Inputs the engine cannot render although the render area is valid, refused before any pixel
// is touched: a quality it knows no drawing for and a negative pass number (both would answer
// success with the buffer left blank), a later progressive pass of another image than its
// first (it would fail after drawing part of the host's tile over its earlier passes), a
// ray-traced frame without pixels or with rows too short for its tile (written out of
// bounds), and a document too large to trace. A tile that the document rectangle cannot
// place is the ray tracer's own refusal, as a pass it could not render.
void KivGLEngine::DoValidateFrameInputs(int& error) {
    error = kKivNoError;
    const RenderState& state = *fFrame.fState;
    const RenderDrawBuffer& b = fFrame.fRecord->destination;
    // The enumerator comes from the host's record and may hold a number outside the named values,
    // so it is compared as an integer against the first and last quality.
    const auto quality = static_cast<int>(state.renderQuality);
    if (quality < static_cast<int>(KivRenderQuality::InteractiveLow) ||
        quality > static_cast<int>(KivRenderQuality::Final)) {
        writelog("ERROR: Render quality %d is INVALID!\n", quality);
        error = kKivErrBadInput;
    } else if (state.progressivePass < 0) {
        writelog("ERROR: Pass number %d is INVALID!\n", state.progressivePass);
        error = kKivErrBadInput;
    } else if (!fRaytrace.PassKeepsFirstPassImageSize(state, b)) {
        error = kKivErrBadInput;
    } else if (PureRaytracing() && b.pixels == nullptr) {
        writelog("ERROR: A ray-traced frame needs pixels!\n");
        error = kKivErrBadInput;
    } else if (b.pixels != nullptr && FrameRayTracesIntoHostRows() && !KivRowBytesHoldTile(b)) {
        writelog("ERROR: Row bytes %d cannot hold the tile!\n", b.rowBytes);
        error = kKivErrBadInput;
    } else if (FrameRayTracesIntoHostRows() && KivDocumentPixels(b) > kKivLargestRenderablePixels) {
        // The ray tracer keeps state for every tile of the document: one larger than any
        // renderable image would take minutes and gigabytes before it drew nothing.
        writelog("ERROR: The document rectangle is too large to ray trace!\n");
        error = kKivErrInvalidCamera;
    }
    // Remembered only once every check has passed, so that a refused frame can't set the size that
    // later progressive passes are measured against.
    if (error == kKivNoError) fRaytrace.RememberFirstPassImageSize(state, b);
}

// True for blended frames as well as pure ones. It reads the analysis flags, so
// AnalyzeRenderSettings must have run for this frame.
bool KivGLEngine::FrameRayTracesIntoHostRows() const {
    return PureRaytracing() ||
           (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_RAYTRACE) != 0;
}

bool KivGLEngine::DoValidateEngineState() {
    // The axis widget drawn alone has no ray-traced form. It is refused without OpenGL, when its
    // flags hide it, or when the faces are set to the ray-traced style.
    if (fFrame.fRecord != nullptr && AxisWidgetAloneRequested(*fFrame.fRecord)) {
        const bool noOpenGL =
            fGLContextManager == nullptr || fGLContextManager->Supports().fNoOpenGL;
        if (noOpenGL) {
            writelog(
                "ERROR: we are asked to render axis widget, but GL is reported as NOT "
                "SUPPORTED.\n");
            return false;
        }
        const uint64_t flags = fFrame.fRecord->overlaySettings.axisWidget.flags;
        if ((flags & KivAxisWidgetFlags::Visible) == 0) {
            writelog(
                "ERROR: we are asked to render axis widget, but axisWidgetVisibilityFlags "
                "say it's INVISIBLE.\n");
            return false;
        }
        if (fFrame.fState != nullptr &&
            KivFacesInStyle(fFrame.fState->settings, KivFaceStyle::RayTraced)) {
            writelog(
                "ERROR: we are asked to render axis widget, but facestyle say it's RAYTRACED "
                "(????].\n");
            return false;
        }
    }
    // An exception in any earlier call keeps refusing frames for as long as the ledger holds this
    // mark. A missing record takes the same exit and logs the same message.
    if (fLedger.fExceptionThrownPreviously || fFrame.fRecord == nullptr) {
        writelog("ERROR: Engine threw an exception earlier, rendering will be canceled!\n");
        return false;
    }
    if (MeshlessOrOnlyGround(fFrame.fScene)) return true;
    // Both boxes may be repaired in place by this test, so a frame that goes on uses the corrected
    // limits of the scene and of the ground plane.
    if (!BoxUsable(fFrame.fScene->boundingBox)) {
        writelog("ERROR: fScene->globalBoundingBox is busted!..\n");
        return false;
    }
    if (fFrame.fState != nullptr && !BoxUsable(fFrame.fState->groundPlaneBox)) {
        writelog("ERROR: fRenderRecordPtr->initialBoundingBox is busted!..\n");
        return false;
    }
    return true;
}

// ----- Screen-point projection -----------------------------------------------------------------

void KivGLEngine::ProjectScreenCoordinates(int& error) {
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    RenderState& state = *fFrame.fState;
    // Nothing is drawn: the request counts as ray traced for the rest of the call.
    const KivScopedValue rayTraceOnly(state.rayTraceOnly, uint8_t{1});
    error = kKivNoError;
    // Without a center camera no point is projected and error stays kKivNoError.
    if (fFrame.fCameras.fCenterCamera != nullptr) {
        // The camera is set up for the record's own buffer first, because every projection below
        // works through it. If that fails, the points are left alone and the error goes back to
        // the host.
        SetupMainCamera(error, &fFrame.fRecord->destination, nullptr);
        if (error == kKivNoError) {
            switch (state.projectionKind) {
                case KivProjectionKind::ExtrusionConstraints:
                    // Constraint points are placed by their object's node: a request that
                    // names none cannot be answered.
                    if (state.extrusionConstraintNode == nullptr) {
                        writelog("ERROR: extrusion constraint projection names no node\n");
                        error = kKivErrBadInput;
                        break;
                    }
                    ProjectEmbovaConstraints(fFrame.fCameras.fCenterCamera,
                                             state.extrusionConstraintNode);
                    break;
                case KivProjectionKind::LightWidgets:
                    writelog("----- POINT PROJECTION ENGINE CALL! ----- \n");
                    ProjectLightWidgets();
                    break;
                default:
                    ProjectScreenPointsInto3D(fFrame.fCameras.fCenterCamera);
                    break;
            }
        }
    }
}

// ----- Frame brackets --------------------------------------------------------------------------

void KivGLEngine::DoBeginRender(int& error) {
    error = kKivNoError;
    // Set before the checks, so a begin that fails still counts as in progress. The host's
    // DoEndRender or the render call's own guard has to clear it.
    fFrame.fFrameInProgress = true;
    if (fLedger.fExceptionThrownPreviously) {
        writelog(
            "!!!!!!!!!!!!! ERROR: An Exception was thrown previously, filling the buffer "
            "with X pattern and bailing!\n");
        if (fFrame.fRecord != nullptr) ResetRowBytesForErrorDrawing(fFrame.fRecord->destination);
        KIV_SET_MEMORY_ERROR(error);
        return;
    }
    // Without OpenGL there is no context to prepare: such frames are ray traced, and asking
    // the context manager again would only repeat its refusal.
    if (FrameNeedsNoGL()) {
        writelog(
            "====================== KivGLEngine::DoBeginRender() CANCELED BECAUSE OF PURE "
            "RAYTRACING... ======================\n");
        return;
    }
    writelog(
        "====================== KivGLEngine::DoBeginRender() - preparing and activating GL "
        "context... ======================\n");
    // An error here returns before activation, so fContextActivated isn't set for a context that
    // could not be prepared.
    if (fGLContextManager != nullptr) fGLContextManager->CheckAndPrepareGLContext(error);
    if (error != kKivNoError) {
        writelog("!!!!!!!!!!!!! CheckAndPrepareGLContext raised an error\n");
        return;
    }
    // The shadow maps are made again when the shadow quality changed since the last frame;
    // they belong to the engine's own context, which is current only once it is activated, so
    // the activation comes first. A failed activation is no error: the frame goes on with
    // whatever context is current.
    const bool activated = ActivateCurrentGLContext();
    CheckAndInitializeGLShadowSupport();
    if (fFrame.fState != nullptr && fFrame.fRecord != nullptr &&
        fFrame.fState->settings.textureSpaceMode == KivTextureSpaceMode::ReverseProjection) {
        writelog("*** Reverse texture mapping ***\n");
        // Reverse projection paints back into textures, so the paint rasterizer is pointed at the
        // record's buffer. That address stays valid only while this record does.
        fRenderers.BindPaintRasterizer(&fFrame.fRecord->destination);
    }
    writelog("====================== KivGLEngine::DoBeginRender() ends ======================\n");
    // GL errors are looked up only after a successful activation; otherwise the context being
    // asked might not be the engine's.
    if (activated) KIV_CHECK_GL();
}

// Ends a frame that the host began. The pixels are fetched while the context is still current, and
// the context is put back even when the readback failed.
void KivGLEngine::DoEndRender(int& error, bool readBack) {
    error = kKivNoError;
    fFrame.fFrameInProgress = false;
    if (readBack && fFrame.fRecord != nullptr) DoGLReadback(error, &fFrame.fRecord->destination);
    if (fFrame.fState == nullptr || fFrame.fState->rayTraceOnly == 0) DeactivateCurrentGLContext();
}

bool KivGLEngine::HostBegunFrameLostItsContext() const {
    // Limited to frames the host began, as a self-begun one prepares its context within the same
    // call. Frames that need no GL are excluded, since a missing context is normal for them.
    return fFrame.fFrameInProgress && !fFrame.fFrameBegunByRender && fGLContextManager != nullptr &&
           fGLContextManager->NeedsContextCheck() && !FrameNeedsNoGL();
}

bool KivGLEngine::ActivateCurrentGLContext() {
    // Reports success without touching fContextActivated, so the matching deactivation does
    // nothing for a frame that never took a context.
    if (PureRaytracing() || fGLContextManager == nullptr) return true;
    fFrame.fContextActivated = fGLContextManager->ActivateCurrentGLContext();
    return fFrame.fContextActivated;
}

void KivGLEngine::DeactivateCurrentGLContext() {
    // A frame that fell back to the ray tracer counts as purely ray traced by its end, yet
    // the context it activated at its start must still be put back.
    if (!fFrame.fContextActivated || fGLContextManager == nullptr) return;
    // Cleared first, so a second call for the same frame returns at the check above. The frame's
    // several ends can then each call this without deactivating twice.
    fFrame.fContextActivated = false;
    fGLContextManager->DeactivateCurrentGLContext();
}
