/*
 * Releases the controls' GL objects together, or the highlight frame alone when its viewport or
 * thickness changes.
 */
#include "engine/gl/engine/KivOverlayObjectControls.h"

void KivOverlayObjectControls::FitHighlightFrame(int32_t w, int32_t h, int32_t t) {
    if (highlightFrameSize == std::array<int32_t, 3>{w, h, t}) return;
    highlightFrame.ReleaseGPUResources();
    highlightFrameSize = {w, h, t};
}

void KivOverlayObjectControls::ReleaseGPUResources() {
    embovaControl.ReleaseGPUResources();
    meshCage.ReleaseGPUResources();
    bonesCache.ReleaseGPUResources();
    highlightFrame.ReleaseGPUResources();
    // Matches no real viewport, so the next FitHighlightFrame records its size afresh.
    highlightFrameSize = {-1, -1, -1};
}
