/*
 * Works out how many views a multi-view stereo frame interleaves and how its tile must be widened
 * to fit them. DoSceneRender asks for these settings before it sets up the main camera, then hands
 * the same struct to the camera setup and to Render. The view count comes first, since the padding
 * is computed modulo that count. Everything is read from the render state and the draw buffer, and
 * results go only to the caller's struct and width.
 */
#include "engine/gl/KivGLEngine.h"

#include <cmath>
#include <cstdlib>

#include "engine/gl/KivGLEngineQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

inline constexpr int kAlioscopyViewCount = 8;
inline constexpr int kMinimumViewCount = 2;

// The side-by-side assembly's mode word: bit 8 all three, bit 1 cross-eyed, bit 2 mirror.
int32_t SideBySideMode(KivStereoType kind) {
    // The results combine the bits: 9 is 8 + 1 and 10 is 8 + 2, while kinds that are not side by
    // side give 0.
    switch (kind) {
        case KivStereoType::SideBySideParallel:
            return 8;
        case KivStereoType::SideBySideCrossEyed:
            return 9;
        case KivStereoType::SideBySideMirrorSplit:
            return 10;
        default:
            return 0;
    }
}

// The face styles that are the host's picking and painting passes, never multi-view.
bool IsInternalFaceStyle(const KivRenderSettings& settings) {
    return settings.faceStyle == KivFaceStyle::FaceIDs ||
           (settings.faceStyle == KivFaceStyle::UnlitTexture && !settings.unlitTextureVisible);
}

}  // namespace

int KivGLEngine::GetLenticularCount() const {
    if (fRenderState == nullptr) return kMinimumViewCount;
    const KivRenderSettings& settings = fRenderState->settings;
    if (settings.stereoType == KivStereoType::Alioscopy) return kAlioscopyViewCount;
    // A lens pitch of 0 (or a missing width) gives no finite quotient: the fewest views. The
    // upper bound is the side-by-side matrix table, and keeps the conversion defined.
    const float quotient = fRenderState->printResolution / settings.lensPitch;
    if (!std::isfinite(quotient) || quotient < kMinimumViewCount) return kMinimumViewCount;
    if (quotient >= kSideBySideCameraMatrixCount) return kSideBySideCameraMatrixCount;
    // The conversion truncates, so a resolution of 600 over a pitch of 70 gives 8 views.
    return static_cast<int>(quotient);
}

// Width is both input and output: it must arrive holding the tile width and grows by the padding,
// if any.
void KivGLEngine::CalculateLenticularSettings(const RenderDrawBuffer* buffer,
                                              KivLenticularSettings* settings, int& width,
                                              int& height) {
    (void)height;
    if (settings == nullptr) return;
    *settings = KivLenticularSettings{};
    // The struct has already been reset, so without a render state the caller gets defaults
    // instead of stale values.
    if (fRenderState == nullptr) return;
    const KivRenderSettings& primary = fRenderState->settings;
    const KivStereoType kind = primary.stereoType;
    const int n = GetLenticularCount();
    const bool alioscopy = kind == KivStereoType::Alioscopy;
    const bool sideBySide = KivIsSideBySideStereo(kind);
    const bool hasPixels = buffer != nullptr && buffer->pixels != nullptr;

    const bool multiView = primary.stereoOn && !IsInternalFaceStyle(primary) &&
                           (kind == KivStereoType::VerticalInterlaced || sideBySide || alioscopy) &&
                           fRenderState->targetKind == KivTargetKind::OrdinaryFrame &&
                           (hasPixels || alioscopy);

    if (multiView && primary.singleStereoView == 0 && !alioscopy && buffer != nullptr) {
        // Line the tile's edges up with the view pattern, which repeats every n columns.
        const int32_t left = buffer->tileRect.left;
        const int32_t right = buffer->tileRect.right;
        // The remainder takes the sign of the edge, so abs gives the distance to the multiple of n
        // nearer zero. Padding always moves outward: with n = 10, edges 23 and 47 get 3 and 3,
        // making 20 to 50 and a width of 30 instead of 24. A left edge of -3 gets 7 and reaches
        // -10.
        const int32_t remainderLeft = std::abs(left % n);
        const int32_t remainderRight = std::abs(right % n);
        if (remainderLeft > 0)
            settings->fPadding.left = left > 0 ? remainderLeft : n - remainderLeft;
        if (remainderRight > 0) {
            settings->fPadding.right = right > 0 ? n - remainderRight : remainderRight;
        }
        settings->fHasPadding = remainderLeft > 0 || remainderRight > 0;
        width += settings->fPadding.left + settings->fPadding.right;
        writelog("\n-- Lenticular rendering mode ON!..\n");
    }

    // The fields below are filled even when multi-view is off, so test this flag first, as Render
    // does.
    settings->fMultiViewOn = multiView;
    settings->fViewCount = sideBySide ? kMinimumViewCount : n;
    settings->fQuality = static_cast<int16_t>(fRenderState->renderQuality);
    settings->fSideBySide = sideBySide;
    settings->fSideBySideMode = SideBySideMode(kind);
    settings->fAlioscopy = alioscopy;
}
