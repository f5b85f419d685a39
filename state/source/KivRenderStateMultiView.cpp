/*
 * Works out which slice of the output a view fills, where it falls between the source images and
 * how a rectangle maps into one view. The state form of the viewport call checks its pointers and
 * passes the document rectangle and settings to the rectangle form, which does the arithmetic.
 */
#include "state/source/KivRenderStateMultiView.h"

#include "base/math/GmlMatrix.h"
#include "base/math/KivProjections.h"
#include "base/math/KivScalarFunctions.h"

namespace {

constexpr float kPercent = 100.0f;

int32_t RoundToWhole(float value) {
    return static_cast<int32_t>(KivRoundF(value));
}

}  // namespace

void CalculateViewportForMultiView(int index, int count, bool flag, const RenderState* state,
                                   const RenderDrawBuffer* buffer, int* out) {
    if (state == nullptr || buffer == nullptr || out == nullptr) return;
    CalculateViewportForMultiView(index, count, flag, buffer->documentRect, state->settings, out);
}

void CalculateViewportForMultiView(int index, int count, bool /*flag*/, const KivVRect& rect,
                                   const KivRenderSettings& stereo, int* out) {
    if (out == nullptr) return;
    if (count < 1) {
        out[0] = out[1] = rect.left;
        return;
    }
    const float share = static_cast<float>(rect.right - rect.left) / static_cast<float>(count);
    int32_t viewWidth = RoundToWhole(share);
    int32_t gap = 0;
    if (stereo.sideBySideGap > 0.0f) {
        viewWidth = RoundToWhole(share - stereo.sideBySideGap / 2.0f);
        gap = RoundToWhole(stereo.sideBySideGap);
    }
    // For a rectangle from 0 to 100 with two views and a gap of 10, each view is 45 wide: 0 to 45
    // and 55 to 100.
    const int32_t start = index > 0 ? rect.left + index * (viewWidth + gap) : rect.left;
    out[0] = start;
    out[1] = start + viewWidth;
}

float CalculateNormalizedOffsetForImageInterpolation(const RenderState* state, int index,
                                                     int count) {
    if (state == nullptr || count < 2 || index >= count) return 0.0f;
    const float s = static_cast<float>(index) / static_cast<float>(count - 1);
    const float amount = state->settings.interpolationPercent / kPercent;
    // At 50 percent three views lie at 0.25, 0.5 and 0.75; at 100 percent they lie at 0, 0.5 and
    // 1.
    return (amount * (2.0f * s - 1.0f) + 1.0f) / 2.0f;
}

bool KivCalculateMultiViewParameters(const KivVRect& a, const KivVRect& b, const KivVRect& c,
                                     KivVRect& local, KivVRect& mapped) {
    KivVRect overlap;
    if (!KivIntersectRects(overlap, a, c)) return false;
    local = KivVRect{overlap.top - a.top, overlap.left - a.left, overlap.bottom - a.top,
                     overlap.right - a.left};
    gml::Matrix4f aToB = gml::Matrix4f::Identity();
    KivCalculateRect2RectTransformationMatrix(aToB, a, b);
    // Takes the overlap rather than local, since the matrix expects coordinates in which a has its
    // full position.
    KivTransformRect(mapped, aToB, overlap);
    return true;
}
