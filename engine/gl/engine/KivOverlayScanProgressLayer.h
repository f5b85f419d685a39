#pragma once
// The 3D-scan progress rings of the overlay: this frame's snapshot of the host's scan
// progress record, the ring widget of each stage, and the pixel-space projection the rings
// are laid out in along the view's bottom edge.
//
// Owned by the overlay renderer, by value. The snapshot is copied from the host's record
// under its reader lock when the frame starts and withdrawn when the layer goes away, so
// that nothing reads it after; drawing holds no lock. The ring widgets' GL objects are made
// on first draw and released by ReleaseGPUResources in the current context. Host thread
// only, the engine's context current while drawing. Nothing here throws but std::bad_alloc.

#include <array>

#include "ui/source/widgets/Kiv3DScanProgress.h"
#include "ui/source/widgets/Kiv3DScanProgressRings.h"
#include "ui/source/widgets/KivGLUILightIntensityRingWidget.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

class alignas(16) KivOverlayScanProgressLayer {
  public:
    KivOverlayScanProgressLayer() = default;
    ~KivOverlayScanProgressLayer();
    KivOverlayScanProgressLayer(const KivOverlayScanProgressLayer&) = delete;
    KivOverlayScanProgressLayer& operator=(const KivOverlayScanProgressLayer&) = delete;

    // Copies the host's record (none: no rings this frame).
    void TakeSnapshot(const KivThreadSafe3DScanProgress* source);
    // The stages of the snapshot as rings, placed from the controls' projection.
    void Render(const KivOverlayProjectionState& controls, const KivScanRingsPass& pass);
    void ReleaseGPUResources();

    const Kiv3DScanStageProgressWidget& Stage(int stage) const {
        return fStages[static_cast<size_t>(stage)];
    }

  private:
    KivOverlayProjectionState fScanProjectionState;
    Kiv3DScanProgress fSnapshot{};
    std::array<Kiv3DScanStageProgressWidget, kKivMaxScanStages> fStages;
    const Kiv3DScanProgress* fSnapshotPointer = nullptr;  // fSnapshot, or null
};
