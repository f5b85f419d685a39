// One ray-traced pass into one host tile: binding the call, deciding what the next first
// pass must rebuild, choosing film and frame buffer, rendering under the host's progress
// function and handing the pixels back.

#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIRenderer.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/rendercore/source/datasources/TulISceneDataSource.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/MarvanetoQuorProgressCallback.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

namespace {

// Absolute, not relative: widths, sizes and angles that move by no more than this count as
// unchanged and do not cause a rebuild.
constexpr float kSettingTolerance = 1e-6f;
// Used twice by DoRaytrace: as the floor of the ray epsilon and as its factor per unit of scene
// diagonal.
constexpr float kMinimumRayEpsilon = 1e-6f;
constexpr float kDefaultAdaptiveTilingThreshold = 10.0f;
constexpr int32_t kIlluminationProgressiveInterreflection = 4;
constexpr int32_t kIlluminationFirstWithoutForcedInterreflection = 3;
constexpr int kFloatPixelBytes = 16;
constexpr int kBytePixelBytes = 4;
constexpr float kPrintPreviewEdgeGrey = 0.8f;

bool IsProgressive(const RenderState& state) {
    return state.renderQuality == KivRenderQuality::Final;
}

bool IsFirstHostTileOfRender(const RenderState& state) {
    return state.progressivePass == 0 && state.hostTileCounters[0] == 0 &&
           state.hostTileCounters[1] == 0;
}

// +1 for rows stored top-down, -1 for rows stored bottom-up.
int RowDirection(int rowBytes) {
    return rowBytes < 0 ? -1 : 1;
}

// Copies rows of rowLength bytes; each stride may be negative (rows stored bottom-up).
void CopyRows(uint8_t* to, int toStride, const uint8_t* from, int fromStride, size_t rowLength,
              int rows) {
    // Row 0 is the row each pointer names, so for a negative stride the pointer must name the row
    // that lies last in memory. The row index is widened before the multiplication so that large
    // images do not overflow int. Zero or negative rows copy nothing.
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to + static_cast<ptrdiff_t>(y) * toStride,
                    from + static_cast<ptrdiff_t>(y) * fromStride, rowLength);
    }
}

// How the tile's pixels are laid out in the ray tracer's frame buffer and, afterwards, in
// the host's rows.
struct FrameLayout {
    Quor::ePixelFormat format = Quor::PIXEL_FORMAT_BGRA;
    Quor::eDataType type = Quor::UNSIGNED_BYTE;
    int pixelBytes = kBytePixelBytes;
    // Zero when the frame buffer brings its own storage for an 8- or 16-bit host; otherwise a
    // signed stride.
    int rowBytesArgument = 0;  // handed to setSizeAndFormat
    int hostRowBytes = 0;      // written back into the draw buffer
};

// The frame layout for a host buffer; false when the host's rows cannot hold the tile's
// pixels. 32-bit buffers get float rows when their rows are long enough and 8-bit rows
// otherwise; 8- and 16-bit buffers get 8-bit rows at their own stride. The sign of the
// host's row bytes is kept, so bottom-up buffers are written bottom-up.
bool ChooseFrameLayout(const RenderDrawBuffer& buffer, int width, bool progressive, bool ownStorage,
                       FrameLayout& layout) {
    const int hostStride = buffer.rowBytes;
    const int direction = RowDirection(hostStride);
    // Widened before taking the absolute value, so even the smallest int has a valid positive
    // length.
    const int64_t hostRowLength = std::abs(static_cast<int64_t>(hostStride));
    // Without host pixels there are no rows to overrun, so the length checks are waived.
    const bool hostRowsMatter = buffer.pixels != nullptr;
    if (buffer.bitsPerChannel == 32) {
        // For a width of 100 a float row needs 1600 bytes. With host row bytes of -2048 it fits
        // and both strides become -1600; with -1000 it does not, and the 8-bit fallback gives
        // -400.
        const int64_t floatRow = static_cast<int64_t>(width) * kFloatPixelBytes;
        if (floatRow <= hostRowLength || !hostRowsMatter) {
            // The stride is packed to exactly the tile's width, which drops any padding the host
            // had. Only progressive passes use RGBA order here; every other layout is BGRA.
            layout = {progressive ? Quor::PIXEL_FORMAT_RGBA : Quor::PIXEL_FORMAT_BGRA, Quor::FLOAT,
                      kFloatPixelBytes, direction * width * kFloatPixelBytes,
                      direction * width * kFloatPixelBytes};
            return true;
        }
        layout = {Quor::PIXEL_FORMAT_BGRA, Quor::UNSIGNED_BYTE, kBytePixelBytes,
                  direction * width * kBytePixelBytes, direction * width * kBytePixelBytes};
        // This point is reached only with host pixels present, since a null buffer has already
        // taken the float layout, so the check needs no waiver.
        return static_cast<int64_t>(width) * kBytePixelBytes <= hostRowLength;
    }
    layout = {Quor::PIXEL_FORMAT_BGRA, Quor::UNSIGNED_BYTE, kBytePixelBytes,
              ownStorage ? 0 : hostStride, hostStride};
    return !hostRowsMatter || static_cast<int64_t>(width) * kBytePixelBytes <= hostRowLength;
}

bool AnyElementDiffers(const float* a, const float* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (!(a[i] == b[i])) return true;  // a NaN differs from everything
    }
    return false;
}

bool DiffersBeyondTolerance(float a, float b) {
    return std::fabs(a - b) > kSettingTolerance;
}

bool IsToolPathPrinter(const char* name) {
    // These are case-sensitive prefix tests: any name that begins with one of the four words
    // matches, whatever follows it.
    return std::strncmp(name, "gcode", 5) == 0 || std::strncmp(name, "x3g", 3) == 0 ||
           std::strncmp(name, "s3g", 3) == 0 || std::strncmp(name, "makerbot", 8) == 0;
}

bool IsOpaqueEnoughMaterial(const KivDisplayList* list, int index) {
    const KivMaterial* material = KivGetMaterialDL(list, index);
    // A missing material counts as not opaque, and so does a transparency of exactly 0.5.
    return material != nullptr && material->transparency < 0.5f;
}

// Bits 2, 4 and 8 for the materials of move types 1, 2 and 3, bit 1 for the material of the
// first face of the scene's first mesh: set when the material is opaque enough to show.
uint32_t MoveTypeMask(const KivPrintSettings& print, const KivDisplayList* list,
                      const KivScene* scene) {
    uint32_t mask = 0;
    for (int moveType = 0; moveType < 3; ++moveType) {
        // Shifts 2 by 0, 1 or 2. With move types 1 and 3 and the first face opaque enough, the
        // mask is 2 + 8 + 1 = 11.
        if (IsOpaqueEnoughMaterial(list, print.moveTypeMaterial[moveType])) mask |= 2u << moveType;
    }
    // Stays 0 when the scene, its first mesh or that mesh's faces are absent, so the lowest bit is
    // then decided by material 0.
    int firstFaceMaterial = 0;
    if (scene != nullptr && !scene->meshes.empty() && scene->meshes[0] != nullptr &&
        scene->meshes[0]->faceCount > 0 && scene->meshes[0]->faces != nullptr) {
        firstFaceMaterial = scene->meshes[0]->faces[0].materialIndex;
    }
    if (IsOpaqueEnoughMaterial(list, firstFaceMaterial)) mask |= 1u;
    return mask;
}

// True when a change between the two settings needs the translated scene rebuilt: the
// primitives of edges and vertices are built once per first pass.
bool RenderSettingsNeedRebuild(const KivRenderSettings& now, const KivRenderSettings& last,
                               bool projectionChanged) {
    if (now.facesOn != last.facesOn || now.edgesOn != last.edgesOn ||
        now.verticesOn != last.verticesOn) {
        return true;
    }
    // Edge details are compared only while edges are shown. A detail changed while they are off is
    // not lost, because switching them on already forces the rebuild above.
    if (now.edgesOn) {
        if (DiffersBeyondTolerance(now.edgeWidth, last.edgeWidth) ||
            now.edgeWorldSize != last.edgeWorldSize ||
            DiffersBeyondTolerance(now.edgeCreaseAngle, last.edgeCreaseAngle) ||
            now.hideOccludedEdges != last.hideOccludedEdges || now.edgeStyle != last.edgeStyle) {
            return true;
        }
        // Edges not sized in world units depend on the projection, so a changed view makes the
        // built primitives wrong even when no setting has changed.
        if (!now.edgeWorldSize && projectionChanged) return true;
    }
    if (now.verticesOn) {
        if (DiffersBeyondTolerance(now.vertexSize, last.vertexSize) ||
            now.vertexWorldSize != last.vertexWorldSize ||
            now.hideOccludedVertices != last.hideOccludedVertices ||
            now.vertexStyle != last.vertexStyle) {
            return true;
        }
        if (!now.vertexWorldSize && projectionChanged) return true;
    }
    return false;
}

float SceneDiagonal(const KivBoundingBox& box) {
    const float dx = box.xMax - box.xMin;
    const float dy = box.yMax - box.yMin;
    const float dz = box.zMax - box.zMin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

unsigned char neverCancel(int, int) {
    // Non-zero means carry on; MarvanetoQuorProgressCallback::progress takes 0 as the request to
    // cancel.
    return 1;
}

bool MarvanetoQuorProgressCallback::progress(int done, int total) {
    if (fHostProgress == nullptr) return true;
    if (fHostProgress(done, total) == 0) {
        // Remembered because RenderPassIntoHostBuffer asks for it after the render, to tell a
        // cancelled pass from a finished one.
        fCancelled = true;
        return false;
    }
    return true;
}

bool KivRayTracer::DoRaytrace(
    const boost::shared_ptr<const TulISceneDataSource>& sceneDataSource, KivScene* scene,
    KivDisplayList* displayList, const KivRenderSettings* renderSettings,
    RenderDrawBuffer& drawBuffer, RenderState* renderState, const float (&cameraMatrix)[4][4],
    const KivBoundingBox& sceneBox, const KivClipPlane& clipPlane, bool cameraStereo,
    float eyeOffset, float focalDistance, bool anaglyph, const KivLenticularSettings* lenticular,
    unsigned char (*progress)(int, int), KivMesh* groundPlaneMesh, KivLight* previewLights,
    const boost::weak_ptr<const TulGLCachedTexture>& iblTexture,
    const KivVolumeNoiseParameters* volumeNoise, const KivPrintSettings* printSettings,
    const KivColor& ambientColour) {
    fLastPassFailed = false;
    fPassStateWord = 0;
    // Binding has to come first: it clears fProjectionChanged, which the projection refresh may
    // then set for this call.
    BindCall(sceneDataSource, scene, displayList, renderState);
    RefreshOverlayProjectionState(renderSettings, drawBuffer, scene, renderState);
    // Returns directly instead of through FailAndDropScene, which uses mpContext without a null
    // check.
    if (!mpContext || fUnusable) {
        fLastPassFailed = true;
        return false;
    }

    // Created before any setup work and asked after rendering on both paths, so that it spans the
    // whole pass. A failure it reports turns even a completed render into a failed one.
    const QuorAllocationFailureWatch memory;
    try {
        InitializeMeshRepairColorScheme();
        KeepVolumeNoise(volumeNoise);
        if (fDisplayListPtr == nullptr || fDisplayListPtr->root == nullptr ||
            fRenderStatePtr == nullptr) {
            // The thrown value does not reach the caller: the catch-all below turns every
            // exception into a dropped scene and a false result.
            throw kKivErrOutOfMemory;
        }
        bool groundMeshChanged = false;
        bool forceInterreflection = false;
        // Must precede the first-pass setup, which receives both flags, and the face style test
        // below, which reads the settings this call copies into fLastRenderSettings.
        AnalyzeRenderSettingsAndTriggerRebuildIfNecessary(groundMeshChanged, forceInterreflection,
                                                          iblTexture, printSettings, renderSettings,
                                                          groundPlaneMesh);
        const RenderState& state = *fRenderStatePtr;
        if (IsProgressive(state)) {
            writelog(
                "QUOR: PROGRESSIVE: >>>>>>>>>>>>>>>>>>>>>> Render pass #%d "
                "<<<<<<<<<<<<<<<<<<<<<<\n",
                state.progressivePass);
        }
        mpHiResFilm->setBlendRender(true);

        // Pass 0 sets the scene up and later passes reuse it. If a failure dropped the scene in
        // between, a later pass has nothing to render and fails until the host starts again at
        // pass 0.
        if (mpScene || state.progressivePass == 0) {
            if (state.progressivePass == 0) {
                SetupFirstRenderPass(drawBuffer, sceneBox, clipPlane, cameraStereo, eyeOffset,
                                     focalDistance, anaglyph, lenticular, previewLights, iblTexture,
                                     groundMeshChanged, forceInterreflection, ambientColour);
            }
        } else {
            writelog("\tQUOR: WARNING: Scene is NULL but renderpass is %d (not equal to 0)! ",
                     state.progressivePass);
            throw 1;
        }
        // Catches a first-pass setup that returned without leaving a scene, before the pointer is
        // used below.
        if (!mpScene) throw 1;

        // Scales the epsilon with the scene but never goes below the floor: a diagonal of 200
        // gives 0.0002, while a diagonal of 0.5 would give 0.0000005 and is raised to 0.000001.
        mpScene->setRayEpsilon(
            std::max(kMinimumRayEpsilon, kMinimumRayEpsilon * SceneDiagonal(sceneBox)));
        writelog("\tQUOR: Setting camera up...\n");
        // Runs on every pass, not just the first, so a reused scene gets the camera of the present
        // call and tile.
        SetupCamera(drawBuffer, cameraMatrix, cameraStereo, eyeOffset, focalDistance, anaglyph,
                    fViewLayout.fHorizontalViews, -1, 1.0f);
        SetAdaptiveTilingThreshold();

        // Face IDs take their own path: the host's progress function is not handed on and
        // RenderPassIntoHostBuffer, with its film and blending choices, is bypassed.
        if (fLastRenderSettings.faceStyle == KivFaceStyle::FaceIDs) {
            const bool rendered = DoRenderFaceIDs(drawBuffer);
            fLastPassFailed = !rendered;
            // What the ray tracer could not build is missing from the picture and from the
            // scene that later passes would reuse.
            return memory.Happened() ? FailAndDropScene() : rendered;
        }
        const bool rendered = RenderPassIntoHostBuffer(drawBuffer, progress);
        return memory.Happened() ? FailAndDropScene() : rendered;
    } catch (...) {
    }
    // Reached only through the catch above, as every path that completes the try block has
    // returned.
    return FailAndDropScene();
}

bool KivRayTracer::RenderPassIntoHostBuffer(RenderDrawBuffer& drawBuffer,
                                            unsigned char (*progress)(int, int)) {
    const RenderState& state = *fRenderStatePtr;
    AttachFilmForPass();
    Quor::Ref<Quor::IFramebuffer> framebuffer = AttachFramebufferForPass(drawBuffer);
    // A refused buffer marks the pass as failed but keeps the scene, unlike a failed render,
    // because nothing has been drawn and the scene is unaffected.
    if (!framebuffer) {
        fLastPassFailed = true;
        return false;
    }
    // The statistics gather over all host tiles and passes of one render, so they are cleared only
    // at its very first tile. The frame buffer must already be attached, since it is fetched from
    // the renderer.
    if (IsFirstHostTileOfRender(state)) mpRenderer->getFramebuffer()->resetTileStats();
    // Both cases are set explicitly because the scene outlives the pass and would otherwise keep
    // the previous call's mode.
    if (fLastRenderSettings.faceCullingOn != 0) {
        mpScene->enable(Quor::RENDER_MODE_BACKFACE_CULLING);
    } else {
        mpScene->disable(Quor::RENDER_MODE_BACKFACE_CULLING);
    }

    // True when the host's pixels were not 16-byte aligned and the pass draws into separate
    // storage, which then needs copying in and out.
    const bool ownFrame = framebuffer == mpAllocedFramebuffer;
    if (ownFrame && IsProgressive(state) && state.progressivePass > 0) {
        // The incremental film blends into the frame buffer's pixels, which must be this
        // tile's earlier passes, not the previous host tile's.
        CopyHostPixelsIntoFrame(drawBuffer, framebuffer);
    }

    // Only progressive renders can be cancelled; the others get a function that always says carry
    // on.
    Quor::Ref<MarvanetoQuorProgressCallback> callback(
        new MarvanetoQuorProgressCallback(IsProgressive(state) ? progress : neverCancel));
    // The order matters: host pixels carry divided alpha from the previous pass, so they are
    // copied in first, multiplied here, rendered and divided again before the copy back. The
    // division runs even if rendering failed, as the frame may be the host's own memory.
    framebuffer->doPreMultiplyAlpha();
    const bool rendered = RenderDrawbufferTile(drawBuffer, callback);
    framebuffer->doPostDivideAlpha();
    if (!rendered) return FailAndDropScene();

    // Done before the cancel test, so a cancelled pass also hands over what it has drawn. An
    // aligned host buffer needs no copy because the pass drew straight into it.
    if (ownFrame) CopyFramePixelsToHost(framebuffer, drawBuffer);
    if (IsProgressive(state) && !callback->Cancelled()) {
        ReportQuorTileStatistics(drawBuffer, framebuffer);
    } else {
        writelog("\tQUOR: Skipping tile statistics, they should not be needed for this mode.\n");
    }
    // Cancelling returns false but neither sets fLastPassFailed nor drops the scene here, which
    // keeps it distinct from a failure.
    if (callback->Cancelled()) {
        writelog("\tQUOR DoRaytrace() is done, raytracing has been CANCELED!, returning %d\n", 0);
        return false;
    }
    writelog(
        "\tQUOR DoRaytrace() is done, raytracing has finished properly, not canceled, "
        "returning %d\n",
        1);
    return true;
}

void KivRayTracer::BindCall(const boost::shared_ptr<const TulISceneDataSource>& sceneDataSource,
                            KivScene* scene, KivDisplayList* displayList,
                            RenderState* renderState) {
    fDisplayListPtr = displayList;
    fRenderStatePtr = renderState;
    fScenePtr = scene;
    fProjectionChanged = false;
    fSceneDataSource = sceneDataSource;
    // Cleared first so that a call without a data source does not go on using the previous call's
    // geometries.
    fSceneGeometryList.reset();
    if (sceneDataSource) fSceneGeometryList = sceneDataSource->SceneGeometries();
}

void KivRayTracer::RefreshOverlayProjectionState(const KivRenderSettings* renderSettings,
                                                 const RenderDrawBuffer& drawBuffer,
                                                 KivScene* scene, RenderState* renderState) {
    // Screen-sized edges and vertices depend on the projection of the whole canvas.
    if (renderSettings != nullptr && (renderSettings->edgesOn || renderSettings->verticesOn)) {
        // Works on a copy whose tile is the whole document. With the real tile rectangle each host
        // tile would have its own projection and look like a view change, and the host's buffer
        // description would be altered.
        RenderDrawBuffer wholeCanvas = drawBuffer;
        wholeCanvas.tileRect = drawBuffer.documentRect;
        if (renderState != nullptr) renderState->canvasRect = drawBuffer.documentRect;
        fViewServices.FillProjection(fOverlayProjectionStateForTransformationMatrices, renderState,
                                     scene, &wholeCanvas);
        // Compares the 16 floats of the projection-view matrix exactly, without a tolerance.
        if (AnyElementDiffers(
                fOverlayProjectionStateForTransformationMatrices.projectionView.data(),
                fLastOverlayProjectionStateForTransformationMatrices.projectionView.data(), 16)) {
            fProjectionChanged = true;
        }
    }
    // Also runs when edges and vertices are off. The current state is then the last one computed,
    // so switching them on later compares against that older view.
    fLastOverlayProjectionStateForTransformationMatrices =
        fOverlayProjectionStateForTransformationMatrices;
}

void KivRayTracer::KeepVolumeNoise(const KivVolumeNoiseParameters* volumeNoise) {
    constexpr int kStrength = 3;  // the value that a switched-off noise must not apply
    if (volumeNoise != nullptr) {
        fVolumeNoiseParameters = *volumeNoise;
        // Readers of the values need not look at the switch: the strength is zeroed in the kept
        // copy and the caller's struct is untouched. With no parameters at all, the other values
        // stay from an earlier call.
        if (fVolumeNoiseParameters.on == 0) fVolumeNoiseParameters.values[kStrength] = 0.0f;
    } else {
        fVolumeNoiseParameters.on = 0;
        fVolumeNoiseParameters.values[kStrength] = 0.0f;
    }
}

bool KivRayTracer::FailAndDropScene() {
    fLastPassFailed = true;
    // Requires a non-null mpContext, which DoRaytrace checks before anything can lead here.
    // Clearing mpScene makes later passes fail until a pass 0 sets the scene up again.
    try {
        writelog(
            "\tQUOR: Setup or render failed.  Exception caught.  Attempting to destroy "
            "scene.\n");
        fQuorMeshes.Clear();
        ClearTexturesAndShaders();
        mpContext->freeTemporaryMemory();
        mpScene = nullptr;
    } catch (...) {
        // If the cleanup itself throws, the state is unknown, so later DoRaytrace calls are turned
        // away at their first check.
        fUnusable = true;
    }
    // Always false, so callers can return this call's result as their own.
    return false;
}

void KivRayTracer::SetAdaptiveTilingThreshold() {
    // In progressive interreflection the host's value counts fourfold: 2.5 gives 10, the same as
    // the fixed threshold of the other modes.
    const float threshold =
        fLastRenderSettings.illuminationValue == kIlluminationProgressiveInterreflection
            ? 4.0f * fRenderStatePtr->adaptiveTiling
            : kDefaultAdaptiveTilingThreshold;
    const int index = mpRenderer->getParamIndex("adaptive tiling threshold");
    // Not fatal: the pass goes on with whatever threshold the renderer already has.
    if (index < 0) {
        writelog("\tQUOR: WARNING: Adaptive Tiling Threshold parameter not found!\n");
        return;
    }
    writelog("\tQUOR: Setting Adaptive Tiling Threshold to %f...\n", threshold);
    mpRenderer->setParam(index, &threshold, 1);
}

void KivRayTracer::AttachFilmForPass() {
    const RenderState& state = *fRenderStatePtr;
    // Undoes the blending that DoRaytrace switched on before the setup. From here only progressive
    // passes after the first blend; pass 0 must overwrite, as there is nothing earlier to add to.
    mpHiResFilm->setBlendRender(false);
    if (IsProgressive(state)) {
        if (state.progressivePass > 0) mpHiResFilm->setBlendRender(true);
        mpHiResFilm->setBlendIteration(state.progressivePass);
        mpRenderer->setFilm(mpHiResFilm);
    } else if (fLastRenderSettings.illuminationValue == kIlluminationProgressiveInterreflection) {
        // A single-pass render with this illumination uses the same film as progressive ones, but
        // with blending left off.
        mpRenderer->setFilm(mpHiResFilm);
    } else {
        mpLoResFilm->setBlendRender(false);
        mpRenderer->setFilm(mpLoResFilm);
    }
}

Quor::Ref<Quor::IFramebuffer> KivRayTracer::AttachFramebufferForPass(RenderDrawBuffer& drawBuffer) {
    // An address ending in 8, such as 0x1008, leaves a remainder of 8 and selects the separate
    // buffer. A null pointer counts as aligned, so the frame buffer is then given no host memory.
    const bool aligned = reinterpret_cast<uintptr_t>(drawBuffer.pixels) % 16 == 0;
    Quor::Ref<Quor::IFramebuffer> framebuffer = aligned ? mpFramebuffer : mpAllocedFramebuffer;
    const int width = drawBuffer.tileRect.right - drawBuffer.tileRect.left;
    const int height = drawBuffer.tileRect.bottom - drawBuffer.tileRect.top;
    FrameLayout layout;
    // Both are refused before the frame touches a pixel of the host's.
    if (!KivDocumentRectPlacesTile(drawBuffer)) {
        writelog("\tQUOR: ERROR: The canvas rectangle cannot place the tile, bailing...\n");
        return nullptr;
    }
    const bool rowsFit = drawBuffer.pixels == nullptr || KivRowBytesHoldTile(drawBuffer);
    if (!rowsFit ||
        !ChooseFrameLayout(drawBuffer, width, IsProgressive(*fRenderStatePtr), !aligned, layout)) {
        writelog("\tQUOR: ERROR: Host rows of %d bytes cannot hold %d pixels, bailing...\n",
                 drawBuffer.rowBytes, width);
        return nullptr;
    }
    if (!framebuffer->setSizeAndFormat(
            width, height, layout.format, layout.type, Quor::DEPTH_FORMAT_NONE, Quor::FLOAT,
            aligned ? drawBuffer.pixels : nullptr, layout.rowBytesArgument)) {
        writelog(
            "\tQUOR: Framebuffer setSizeAndFormat returned false, usually means out of "
            "memory, bailing...\n");
        return nullptr;
    }
    // Zero since the start of DoRaytrace, so a non-zero word shows that a frame layout was
    // accepted, as far as the format's own value is not zero.
    fPassStateWord = layout.format;
    // Tells the host the stride its rows really have after this pass. For 32-bit buffers it can
    // shrink, say from 1700 to 1600 for 100 float pixels, and the copy helpers rely on the new
    // value.
    drawBuffer.rowBytes = layout.hostRowBytes;
    mpRenderer->setFramebuffer(framebuffer);
    return framebuffer;
}

void KivRayTracer::CopyHostPixelsIntoFrame(const RenderDrawBuffer& drawBuffer,
                                           Quor::Ref<Quor::IFramebuffer> framebuffer) {
    auto* frame = static_cast<uint8_t*>(framebuffer->getRawData());
    if (drawBuffer.pixels == nullptr || frame == nullptr) return;
    const int rowLength = std::abs(framebuffer->getRowBytes());
    // The host stride is the one AttachFramebufferForPass wrote back, which is how the earlier
    // passes of this tile were stored.
    CopyRows(frame, framebuffer->getRowBytes(), drawBuffer.pixels, drawBuffer.rowBytes,
             static_cast<size_t>(rowLength), framebuffer->getHeight());
}

void KivRayTracer::CopyFramePixelsToHost(Quor::Ref<Quor::IFramebuffer> framebuffer,
                                         RenderDrawBuffer& drawBuffer) {
    const auto* frame = static_cast<const uint8_t*>(framebuffer->getRawData());
    const int rows = drawBuffer.tileRect.bottom - drawBuffer.tileRect.top;
    // An empty or inverted tile rectangle has no rows to hand over.
    if (drawBuffer.pixels == nullptr || frame == nullptr || rows < 1) return;
    const int rowLength = std::abs(framebuffer->getRowBytes());
    CopyRows(drawBuffer.pixels, drawBuffer.rowBytes, frame, framebuffer->getRowBytes(),
             static_cast<size_t>(rowLength), rows);
}

void KivRayTracer::AnalyzeRenderSettingsAndTriggerRebuildIfNecessary(
    bool& groundMeshChanged, bool& forceInterreflection,
    const boost::weak_ptr<const TulGLCachedTexture>& iblTexture,
    const KivPrintSettings* printSettings, const KivRenderSettings* renderSettings,
    KivMesh* groundPlaneMesh) {
    if (renderSettings == nullptr) throw kKivErrOutOfMemory;
    const RenderState& state = *fRenderStatePtr;

    // Compares addresses only, and by itself requests no rebuild: the result goes to the
    // first-pass setup as a separate flag.
    groundMeshChanged = groundPlaneMesh != fGroundPlaneMesh;
    fGroundPlaneMesh = groundPlaneMesh;

    WalkDisplayListAndFindImageBasedLight(fDisplayListPtr->root);
    fEnvironment.fHasIBLTextureKey =
        GetIBLTextureTextureKeyFromDisplayList(fEnvironment.fIBLTextureKey, fDisplayListPtr);
    // Forced only for an image-based light whose texture is gone, outside the material preview.
    // The unsigned comparison admits 0, 1 and 2 only; a negative value turns into a huge one and
    // is left out.
    forceInterreflection =
        fEnvironment.fIBLLight != nullptr && iblTexture.expired() && !IsMaterialPreview() &&
        static_cast<uint32_t>(state.settings.illuminationValue) <
            static_cast<uint32_t>(kIlluminationFirstWithoutForcedInterreflection);

    bool rebuild = false;
    // Stores the new state and requests a rebuild if it differs. The request is never withdrawn,
    // so one change among many is enough.
    const auto keep = [&rebuild](bool& stored, bool now) {
        if (stored != now) rebuild = true;
        stored = now;
    };
    const bool printPreview = state.printPreviewSurfaceDetail != nullptr;
    keep(fPrintPreview.f3DPrintPreview, printPreview);
    // Skipped in the print preview, so the stored switch keeps its value from before and is
    // compared again on leaving.
    if (!printPreview) keep(fEnvironment.fGlobalEnvironmentOff, state.globalEnvironmentOff != 0);
    const bool geometryPreview = state.geometryPreviewMaterialSwitch != 0;
    keep(fPrintPreview.fGeometryPreviewMaterial, geometryPreview);
    // Compares the stamp bit by bit as a 64-bit word, so the list is synchronized only when the
    // stamp has changed.
    if (geometryPreview && std::bit_cast<uint64_t>(fPrintPreview.fGeometryPreviewMaterialStamp) !=
                               state.geometryPreviewStamp) {
        SynchronizeGeometryPreviewMaterialList();
    }
    const bool severalExtruders = printSettings != nullptr && printSettings->extruderCount > 1;
    keep(fPrintPreview.fSeveralExtruders, severalExtruders);
    const bool twoTone = printSettings != nullptr && printSettings->twoTone != 0;
    keep(fPrintPreview.fTwoTone, twoTone);

    if (!printPreview && !geometryPreview && !severalExtruders && !twoTone) {
        fPrintPreview.fIncludeFaceRepairType = false;
        // Leaving the print preview leaves tool-path mode too: the meshes come back.
        keep(fPrintPreview.fToolPathPreview, false);
    } else {
        fPrintPreview.fIncludeFaceRepairType = state.meshRepairDisplay != 0;
        // Only the pointer is kept, and it may be null, so the caller's settings must outlive its
        // use.
        fPrintPreview.fPrintSettingsPtr = printSettings;
        // The repair display takes precedence over tool paths. The null test must come before the
        // printer name is read.
        const bool toolPath = !fPrintPreview.fIncludeFaceRepairType && printSettings != nullptr &&
                              state.printerCode != 0 &&
                              IsToolPathPrinter(printSettings->printerName);
        keep(fPrintPreview.fToolPathPreview, toolPath);
        if (toolPath) {
            const uint32_t mask = MoveTypeMask(*printSettings, fDisplayListPtr, fScenePtr);
            // Checked only in tool-path mode, so a change in material opacity causes no rebuild
            // through the mask elsewhere.
            if (mask != fPrintPreview.fMoveTypeMask) rebuild = true;
            fPrintPreview.fMoveTypeMask = mask;
        }
    }

    // Has to run before the next assignment, which overwrites the settings it compares against.
    if (RenderSettingsNeedRebuild(*renderSettings, fLastRenderSettings, fProjectionChanged)) {
        rebuild = true;
    }
    fLastRenderSettings = *renderSettings;
    if (fPrintPreview.f3DPrintPreview) {
        // Changes only the kept copy. The rebuild test does not look at the edge colour, so this
        // grey does not cause a rebuild on the next call.
        fLastRenderSettings.edgeColor = {kPrintPreviewEdgeGrey, kPrintPreviewEdgeGrey,
                                         kPrintPreviewEdgeGrey};
    }
    // Only ever raised here, not cleared. A change noticed in a later pass would otherwise be
    // lost, since the next call compares against the settings already stored.
    if (rebuild) fRecreateTexturesAndShaders = true;
}
