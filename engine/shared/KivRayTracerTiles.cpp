// One host tile mapped onto the ray tracer's renderer: its place in the canvas, the slice
// of the canvas that each side-by-side view owns, the face-ID image for picking, and the
// tile statistics of a progressive pass handed back to the host.

#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/math/GmlMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivLog.h"
#include "engine/quor/src/Core/QuorProgressCallback.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIRenderer.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "state/source/KivActiveQuorTiles.h"
#include "state/source/KivRenderStateMultiView.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

namespace {

constexpr float kSingularReciprocalDeterminant = 1e-20f;
constexpr int kFaceIDPixelBytes = 4;
// The framebuffer holds four floats a pixel, of which the first carries the face id; the host gets
// that one alone, in four bytes.
constexpr int kFloatPixelFloats = 4;

// The tile and the canvas in the renderer's terms (canvas coordinates).
struct TilePlacement {
    int width = 0;   // W
    int height = 0;  // H
    int x = 0;       // X
    int y = 0;       // Y
    int canvasWidth = 0;
    int canvasHeight = 0;
};

// Edges are half-open, so a size is a plain difference. With a canvas from 100 to 1100 and a tile
// from 300 to 556, the width is 256, x is 200 and the canvas width is 1000. Nothing is clamped or
// checked here; RenderDrawbufferTile refuses an empty canvas.
TilePlacement PlaceTile(const RenderDrawBuffer& buffer) {
    const KivVRect& tile = buffer.tileRect;
    const KivVRect& canvas = buffer.documentRect;
    return {tile.right - tile.left, tile.bottom - tile.top,     tile.left - canvas.left,
            tile.top - canvas.top,  canvas.right - canvas.left, canvas.bottom - canvas.top};
}

void LogTileRequest(const RenderDrawBuffer& buffer, const TilePlacement& p) {
    const KivVRect& tile = buffer.tileRect;
    const KivVRect& canvas = buffer.documentRect;
    writelog("\tQUOR: Requested Tile Information:\n");
    writelog("\tQUOR: \tTile Size (%d x %d)\n", p.width, p.height);
    writelog("\tQUOR: \tFramereader size (%d x %d)\n", buffer.imageWidth, buffer.imageHeight);
    writelog("\tQUOR: \tCanvas size (%d x %d)\n", p.canvasWidth, p.canvasHeight);
    writelog("\tQUOR: \tCanvas coords in framereader c.s. (%d x %d)-(%d x %d)\n", canvas.left,
             canvas.top, canvas.right, canvas.bottom);
    writelog("\tQUOR: \tTile coords in framereader c.s.(%d x %d) - (%d x %d)\n", tile.left,
             tile.top, tile.right, tile.bottom);
    writelog("\tQUOR: \tTile coords In canvas c.s. (%d x %d) - (%d x %d)\n", p.x, p.y,
             p.x + p.width, p.y + p.height);
    if (p.x + p.width > p.canvasWidth) {
        writelog(
            "\tQUOR: ERROR: Right Tile boundary is greater than Right Frame boundary (%d > "
            "%d) (CANVAS c.s)\n",
            p.x + p.width, p.canvasWidth);
    }
    if (p.y + p.height > p.canvasHeight) {
        writelog(
            "\tQUOR: ERROR: Bottom Tile boundary is greater than Bottom Frame boundary (%d > "
            "%d) (CANVAS c.s)\n",
            p.y + p.height, p.canvasHeight);
    }
}

void LogRect(const char* label, const Quor::IRect2D& r) {
    writelog("\tQUOR: \t%s rect. (%d x %d)-(%d x %d) (Size %d x %d)\n", label, r.getX(), r.getY(),
             r.getX() + r.getWidth() - 1, r.getY() + r.getHeight() - 1, r.getWidth(),
             r.getHeight());
}

// The engine's model-view matrix of a side-by-side view in legacy form; false when it is
// singular. SetupCamera turns a view's model-view matrix into the camera placement.
bool SideBySideViewMatrix(int view, float (&modelView)[4][4]) {
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, gSideBySideCameraMatrices[view]);
    // Only the reciprocal determinant is wanted; the inverse is thrown away. modelView is written
    // only on success, so the caller must not use it after false.
    float reciprocalDeterminant = 0.0f;
    (void)gml::Inverse(m, &reciprocalDeterminant);
    if (!std::isfinite(reciprocalDeterminant) ||
        !(std::fabs(reciprocalDeterminant) > kSingularReciprocalDeterminant)) {
        return false;
    }
    KivConvertSSEMatrixToLegacyKivMatrix(modelView, m);
    return true;
}

// Active-tile maps that a bridge allocated, with their sizes, so that a larger canvas gets a
// larger map instead of writes past the end. Bridges run on the host's thread only.
std::map<const uint8_t*, size_t>& AllocatedTileMaps() {
    // One table serves all bridges, so a map allocated by one is recognised by another that
    // reports to the same render state.
    static std::map<const uint8_t*, size_t> maps;
    return maps;
}

// The render state's map, able to hold count bytes; null when it cannot be had.
uint8_t* ActiveTileMapFor(KivQuorInternalTileStats& stats, size_t count) {
    // A map that is large enough is reused: one made for 10 x 8 = 80 tiles is replaced when 12 x
    // 10 = 120 are needed, and the larger one then also serves 80. The contents are not cleared,
    // so the caller has to write the entries.
    auto& maps = AllocatedTileMaps();
    if (stats.activeTiles != nullptr) {
        const auto known = maps.find(stats.activeTiles);
        // A map that the host supplied is taken as sized for the canvas.
        if (known == maps.end() || known->second >= count) return stats.activeTiles;
        // The entry goes before the memory does, since a later allocation may get the same
        // address, and the pointer is nulled so that a failed allocation leaves no dangling one.
        maps.erase(known);
        KivMemoryFree(stats.activeTiles);
        stats.activeTiles = nullptr;
    }
    // At least one byte is asked for, so an empty grid still gets a map and null can only mean
    // failure.
    auto* map = static_cast<uint8_t*>(KIV_ALLOC(std::max<size_t>(count, 1), false));
    if (map == nullptr) return nullptr;
    maps[map] = std::max<size_t>(count, 1);
    stats.activeTiles = map;
    return map;
}

}  // namespace

// Renders into whatever film and framebuffer the renderer has been given, as DoRenderFaceIDs does
// just before calling it. With one view the camera is used as it stands; side by side, each view
// gets its own camera, viewport and clip, while tile and canvas stay the same.
bool KivRayTracer::RenderDrawbufferTile(const RenderDrawBuffer& drawBuffer,
                                        Quor::Ref<Quor::IProgressCallback> progress) {
    if (!mpRenderer) return false;
    const TilePlacement p = PlaceTile(drawBuffer);
    if (p.canvasWidth <= 0 || p.canvasHeight <= 0) return false;
    LogTileRequest(drawBuffer, p);
    writelog("\tQUOR: Rendering...\n");

    if (!fViewLayout.fLenticularSettings.fSideBySide) {
        return mpRenderer->render(mpScene, 0, 0, p.width, p.height, p.x, p.y, p.canvasWidth,
                                  p.canvasHeight, progress, nullptr, nullptr);
    }

    const int views = fViewLayout.fSideBySideViews;
    // Without this test the loop would not run and the tile would count as rendered.
    if (views < 1) return false;
    const KivVRect& canvas = drawBuffer.documentRect;
    const KivVRect& tile = drawBuffer.tileRect;
    const float gap = fRenderStatePtr != nullptr ? fRenderStatePtr->settings.sideBySideGap : 0.0f;
    // The share of the canvas width left after the gap: 1000 pixels with a gap of 20 give 0.98.
    const float widthFactor = (p.canvasWidth - gap) / p.canvasWidth;
    // Views that the tile does not touch are not due; the tile fails when a due view fails.
    bool allDueViewsRendered = true;
    for (int v = 0; v < views; ++v) {
        int slice[2] = {0, 0};
        CalculateViewportForMultiView(v, fViewLayout.fLenticularSettings.fViewCount, false,
                                      fRenderStatePtr, &drawBuffer, slice);
        // Slice, canvas and tile are intersected. With slices 0 to 490 and 510 to 1000, a tile
        // from 400 to 600 gives clips 400 to 490 and 510 to 600. An empty slice also yields an
        // empty clip, and a tile wholly inside the gap renders nothing and succeeds.
        const int x0 = std::max(slice[0], canvas.left);
        const int x1 = std::min(slice[1], canvas.right);
        const int clipLeft = std::max(tile.left, x0);
        const int clipRight = std::min(tile.right, x1);
        const int clipTop = std::max(tile.top, canvas.top);
        const int clipBottom = std::min(tile.bottom, canvas.bottom);
        if (clipRight <= clipLeft || clipBottom <= clipTop) continue;

        float modelView[4][4];
        if (!SideBySideViewMatrix(v, modelView)) {
            allDueViewsRendered = false;
            continue;
        }
        // Spreads the views evenly from -1 to 1 times the offset: three views with an offset of
        // 0.5 get -0.5, 0 and 0.5. A single view takes 0, which also avoids dividing by zero.
        const float eyeOffset =
            views > 1 ? fViewLayout.fSideBySideEyeOffset * (2.0f * v / (views - 1) - 1.0f) : 0.0f;
        SetupCamera(drawBuffer, modelView, false, eyeOffset, fViewLayout.fSideBySideFocalDistance,
                    false, 0, v, widthFactor);

        // The viewport is the view's whole slice at full canvas height, the same for each tile of
        // the canvas; only the clip narrows to this tile.
        Quor::IRect2D viewport(x0 - canvas.left, 0, x1 - x0, p.canvasHeight);
        Quor::IRect2D clip(clipLeft - canvas.left, clipTop - canvas.top, clipRight - clipLeft,
                           clipBottom - clipTop);
        LogRect("Viewport", viewport);
        LogRect("Clipping", clip);
        if (!mpRenderer->render(mpScene, 0, 0, p.width, p.height, p.x, p.y, p.canvasWidth,
                                p.canvasHeight, progress, &viewport, &clip)) {
            allDueViewsRendered = false;
        }
    }
    return allDueViewsRendered;
}

// Renders the tile into the bridge's own float framebuffer, then packs the ids into the host's
// buffer. The film and framebuffer set here stay on the renderer afterwards, and
// drawBuffer.rowBytes is changed for the caller.
bool KivRayTracer::DoRenderFaceIDs(RenderDrawBuffer& drawBuffer) {
    const TilePlacement p = PlaceTile(drawBuffer);
    // The ids are written W x 4 bytes a row; shorter host rows would be overrun.
    if (drawBuffer.pixels != nullptr && std::abs(static_cast<int64_t>(drawBuffer.rowBytes)) <
                                            static_cast<int64_t>(p.width) * kFaceIDPixelBytes) {
        writelog("\tQUOR: ERROR: Host rows of %d bytes cannot hold %d pixels, bailing...\n",
                 drawBuffer.rowBytes, p.width);
        return false;
    }
    mpRenderer->setFilm(mpLoResFilm);
    if (!mpAllocedFramebuffer->setSizeAndFormat(p.width, p.height, Quor::PIXEL_FORMAT_RGBA,
                                                Quor::FLOAT, Quor::DEPTH_FORMAT_NONE, Quor::FLOAT,
                                                nullptr, drawBuffer.rowBytes)) {
        writelog(
            "\tQUOR: ERROR: Framebuffer setSizeAndFormat returned false, usually means out "
            "of memory, bailing...\n");
        return false;
    }
    fPassStateWord = Quor::PIXEL_FORMAT_RGBA;
    // A bottom-up buffer stays bottom-up.
    const int hostStride = (drawBuffer.rowBytes < 0 ? -1 : 1) * p.width * kFaceIDPixelBytes;
    // The host's rows become tightly packed: at width 256 a row of 1100 bytes turns into 1024, and
    // -1100 into -1024. The caller must read the ids with this new value.
    drawBuffer.rowBytes = hostStride;
    mpRenderer->setFramebuffer(mpAllocedFramebuffer);
    if (!RenderDrawbufferTile(drawBuffer, nullptr)) {
        writelog("\tQUOR: ERROR: Face ID render failed\n");
        return false;
    }
    const auto* frame = static_cast<const uint8_t*>(mpAllocedFramebuffer->getRawData());
    // The render itself has succeeded by now, so having nowhere to copy to is not a failure.
    if (drawBuffer.pixels == nullptr || p.height < 1 || frame == nullptr) return true;
    const int frameStride = mpAllocedFramebuffer->getRowBytes();
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* from = frame + static_cast<ptrdiff_t>(y) * frameStride;
        // With a negative stride the rows run down in memory from pixels, so pixels must address
        // the first row: row 2 at -1024 is 2048 bytes before it.
        uint8_t* to = drawBuffer.pixels + static_cast<ptrdiff_t>(y) * hostStride;
        for (int x = 0; x < p.width; ++x) {
            // Face ids travel as float bit patterns, some of them NaN: copy, never compute.
            std::memcpy(to + x * kFaceIDPixelBytes,
                        from + static_cast<ptrdiff_t>(x) * kFloatPixelFloats * sizeof(float),
                        sizeof(float));
        }
    }
    return true;
}

void KivRayTracer::ReportQuorTileStatistics(const RenderDrawBuffer& drawBuffer,
                                            Quor::Ref<Quor::IFramebuffer> framebuffer) {
    writelog("\tQUOR: PROGRESSIVE: Reporting tile stats back to Marvane...\n");
    KivQuorInternalTileStats& stats = fRenderStatePtr->tileStats;
    stats.tileSize = framebuffer->getTileSize();
    stats.tilesAcross = framebuffer->getTilesAcross();
    stats.tilesDown = framebuffer->getTilesDown();
    stats.timeSpent = framebuffer->getTotalTileTime();
    stats.projectedTotalTime = framebuffer->getEstimatedTotalTime();
    stats.progressPercent = framebuffer->getPercentDone();
    stats.projectedRemainingTime = framebuffer->getSecondsRemaining();

    const int across = stats.tilesAcross;
    const int down = stats.tilesDown;
    // Non-positive dimensions count as no tiles, which keeps a negative number from becoming a
    // huge size_t.
    const size_t count =
        across > 0 && down > 0 ? static_cast<size_t>(across) * static_cast<size_t>(down) : 0;
    uint8_t* map = ActiveTileMapFor(stats, count);
    if (map == nullptr) {
        // Without the map the host cannot tell when the render has converged.
        fLastPassFailed = true;
        return;
    }

    if (across >= 1 && down >= 1 && stats.tileSize >= 1) {
        writelog("\tQUOR: Tile Size: %d x %d, Tile count is %d x %d.\n", stats.tileSize,
                 stats.tileSize, across, down);
        int active = 0;
        for (int y = 0; y < down; ++y) {
            for (int x = 0; x < across; ++x) {
                const bool isActive = framebuffer->getTileActive(x, y);
                // Rows of the grid follow one another: with 12 tiles across, tile (3, 2) is entry
                // 2 x 12 + 3 = 27.
                map[static_cast<size_t>(y) * across + x] = isActive ? 1 : 0;
                active += isActive ? 1 : 0;
            }
        }
        const auto total = static_cast<long long>(count);
        // With 30 of 120 tiles active this prints 75. The total is at least 1 inside this block,
        // so the division is defined.
        writelog("\tQUOR: PROGRESSIVE: Total number of active tiles: %d/%lld (%d percent done)\n",
                 active, total,
                 static_cast<int>((1.0f - static_cast<float>(active) / total) * 100.0f));
        writelog("\tQUOR: PROGRESSIVE: Total number of active tiles in current Marvane tile: %d\n",
                 GetNumberOfActiveQuorTilesInMarvaneTile(drawBuffer.tileRect,
                                                         drawBuffer.documentRect, stats));
        // Only the log changes here; the finished state reaches the host as a map of zeros.
        if (active == 0) {
            writelog("\tQUOR: PROGRESSIVE: Rendering FINISHED (Zero active tiles) on pass #%d!\n",
                     fRenderStatePtr->progressivePass);
        }
    }
    writelog("\tQUOR: PROGRESSIVE: Tile Stat report done!\n");
}
