/*
 * Passes a frame's scan progress from the host's record to the ring widgets. TakeSnapshot comes
 * before Render, which draws from the pointer it left; before the first snapshot that pointer is
 * null.
 */
#include "engine/gl/engine/KivOverlayScanProgressLayer.h"

KivOverlayScanProgressLayer::~KivOverlayScanProgressLayer() {
    // Runs while fSnapshot still exists, since members are destroyed after the destructor body.
    KivWithdrawScanProgressSnapshot(&fSnapshot);
}

void KivOverlayScanProgressLayer::TakeSnapshot(const KivThreadSafe3DScanProgress* source) {
    fSnapshotPointer = KivTakeScanProgressSnapshot(source, fSnapshot);
}

void KivOverlayScanProgressLayer::Render(const KivOverlayProjectionState& controls,
                                         const KivScanRingsPass& pass) {
    KivRender3DScanProgress(fSnapshotPointer, controls, fScanProjectionState, fStages.data(), pass);
}

void KivOverlayScanProgressLayer::ReleaseGPUResources() {
    for (Kiv3DScanStageProgressWidget& stage : fStages)
        stage.ReleaseGPUResources();
}
