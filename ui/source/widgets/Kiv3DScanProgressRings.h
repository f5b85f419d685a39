#pragma once
// The 3D-scan progress on the canvas: one ring per stage of the overlays' snapshot, side by
// side along the bottom edge of the view from its lower-left corner (GL window pixels, y up),
// each showing the stage's fraction done, its state disk and, while busy, a spinner turning at
// 90 degrees per second of the frame ticker. The overlay renderer calls these as the last step
// of its drawing order, with its second projection state as the pixel space and its eight
// stage widgets. Host thread only, GL context current.

#include "base/math/GmlVector.h"
#include "ui/source/widgets/Kiv3DScanProgress.h"

class KivGLEngine;
class KivIOverlayRenderer;
class Kiv3DScanStageProgressWidget;
struct KivOverlayProjectionState;
struct LightIntensityRingStyleSheet;

inline constexpr float kKivScanRingPixels = 90.0f;  // each ring's size and spacing
inline constexpr float kKivScanRingMargin = 10.0f;  // from the view's lower-left corner

// What the rings of one pass draw with.
struct KivScanRingsPass {
    KivIOverlayRenderer* owner = nullptr;
    KivGLEngine* engine = nullptr;
    const LightIntensityRingStyleSheet* sheet = nullptr;  // the overlay's; copied per ring
    bool faceIDPass = false;
    unsigned hoveredType = 0;  // the host's hovered face-ID type
};

// int((ticker − start) × 1e-6 × 90) mod 360, degrees: 180 ten seconds after the start.
int KivScanSpinnerAngleDegrees(const Kiv3DScanProgress& progress);
// done / total × 360 in floats; 0 for a total below 1.
float KivScanStageValueAngleDegrees(const ScanStage& stage);
// The pixel centre of ring stage: (10 + 45 + 90 × stage, 55).
gml::Vector4f KivScanStageRingCentre(int stage);

// Nothing without a snapshot. Otherwise pixelSpace becomes a copy of controls whose
// projection is the orthographic pixel space of its viewport (view and model identity), the
// GL matrices likewise for the duration, and each stage up to the snapshot's count (at most
// 8) is drawn by its widget, depth testing off.
void KivRender3DScanProgress(const Kiv3DScanProgress* snapshot,
                             const KivOverlayProjectionState& controls,
                             KivOverlayProjectionState& pixelSpace,
                             Kiv3DScanStageProgressWidget* widgets, const KivScanRingsPass& pass);
// One ring: the widget bound to the pass and pixelSpace, prepared from a copy of the sheet in
// its highlight colours at 90 pixels, and drawn at its centre.
void Render3DScanProgressStageRing(int stage, const Kiv3DScanProgress* snapshot,
                                   KivOverlayProjectionState& pixelSpace,
                                   Kiv3DScanStageProgressWidget& widget,
                                   const KivScanRingsPass& pass);
