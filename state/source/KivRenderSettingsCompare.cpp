/*
 * Decides whether two settings records count as equal, and interpolates between two records. The
 * comparison is split into one helper per group of fields, joined with && so that the first
 * difference ends it. The blend starts from a result that already holds a's bytes and overwrites
 * only the continuous values, the single stereo view and, in one case, the curves. Switches,
 * styles and the other discrete fields therefore stay a's for every t, even at t = 1.
 */
#include "state/source/KivRenderSettingsCompare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "state/source/KivRenderStyle.h"

namespace {

// An absolute tolerance, so its effect depends on the size of the values. Just above 1.0 floats
// lie about 1.2e-7 apart and eight steps still count as equal; around 40 they lie about 3.8e-6
// apart and a single step already differs.
constexpr double kSettingsTolerance = 1e-6;

// The test is a negated "greater than" because a comparison with NaN is false, which makes a NaN
// difference return true. Two equal infinities also subtract to NaN and so count as equal.
bool Near(float a, float b) {
    return !(std::fabs(static_cast<double>(a - b)) > kSettingsTolerance);
}

bool Near(const KivColor& a, const KivColor& b) {
    return Near(a.red, b.red) && Near(a.green, b.green) && Near(a.blue, b.blue);
}

bool UsesTransferFunction(const KivRenderSettings& s) {
    return s.volumeStyle == KivVolumeStyle::TransferFunction;
}

// The entries are integers and are compared exactly. Equal curves cost the full walk of 4 × 4097 =
// 16,388 entries.
bool SameCurves(const KivRenderSettings& a, const KivRenderSettings& b) {
    for (int c = 0; c < kKivTransferCurveCount; ++c) {
        for (int i = 0; i < kKivTransferCurveEntries; ++i) {
            if (a.transferCurves[c][i] != b.transferCurves[c][i]) return false;
        }
    }
    return true;
}

bool SameFaces(const KivRenderSettings& a, const KivRenderSettings& b) {
    // Switch bytes are compared by value, not by truth: 1 and 2 both mean on but make the records
    // differ.
    return a.facesOn == b.facesOn && a.faceStyle == b.faceStyle && Near(a.faceColor, b.faceColor) &&
           a.paintChannel == b.paintChannel && a.illuminationValue == b.illuminationValue &&
           a.reflectionsOn == b.reflectionsOn && a.refractionsOn == b.refractionsOn &&
           a.shadowsOn == b.shadowsOn && a.interreflectionOn == b.interreflectionOn &&
           a.faceCullingOn == b.faceCullingOn;
}

bool SameEdges(const KivRenderSettings& a, const KivRenderSettings& b) {
    // The details are compared even when edges are off in both records, so changing the width of
    // hidden edges still reports a difference. The vertex, volume and stereo groups work the same
    // way.
    return a.edgesOn == b.edgesOn && a.edgeStyle == b.edgeStyle && Near(a.edgeColor, b.edgeColor) &&
           Near(a.edgeWidth, b.edgeWidth) && Near(a.edgeCreaseAngle, b.edgeCreaseAngle) &&
           a.edgeHostSwitch == b.edgeHostSwitch && a.hideOccludedEdges == b.hideOccludedEdges &&
           a.edgeWorldSize == b.edgeWorldSize;
}

bool SameVertices(const KivRenderSettings& a, const KivRenderSettings& b) {
    return a.verticesOn == b.verticesOn && a.vertexStyle == b.vertexStyle &&
           Near(a.vertexColor, b.vertexColor) && Near(a.vertexSize, b.vertexSize) &&
           a.vertexHostSwitch == b.vertexHostSwitch &&
           a.hideOccludedVertices == b.hideOccludedVertices &&
           a.vertexWorldSize == b.vertexWorldSize;
}

bool SameVolumes(const KivRenderSettings& a, const KivRenderSettings& b) {
    // Testing a's style alone is enough for the curves, since the && chain gets there only when
    // both styles are equal. The curve walk comes last because it is the costly part.
    return a.volumesOn == b.volumesOn && a.volumeStyle == b.volumeStyle &&
           a.volumeShading == b.volumeShading && Near(a.volumeOpacity, b.volumeOpacity) &&
           (!UsesTransferFunction(a) || SameCurves(a, b));
}

bool SameStereo(const KivRenderSettings& a, const KivRenderSettings& b) {
    return a.stereoOn == b.stereoOn && a.stereoType == b.stereoType &&
           Near(a.stereoSeparation, b.stereoSeparation) && Near(a.lensPitch, b.lensPitch) &&
           Near(a.stereoConvergence, b.stereoConvergence) &&
           a.singleStereoView == b.singleStereoView &&
           Near(a.interpolationPercent, b.interpolationPercent) &&
           Near(a.viewOffsetPercent, b.viewOffsetPercent) && Near(a.sideBySideGap, b.sideBySideGap);
}

// At t = 0 this gives a for finite inputs. A t outside 0 to 1 extrapolates: from 2 to 4 with t =
// 1.5 gives 5.
double Blend(double a, double b, double t) {
    return a + (b - a) * t;
}

// Truncated toward zero. Extrapolated values beyond the integer's range stop at its ends,
// and a blend that is not a number gives 0, as converting them directly is undefined.
template <class Integer>
Integer Truncated(double value) {
    // Must come before the clamp, which would let a NaN through to the cast because its
    // comparisons are all false.
    if (std::isnan(value)) return 0;
    // Both ends are exact in a double for the 16-bit and 32-bit types used here; the largest
    // 64-bit integer would not be.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::lowest());
    constexpr double highest = static_cast<double>(std::numeric_limits<Integer>::max());
    // For uint16_t, blending 10 towards 0 with t = 1.5 gives -5, which is stored as 0.
    return static_cast<Integer>(std::clamp(value, lowest, highest));
}

void BlendInto(float& out, float a, float b, double t) {
    out = static_cast<float>(Blend(a, b, t));
}

// out may be the same object as a: each component is read before it is written and is not needed
// again.
void BlendInto(KivColor& out, const KivColor& a, const KivColor& b, double t) {
    BlendInto(out.red, a.red, b.red, t);
    BlendInto(out.green, a.green, b.green, t);
    BlendInto(out.blue, a.blue, b.blue, t);
}

// result already holds a's values; b is not result.
void BlendValues(const KivRenderSettings& a, const KivRenderSettings& b, double t,
                 KivRenderSettings& result) {
    // With result being a, the blend runs in place. That works because each field is read before
    // it is overwritten, and no later line reads it as an input.
    BlendInto(result.faceColor, a.faceColor, b.faceColor, t);
    BlendInto(result.edgeColor, a.edgeColor, b.edgeColor, t);
    BlendInto(result.edgeWidth, a.edgeWidth, b.edgeWidth, t);
    BlendInto(result.edgeCreaseAngle, a.edgeCreaseAngle, b.edgeCreaseAngle, t);
    BlendInto(result.vertexColor, a.vertexColor, b.vertexColor, t);
    BlendInto(result.vertexSize, a.vertexSize, b.vertexSize, t);
    BlendInto(result.volumeOpacity, a.volumeOpacity, b.volumeOpacity, t);
    BlendInto(result.stereoSeparation, a.stereoSeparation, b.stereoSeparation, t);
    BlendInto(result.lensPitch, a.lensPitch, b.lensPitch, t);
    BlendInto(result.stereoConvergence, a.stereoConvergence, b.stereoConvergence, t);
    BlendInto(result.sideBySideGap, a.sideBySideGap, b.sideBySideGap, t);
    BlendInto(result.interpolationPercent, a.interpolationPercent, b.interpolationPercent, t);
    BlendInto(result.viewOffsetPercent, a.viewOffsetPercent, b.viewOffsetPercent, t);
    // Views 1 and 4 at t = 0.5 give 2.5, stored as view 2.
    result.singleStereoView = Truncated<int32_t>(Blend(a.singleStereoView, b.singleStereoView, t));
    // If only one side uses the transfer function, the result keeps a's curves, just as it keeps
    // a's volume style.
    if (UsesTransferFunction(a) && UsesTransferFunction(b)) {
        for (int c = 0; c < kKivTransferCurveCount; ++c) {
            for (int i = 0; i < kKivTransferCurveEntries; ++i) {
                result.transferCurves[c][i] =
                    Truncated<uint16_t>(Blend(a.transferCurves[c][i], b.transferCurves[c][i], t));
            }
        }
    }
}

}  // namespace

bool AreRenderSettingsEqual(const KivRenderSettings& a, const KivRenderSettings& b) {
    return SameFaces(a, b) && SameEdges(a, b) && SameVertices(a, b) && SameVolumes(a, b) &&
           SameStereo(a, b) && a.unlitTextureShowsTexture == b.unlitTextureShowsTexture;
}

void TweenRenderSettings(const KivRenderSettings& a, const KivRenderSettings& b, double t,
                         KivRenderSettings& result) {
    // Copying a into result would destroy b's values before they are blended, so b is saved first.
    // The copy lives on the heap because of the record's size, and the nested call cannot enter
    // this branch again, as its target is a separate object.
    if (&result == &b && &a != &b) {
        const auto target = std::make_unique<KivRenderSettings>(b);
        TweenRenderSettings(a, *target, t, result);
        return;
    }
    if (&result != &a) result = a;
    BlendValues(a, b, t, result);
}
