// The engine's multi-pass entries: the sketch and cartoon styles drawn through an
// XML-described graph of passes, tile by tile, then the scene's depth laid into the frame for
// the overlays; and what the graph's master renderer asks of the engine.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLLenticularRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// Final-quality tiles, and the longer side of the one interactive tile: inside the master
// renderer's 512-pixel window each leaves a margin of 12 pixels for filters.
constexpr int32_t kMultiPassTileSide = 488;
constexpr char kSketchGraph[] = "ctl_render.xml";
constexpr char kCartoonGraph[] = "ctl_toon.xml";
constexpr char kRule[] = ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>\n";

int32_t Scaled(int32_t value, float scale) {
    return static_cast<int32_t>(KivRoundF(static_cast<float>(value) * scale));
}

KivVRect Scaled(const KivVRect& r, float scale) {
    return KivVRect{Scaled(r.top, scale), Scaled(r.left, scale), Scaled(r.bottom, scale),
                    Scaled(r.right, scale)};
}

}  // namespace

KivMasterRenderer* KivGLEngine::GetMultiPassRenderer() {
    if (fMultiPassRenderer == nullptr)
        fMultiPassRenderer = KivMakeComponent<KivMasterRenderer>(this, KivShaderSourceProvider());
    return fMultiPassRenderer.get();
}

void KivGLEngine::ReleaseMultiPassGPUResources() {
    if (fMultiPassGraph != nullptr) fMultiPassGraph->ReleaseGPUResources();
    if (fMultiPassRenderer != nullptr) fMultiPassRenderer->ReleaseGPUResources();
}

void KivGLEngine::DestroyMultiPassGraph() {
    // Their programs, textures and framebuffer go first: destroying them releases nothing.
    ReleaseMultiPassGPUResources();
    writelog("Deleting MultiPass Graph..\n");
    fMultiPassGraph.reset();
    writelog("Deleting MultiPass Renderer... \n");
    fMultiPassRenderer.reset();
}

void KivGLEngine::SceneRendererDispatcher(int& err) {
    err = kKivNoError;
    if (fRenderState == nullptr) return;
    const uint64_t style = fRenderState->settings.faceStyle;
    if (style == KivFaceStyle::Sketch) {
        RenderXMLMultiPass(err, kSketchGraph);
    } else if (style == KivFaceStyle::Cartoon) {
        RenderXMLMultiPass(err, kCartoonGraph);
    } else if (fOpenGLRenderer != nullptr) {
        fOpenGLRenderer->RenderScene(err);
    }
}

void KivGLEngine::RenderXMLMultiPass(int& err, const char* graphName) {
    err = kKivNoError;
    if (fRenderRecordPtr == nullptr || fRenderState == nullptr) return;
    // A scene image of a graph that still sees a graph style (the cross section's side, say)
    // would enter the graph again without end: inside a graph the scene is drawn plain.
    if (StRenderingMultiPass::RenderingMultiPass()) {
        if (fOpenGLRenderer != nullptr) fOpenGLRenderer->RenderScene(err);
        return;
    }
    // The graph's scene images are drawn in the shadows of this view.
    if (ShadowBuffersNeedUpdate()) RenderShadowBuffers(err);
    if (graphName == nullptr) graphName = "";
    if (std::strncmp(fMultiPassGraphName, graphName, kMultiPassGraphNameLength) != 0) {
        DestroyMultiPassGraph();
        std::snprintf(fMultiPassGraphName, sizeof fMultiPassGraphName, "%s", graphName);
    }
    try {
        LoadMultiPassGraph();
        const RenderDrawBuffer& buffer = fRenderRecordPtr->destination;
        if (fRenderState->renderQuality != KivRenderQuality::InteractiveLow)
            EngageMultiPassTiles(err, buffer);
        else
            EngageMultiPassReduced(err, buffer);
    } catch (int code) {
        writelog("ERROR!!!!: Multi-pass rendering threw %d, badness....\n", code);
        err = code;
        return;
    } catch (...) {
        writelog("ERROR!!!!: Multi-pass rendering threw , badness.....\n");
        err = kKivErrOutOfMemory;
        return;
    }
    LayMultiPassDepthForOverlays();
}

void KivGLEngine::LoadMultiPassGraph() {
    GetMultiPassRenderer();
    if (fMultiPassGraph != nullptr) return;
    writeXMLlogSetLogPath("kivxmllog");
    fMultiPassGraph = KivMakeComponent<KivMultiPassGraph>(fMultiPassRenderer.get());
    if (!fMultiPassGraph->InitializeFromXMLfile(fMultiPassGraphName)) {
        // A graph the host could not give is not kept: the next frame reads it again.
        fMultiPassGraph.reset();
        throw static_cast<int>(kKivErrBadInput);
    }
}

// Tiles of 488 pixels row by row from the top-left corner; the last row and column keep
// their size past the buffer's edge. Every tile runs and gives the frame its code, so the
// last tile's code is the frame's.
void KivGLEngine::EngageMultiPassTiles(int& err, const RenderDrawBuffer& buffer) {
    const KivVRect& r = buffer.tileRect;
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    const int32_t across = (width + kMultiPassTileSide - 1) / kMultiPassTileSide;
    const int32_t down = (height + kMultiPassTileSide - 1) / kMultiPassTileSide;
    for (int32_t row = 0; row < down; ++row)
        for (int32_t column = 0; column < across; ++column) {
            const KivVRect tile{
                r.top + row * kMultiPassTileSide, r.left + column * kMultiPassTileSide,
                r.top + (row + 1) * kMultiPassTileSide, r.left + (column + 1) * kMultiPassTileSide};
            EngageMultiPassTile(err, buffer, tile);
        }
}

void KivGLEngine::EngageMultiPassTile(int& err, const RenderDrawBuffer& buffer,
                                      const KivVRect& tile) {
    // A GL error that earlier drawing left would cancel the tile.
    const int32_t stale = KivDrainGLErrors();
    if (stale > 0) writelog("Multi-pass tile: %d earlier GL errors cleared\n", stale);
    fMultiPassRenderer->SetTileForRendering(buffer, tile);
    int code = kKivNoError;
    fMultiPassGraph->Engage(code);
    err = code;
}

// One tile: the whole view scaled so that its longer side is 488 pixels.
void KivGLEngine::EngageMultiPassReduced(int& err, const RenderDrawBuffer& buffer) {
    static RenderDrawBuffer reduced;
    const KivVRect& r = buffer.tileRect;
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    writelog("%s", kRule);
    writelog("Interactive mode kRenderQualityLow. Let's take a look at our tiles!\n");
    writelog("%s", kRule);
    writelogRect("TileRect", buffer.tileRect);
    writelogRect("AllTileRect", buffer.documentRect);
    writelog("SceneSize %d %d\n", buffer.imageWidth, buffer.imageHeight);
    writelog("TileSize  %d %d\n", width, height);
    writelog("%s", kRule);
    const int32_t longer = std::max(width, height);
    if (longer <= 0) throw static_cast<int>(kKivErrInvalidCamera);
    const float scale = static_cast<float>(kMultiPassTileSide) / static_cast<float>(longer);
    reduced.tileRect = Scaled(buffer.tileRect, scale);
    reduced.documentRect = Scaled(buffer.documentRect, scale);
    reduced.imageWidth = Scaled(buffer.imageWidth, scale);
    reduced.imageHeight = Scaled(buffer.imageHeight, scale);
    const KivScopedValue<KivVRect> background(fRenderState->sceneRect,
                                              Scaled(fRenderState->sceneRect, scale));
    writelog("New BUFFER!\n");
    writelogRect("NewTileRect", reduced.tileRect);
    writelogRect("NewAllTileRect", reduced.documentRect);
    writelog("New SceneSize %d %d\n", reduced.imageWidth, reduced.imageHeight);
    EngageMultiPassTile(err, reduced, reduced.tileRect);
}

// The overlays drawn after the graph are hidden by the scene: its depth, without colour.
void KivGLEngine::LayMultiPassDepthForOverlays() {
    if (fOpenGLRenderer == nullptr) return;
    KivRenderMode mode = fOpenGLRenderer->CurrentRenderMode();
    mode.fKind = KivRenderModeKind::Faces;
    mode.fStyle = KivFaceStyle::DepthNoColor;
    mode.fPolygonOffset = false;
    mode.fSingleMode = true;
    fOpenGLRenderer->BindRenderMode(mode);
    fOpenGLRenderer->BindEngineInfo(fCenterCamera, fRenderState, HardwareSupportFlags());
    int err = kKivNoError;
    fOpenGLRenderer->RenderScene(err);
}

RenderRecord* KivGLEngine::MultiPassRenderRecord() const {
    return fRenderRecordPtr;
}

boost::shared_ptr<TulCamera> KivGLEngine::MultiPassCenterCamera() const {
    return fCenterCamera;
}

void KivGLEngine::MultiPassRenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera) {
    RenderCameraView(err, camera, nullptr);
}

bool KivGLEngine::MultiPassNeedsInvisibleShadowCatchers() const {
    return NeedToRenderInvisibleShadowCatchersAndReflectors();
}

void KivGLEngine::SetMultiPassShadowCatcherSwitch(bool on) {
    if (fOpenGLRenderer != nullptr) fOpenGLRenderer->fIncludeInvisibleCatchers = on;
}

void KivGLEngine::MultiPassResetTextureState() {
    ZeroGLState();
}

uint32_t KivGLEngine::MultiPassSketchPatternTexture() {
    if (fShaderTextureCacher == nullptr) return kKivNoGLName;
    const boost::shared_ptr<const TulGLCachedTexture> pattern =
        fShaderTextureCacher->GetCachedSketchPatternTexture().lock();
    return pattern != nullptr ? pattern->GetGLID() : kKivNoGLName;
}

void KivGLEngine::MultiPassRenderAlioscopyMixer(uint32_t texture,
                                                const RenderDrawBuffer* destination) {
    // The graph's texture holds the views: the mixer draws over the graph's current target,
    // sized by the destination's tile.
    if (fLenticularRenderer != nullptr)
        fLenticularRenderer->RenderAlioscopyMixerResult(texture, destination, nullptr);
}

// The graph's final kernel encodes its pixels as the read-back will decode them, so these are
// the read-back's own bits. The stylised-pass word that sketch and cartoon faces over
// transparent materials raise is not: read-back leaves such pixels as they are, and a look
// encoded by it would reach the host with its alpha inverted.
static_assert(kKivMultiPassInvertAlpha == KIV_POSTPROCESS_INVERT_ALPHA &&
              kKivMultiPassDivideAlpha == KIV_POSTPROCESS_DIVIDE_BY_ALPHA);
uint32_t KivGLEngine::MultiPassAlphaFlags() const {
    return fFrameAnalysis.fRenderAnalysisFlags &
           (kKivMultiPassInvertAlpha | kKivMultiPassDivideAlpha);
}

uint32_t KivGLEngine::MultiPassRenderPassFlags() const {
    // The analysis asks for alpha inversion where GL is blended with ray tracing or alpha
    // needs correcting; without destination pixels it only means the frame goes to a view.
    const bool pixels = fRenderRecordPtr != nullptr && fRenderRecordPtr->destination.pixels;
    const bool corrected =
        (fFrameAnalysis.fRenderAnalysisFlags & KIV_POSTPROCESS_INVERT_ALPHA) != 0;
    return pixels && corrected ? kKivRenderPassNeedsAlphaCorrection : 0;
}

void KivGLEngine::MultiPassEvaluationScope(bool entering) {
    const int32_t step = entering ? 1 : -1;
    StReverseCullingSide::gCullingSideReversed += step;
    StRenderingMultiPass::gRenderingMultiPass += step;
}
