/*
 * Runs a named graph of drawing passes over a frame's view in square tiles of 488 pixels.
 * SwitchToGraph sets the name; Run then loads the graph if none is held and picks a path by render
 * quality: a grid of tiles, or one tile over a shrunken description of the view. Both paths end in
 * EngageTile, which hands the master renderer its tile before the graph runs. The graph is built
 * on a raw pointer to that renderer, so the renderer is made first and destroyed last.
 */
#include "engine/gl/engine/KivGLMultiPassDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

constexpr char kRule[] = ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>\n";

int32_t Scaled(int32_t value, float scale) {
    return static_cast<int32_t>(KivRoundF(static_cast<float>(value) * scale));
}

// Scales the four edges, not the size, so rectangles that share an edge still share it after
// rounding. The width may differ by a pixel from the scaled width.
KivVRect Scaled(const KivVRect& r, float scale) {
    return KivVRect{Scaled(r.top, scale), Scaled(r.left, scale), Scaled(r.bottom, scale),
                    Scaled(r.right, scale)};
}

}  // namespace

KivGLMultiPassDriver::~KivGLMultiPassDriver() = default;

KivMasterRenderer* KivGLMultiPassDriver::Renderer() {
    if (fMultiPassRenderer == nullptr)
        fMultiPassRenderer =
            KivMakeComponent<KivMasterRenderer>(&fEngine, gShaderProviderCallbackPtr);
    return fMultiPassRenderer.get();
}

void KivGLMultiPassDriver::ReleaseGPUResources() {
    if (fMultiPassGraph != nullptr) fMultiPassGraph->ReleaseGPUResources();
    if (fMultiPassRenderer != nullptr) fMultiPassRenderer->ReleaseGPUResources();
}

void KivGLMultiPassDriver::Destroy() {
    // Their programs, textures and framebuffer go first: destroying them releases nothing.
    ReleaseGPUResources();
    Forget();
}

void KivGLMultiPassDriver::Forget() {
    writelog("Deleting MultiPass Graph..\n");
    // The graph holds the renderer's raw pointer, so it goes first. fGraphName stays, and the next
    // Run loads the same graph again.
    fMultiPassGraph.reset();
    writelog("Deleting MultiPass Renderer... \n");
    fMultiPassRenderer.reset();
}

void KivGLMultiPassDriver::Run(int& err, const KivGLFrameContext& frame) {
    LoadGraph();
    const RenderDrawBuffer& buffer = frame.fRecord->destination;
    if (frame.fState->renderQuality != KivRenderQuality::InteractiveLow)
        EngageTiles(err, buffer);
    else
        EngageReduced(err, frame);
}

void KivGLMultiPassDriver::SwitchToGraph(const char* graphName) {
    if (graphName == nullptr) graphName = "";
    // Compares as many characters as the copy below can keep (255), so a longer name still matches
    // its own truncated copy and does not rebuild the graph on each call.
    if (std::strncmp(fGraphName, graphName, kGraphNameLength) == 0) return;
    Destroy();
    std::snprintf(fGraphName, sizeof fGraphName, "%s", graphName);
}

void KivGLMultiPassDriver::LoadGraph() {
    // Makes sure fMultiPassRenderer is set, because the graph's construction below takes its
    // pointer.
    Renderer();
    if (fMultiPassGraph != nullptr) return;
    writeXMLlogSetLogPath("kivxmllog");
    fMultiPassGraph = KivMakeComponent<KivMultiPassGraph>(fMultiPassRenderer.get());
    if (!fMultiPassGraph->InitializeFromXMLfile(fGraphName)) {
        // A graph the host could not give is not kept: the next frame reads it again.
        fMultiPassGraph.reset();
        throw static_cast<int>(kKivErrBadInput);
    }
}

// The last row and column keep their size past the buffer's edge. Every tile runs and gives
// the frame its code, so the last tile's code is the frame's.
void KivGLMultiPassDriver::EngageTiles(int& err, const RenderDrawBuffer& buffer) {
    const KivVRect& r = buffer.tileRect;
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    // Rounds up: a width of 1000 gives (1000 + 487) / 488 = 3 columns, starting at 0, 488 and 976.
    // A width of 0 gives none, so no tile runs and err keeps its value.
    const int32_t across = (width + kTileSide - 1) / kTileSide;
    const int32_t down = (height + kTileSide - 1) / kTileSide;
    for (int32_t row = 0; row < down; ++row)
        for (int32_t column = 0; column < across; ++column) {
            const KivVRect tile{r.top + row * kTileSide, r.left + column * kTileSide,
                                r.top + (row + 1) * kTileSide, r.left + (column + 1) * kTileSide};
            EngageTile(err, buffer, tile);
        }
}

void KivGLMultiPassDriver::EngageTile(int& err, const RenderDrawBuffer& buffer,
                                      const KivVRect& tile) {
    // A GL error that earlier drawing left would cancel the tile.
    const int32_t stale = KivDrainGLErrors();
    if (stale > 0) writelog("Multi-pass tile: %d earlier GL errors cleared\n", stale);
    fMultiPassRenderer->SetTileForRendering(buffer, tile);
    // Each tile starts from a clean code, so a failure in one tile is not passed into the graph's
    // run for the next.
    int code = kKivNoError;
    fMultiPassGraph->Engage(code);
    err = code;
}

void KivGLMultiPassDriver::EngageReduced(int& err, const KivGLFrameContext& frame) {
    const RenderDrawBuffer& buffer = frame.fRecord->destination;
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
    // Guards the division below. A view with just one empty side still passes, since the longer
    // side counts.
    if (longer <= 0) throw static_cast<int>(kKivErrInvalidCamera);
    // A view of 1952 x 976 gets 488 / 1952 = 0.25 and becomes 488 x 244. A view smaller than a
    // tile is enlarged: a longer side of 244 gives 2.
    const float scale = static_cast<float>(kTileSide) / static_cast<float>(longer);
    fReduced.tileRect = Scaled(buffer.tileRect, scale);
    fReduced.documentRect = Scaled(buffer.documentRect, scale);
    fReduced.imageWidth = Scaled(buffer.imageWidth, scale);
    fReduced.imageHeight = Scaled(buffer.imageHeight, scale);
    // The scene rectangle has to be in the same reduced pixels as fReduced while the tile runs, so
    // this object must live until after EngageTile.
    const KivScopedValue<KivVRect> background(frame.fState->sceneRect,
                                              Scaled(frame.fState->sceneRect, scale));
    writelog("New BUFFER!\n");
    writelogRect("NewTileRect", fReduced.tileRect);
    writelogRect("NewAllTileRect", fReduced.documentRect);
    writelog("New SceneSize %d %d\n", fReduced.imageWidth, fReduced.imageHeight);
    EngageTile(err, fReduced, fReduced.tileRect);
}
