#pragma once
// The tile procedure, RenderContext::renderTile, for one tile of the prepared region in one
// progressive pass. Included by the renderer's loop bodies only (QuorTileRender.h), which
// instantiate it for the film filter and camera classes they reach.
//
// For each eye pass of the camera (one, or two for anaglyph stereo) the frame buffer's
// adaptive decision says whether the tile still needs samples; if so the filter hands out
// 2 × 2 pixel quads, the camera makes four rays per quad and view, the packet is cast and
// shaded, and the filter accumulates the results. The filter's tile is then written into the
// frame buffer (copied, or blended into the earlier passes with the change measure) through
// the channels of the pass. Anaglyph frames finally merge the two eyes' alpha.
//
// A cancelled tile stops before its next quad and writes only the rows its finished quads
// cover, so no stale or cleared cell reaches the image. Writes are bounded by the filter's
// clipping rectangle and by the frame buffer.

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "engine/quor/src/framebuffer/QuorFilmFilter.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

// Where one tile lies, and what its pass reads of the filter.
struct TilePlacement {
    int tx = 0, ty = 0;            // tile column and row in the region
    int width = 0, height = 0;     // pixels, at most 16 each
    int imageX = 0, imageY = 0;    // first pixel in image space
    int bufferX = 0, bufferY = 0;  // first pixel in frame-buffer space
    int record = -1;               // tile statistics record, −1 for none
    IRect2D writeRect;             // the filter's clipping rectangle in frame-buffer space
    bool visible = false;          // whether the tile overlaps the filter's clipping rectangle
};

inline constexpr float kInactiveTileFill[4] = {1.0f, 0.5f, 0.5f, 0.5f};
inline constexpr float kInactiveTileOutline[4] = {0.5f, 0.5f, 0.0f, 0.0f};
inline constexpr float kStereoAlphaMergeFactor = 0.75f;

// Whether the filter's packets are 2 × 2 pixel quads walked a row pair at a time, so that a
// cancelled tile's finished quads cover whole row pairs. Other filters write nothing of a
// cancelled tile.
template <class Filter>
bool FilterWalksPixelQuads(Filter& filter) {
    if constexpr (std::is_same_v<Filter, FilmFilter>)
        return dynamic_cast<BoxFilter1x1*>(&filter) != nullptr;
    else
        return true;
}

// A packet's per-pass fields before the tile's first quad: no results, and the views of a
// camera with several passes.
inline void ResetPacketForPass(RayPacketQueryContext& packet, int pass, int passes) {
    for (ColorPCA& result : packet.mResults)
        result = ColorPCA{};
    packet.mnViewCount = passes >= 2 ? passes : 0;
    std::fill(std::begin(packet.mnViewIndex), std::end(packet.mnViewIndex), pass);
    packet.mnSampleIndex = 0;
}

template <class Filter, class CameraType>
void RenderContext::renderTile(int tile, Filter& filter, const CameraType& camera) {
    TilePlacement place;
    if (!placeTile(tile, filter.getClip(), place)) return;
    place.visible =
        filter.clipRect(IRect2D(place.imageX, place.imageY, place.width, place.height)).isValid();
    const int passes = camera.getNumberOfPasses();
    if (!place.visible) {
        mpFramebuffer->needsTilePass(place.record, filter.getBlendIteration(), mnMaximumSamples,
                                     mfNoiseThreshold);
        return;
    }

    alignas(16) RayPacketQueryContext packet;
    int renderedPasses = 0;
    for (int pass = 0; pass < passes; ++pass) {
        ResetPacketForPass(packet, pass, passes);
        const TilePassOutcome outcome = renderTilePass(filter, camera, place, packet, pass);
        if (outcome == TilePassOutcome::Cancelled) return;
        if (outcome == TilePassOutcome::Rendered) ++renderedPasses;
    }
    if (renderedPasses == 2 && passes == 2) {
        mergeStereoAlpha(filter.getTileData(0), filter.getTileData(1), filter.getTileStride(),
                         place.width, place.height);
        mpFramebuffer->writeTile(
            place.bufferX, place.bufferY, place.width, place.height, place.record,
            filter.getTileData(0), filter.getTileStride(), place.writeRect, filter.isBlending(),
            CHANNELS_ALPHA, passes == 1 && camera.getNumberOfViews() == 1, filter.getBlendWeight());
    }
}

template <class Filter, class CameraType>
RenderContext::TilePassOutcome RenderContext::renderTilePass(Filter& filter,
                                                             const CameraType& camera,
                                                             const TilePlacement& place,
                                                             RayPacketQueryContext& packet,
                                                             int pass) {
    const int iteration = filter.getBlendIteration();
    const bool blending = filter.isBlending();
    filter.beginTile(place.imageX, place.imageY);
    const float sampleWeight = filter.getSampleWeight();
    if (blending) filter.clearAccum(pass);
    if (!mpFramebuffer->needsTilePass(place.record, iteration, mnMaximumSamples,
                                      mfNoiseThreshold)) {
        if (mbShowAdaptiveTiling) markInactiveTile(place);
        return TilePassOutcome::Skipped;
    }
    TileStats* stats = mpFramebuffer->getTileStats(place.record);
    if (stats != nullptr) stats->startTime = TimeOfDaySeconds();
    int finishedQuads = 0;
    const bool cancelled = castTileQuads(filter, camera, packet, pass, sampleWeight, finishedQuads);
    if (stats != nullptr) stats->endTime = TimeOfDaySeconds();
    filter.finishTile();

    int rows = place.height;
    if (cancelled) {
        // Only whole row pairs of finished quads are written.
        const int quadsPerRowPair = (place.width + 1) / 2;
        rows = FilterWalksPixelQuads(filter)
                   ? std::min(place.height, 2 * (finishedQuads / quadsPerRowPair))
                   : 0;
    }
    const bool singleSample = camera.getNumberOfPasses() == 1 && camera.getNumberOfViews() == 1;
    if (rows > 0)
        mpFramebuffer->writeTile(place.bufferX, place.bufferY, place.width, rows, place.record,
                                 filter.getTileData(pass), filter.getTileStride(), place.writeRect,
                                 blending, camera.getPassChannelMask(pass), singleSample,
                                 filter.getBlendWeight());
    return cancelled ? TilePassOutcome::Cancelled : TilePassOutcome::Rendered;
}

template <class Filter, class CameraType>
bool RenderContext::castTileQuads(Filter& filter, const CameraType& camera,
                                  RayPacketQueryContext& packet, int pass, float sampleWeight,
                                  int& finishedQuads) {
    const int iteration = filter.getBlendIteration();
    ProgressiveIntegrator2D* wavelengths = mpIntegrators[kWavelengthIntegrator];
    const int views = std::max(1, camera.getNumberOfViews());
    const int currentView = camera.getCurrentHorizontalView();
    int x = 0, y = 0;
    filter.nextQuad(x, y);
    bool more = true;
    while (more && !isAborted()) {
        packet.mnPass = iteration;
        packet.mnPixelX = x;
        packet.mnPixelY = y;
        for (int lane = 0; lane < RayPacketQueryContext::kLanes; ++lane) {
            float u = 0.5f;
            if (wavelengths != nullptr)
                wavelengths->generateU(x, y, lane, iteration + 3, *this, &u);
            packet.mvWavelength[lane] = 2.0f * u - 1.0f;
        }
        for (int view = 0; view < views; ++view) {
            more = filter.nextSamples(packet, x, y, view) && more;
            if (!filter.isActive(x, y, view)) continue;
            if (views > 1) {
                packet.mnViewCount = views;
                std::fill(std::begin(packet.mnViewIndex), std::end(packet.mnViewIndex), view);
            } else if (currentView >= 0) {
                packet.mnViewCount = 1;
                std::fill(std::begin(packet.mnViewIndex), std::end(packet.mnViewIndex),
                          currentView);
            }
            if (!camera.generateRays(packet, *this, x, y, pass, view)) continue;
            preparePacketRays(packet);
            // Camera rays see the scene cut open too, as the secondary rays do.
            if (mpClipper != nullptr) mpClipper->clip4(packet);
            traceRayPacket(packet, mbBackfaceCulling);
            shadeRayPacket(packet, mpEyeBackground, sampleWeight);
            filter.addSamples(x, y, packet, packet.mResults, view, pass, packet.mvWavelength, 1);
        }
        ++finishedQuads;
        filter.nextQuad(x, y);
    }
    return more;
}

}  // namespace Quor
