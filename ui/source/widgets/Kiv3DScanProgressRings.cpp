/*
 * Draws a row of progress rings for a 3D scan in window pixels. KivRender3DScanProgress turns a
 * copy of the overlay's projection state into a pixel space, sets the GL matrices to match and
 * walks the snapshot's stages. For each stage it gives the stage's data to a widget, which is then
 * styled, prepared and drawn at a centre computed from the stage's index. The angle helpers turn
 * ticker time and done counts into the degrees that the widget shows.
 */
#include "ui/source/widgets/Kiv3DScanProgressRings.h"

#include <algorithm>
#include <cstdint>

#include "base/math/KivProjections.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "ui/source/widgets/KivGLUILightIntensityRingWidget.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivWidgetStyleSheets.h"

namespace {

constexpr double kSpinnerDegreesPerSecond = 90.0;
constexpr double kSecondsPerMicrosecond = 1e-6;
constexpr int kFullTurn = 360;
constexpr float kRingSupersampling = 2.0f;

}  // namespace

int KivScanSpinnerAngleDegrees(const Kiv3DScanProgress& progress) {
    // Five seconds are 5,000,000 ticks: times 1e-6 and 90 that is 450, and 450 mod 360 is 90. The
    // remainder is taken in 64 bits, before the narrowing to int.
    const auto elapsed = static_cast<int64_t>(progress.frameTickerTime - progress.startTime);
    const auto degrees = static_cast<int64_t>(static_cast<double>(elapsed) *
                                              kSecondsPerMicrosecond * kSpinnerDegreesPerSecond);
    return static_cast<int>(degrees % kFullTurn);
}

float KivScanStageValueAngleDegrees(const ScanStage& stage) {
    // Keeps the division from a zero total. Three of four done give 270; done is not clamped, so a
    // count above total passes 360.
    if (stage.total < 1) return 0.0f;
    return static_cast<float>(stage.done) / static_cast<float>(stage.total) * 360.0f;
}

gml::Vector4f KivScanStageRingCentre(int stage) {
    const float half = kKivScanRingPixels / 2.0f;
    return gml::Point(kKivScanRingMargin + half + kKivScanRingPixels * static_cast<float>(stage),
                      kKivScanRingMargin + half, 0.0f);
}

void KivRender3DScanProgress(const Kiv3DScanProgress* snapshot,
                             const KivOverlayProjectionState& controls,
                             KivOverlayProjectionState& pixelSpace,
                             Kiv3DScanStageProgressWidget* widgets, const KivScanRingsPass& pass) {
    if (snapshot == nullptr) return;
    pixelSpace = controls;
    const double width = pixelSpace.fViewport[2];
    const double height = pixelSpace.fViewport[3];
    gml::Matrix4f pixels;
    KivMakeSSEMatrixOrtho(pixels, 0.0, width, 0.0, height, -1.0, 1.0);
    // With an identity view, the projection alone is the projection-view product.
    pixelSpace.fProjectionViewMatrix = pixels;
    pixelSpace.fInverseProjectionViewMatrix = gml::Inverse(pixels);
    pixelSpace.fViewMatrix = gml::Matrix4f::Identity();
    pixelSpace.fInverseViewMatrix = gml::Matrix4f::Identity();
    pixelSpace.fModelMatrix = gml::Matrix4f::Identity();
    pixelSpace.fInverseModelMatrix = gml::Matrix4f::Identity();

    const StSavedMatrices matrices;
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(width, height);
    RCONTEXT()->DisableDepthTest();
    // A record stuffed whole may carry a count beyond the eight widgets.
    const int stages = std::min(snapshot->stageCount, kKivMaxScanStages);
    for (int i = 0; i < stages; ++i) {
        widgets[i].UpdateStageProgressData(snapshot->stages[i]);
        Render3DScanProgressStageRing(i, snapshot, pixelSpace, widgets[i], pass);
    }
    // Depth testing is turned on here whatever it was before the call.
    RCONTEXT()->EnableDepthTest();
}

void Render3DScanProgressStageRing(int stage, const Kiv3DScanProgress* snapshot,
                                   KivOverlayProjectionState& pixelSpace,
                                   Kiv3DScanStageProgressWidget& widget,
                                   const KivScanRingsPass& pass) {
    if (snapshot == nullptr || pass.sheet == nullptr) return;
    widget.mOverlayRenderer = pass.owner;
    // The widget keeps this pointer, so pixelSpace has to live as long as the widget may use it.
    widget.mProjectionState = &pixelSpace;
    widget.mEngine = pass.engine;
    widget.mFaceIDType = kKivScanRingFirstFaceIDType + stage;

    // A local copy, because the colours are overwritten below and the pass's sheet is const and
    // serves the other rings too.
    LightIntensityRingStyleSheet sheet(*pass.sheet);
    sheet.mBaseSize = kKivScanRingPixels;
    sheet.mLightingEffectsOpacity = 1.0f;
    sheet.mEdgeColor = sheet.mEdgeColorHighlight;
    sheet.mBackgroundColor = sheet.mBackgroundColorHighlight;
    sheet.mPositiveMeterColor = sheet.mPositiveMeterColorHighlight;
    sheet.mNegativeMeterColor = sheet.mNegativeMeterColorHighlight;
    widget.SetWidgetIntendedSize(kKivScanRingPixels, kRingSupersampling);
    widget.mSpinnerAngle = static_cast<float>(KivScanSpinnerAngleDegrees(*snapshot));
    sheet.mValueAngle = KivScanStageValueAngleDegrees(snapshot->stages[stage]);

    widget.PrepareLightIntensityRingWidget(pass.faceIDPass, &sheet, pass.hoveredType, 0);
    widget.DrawWidget(KivScanStageRingCentre(stage), &sheet, pass.faceIDPass);
}
