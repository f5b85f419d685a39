/*
 * Computes colour and opacity curves over density and copies them into the render settings. Colour
 * is interpolated between fixed stops, while opacity adds two smooth steps; CurveValue scales both
 * to the integer range of the curves. The table is built once, on the first request, and later
 * calls share it.
 */
#include "host/VolumeTransferFunction.h"

#include <algorithm>
#include <cmath>

namespace marvane_host {

namespace {

constexpr float kFullCurve = 32767.0f;

// The stops must be listed by rising density, with no density twice, because ColourAt takes the
// first one that is high enough and divides by the gap to the one before.
struct ColourStop {
    float density;
    float rgb[3];
};

// The colour map from thin to dense.
constexpr ColourStop kColourStops[] = {
    {0.0f, {0.05f, 0.15f, 0.55f}}, {0.35f, {0.1f, 0.55f, 0.85f}}, {0.55f, {0.95f, 0.35f, 0.05f}},
    {0.8f, {1.0f, 0.62f, 0.1f}},   {1.0f, {1.0f, 0.95f, 0.6f}},
};

// Thin densities a faint veil, dense ones opaque.
constexpr float kClearBelow = 0.05f;
constexpr float kVeilFull = 0.3f;
constexpr float kVeilOpacity = 0.12f;
constexpr float kOpaqueFrom = 0.45f;
constexpr float kOpaqueAt = 0.75f;
constexpr float kOpacityMultiplier = 6.0f;

// Needs low below high. The curve is flat at both ends, so opacity starts and stops without a
// visible edge.
float SmoothStep(float low, float high, float x) {
    const float t = std::clamp((x - low) / (high - low), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float ColourAt(float density, int channel) {
    const ColourStop* upper =
        std::find_if(std::begin(kColourStops), std::end(kColourStops),
                     [&](const ColourStop& s) { return s.density >= density; });
    // The first stop has no lower neighbour to blend with, so density 0 takes its colour directly.
    if (upper == std::begin(kColourStops)) return upper->rgb[channel];
    if (upper == std::end(kColourStops))
        return kColourStops[std::size(kColourStops) - 1].rgb[channel];
    const ColourStop* lower = upper - 1;
    // Density 0.45 lies halfway between the stops at 0.35 and 0.55, so red is (0.1 + 0.95) / 2 =
    // 0.525.
    const float t = (density - lower->density) / (upper->density - lower->density);
    return lower->rgb[channel] + t * (upper->rgb[channel] - lower->rgb[channel]);
}

// The two weights sum to 1, so opacity is full from 0.75 up. Between 0.3 and 0.45 it rests at
// 0.12; at 0.6 the second step is half done and gives 0.12 + 0.44 = 0.56.
float OpacityAt(float density) {
    return kVeilOpacity * SmoothStep(kClearBelow, kVeilFull, density) +
           (1.0f - kVeilOpacity) * SmoothStep(kOpaqueFrom, kOpaqueAt, density);
}

uint16_t CurveValue(float value) {
    // Rounds to nearest: 0.5 becomes 16384. The clamp keeps the result within the 16-bit type.
    return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * kFullCurve));
}

TransferFunction MakeHostTransferFunction() {
    TransferFunction function;
    function.opacityMultiplier = kOpacityMultiplier;
    TransferCurves& curves = function.curves;
    for (int i = 0; i < kKivTransferCurveEntries; ++i) {
        // Dividing by one less than the count makes the last entry exactly density 1.
        const float density = static_cast<float>(i) / (kKivTransferCurveEntries - 1);
        for (int c = 0; c < 3; ++c)
            curves[c][i] = CurveValue(ColourAt(density, c));
        curves[3][i] = CurveValue(OpacityAt(density));
    }
    return function;
}

}  // namespace

const TransferFunction& HostTransferFunction() {
    // Initialised once even when several threads call first, and the returned reference stays
    // valid while the program runs.
    static const TransferFunction function = MakeHostTransferFunction();
    return function;
}

void ApplyTransferFunction(const TransferFunction& function, KivRenderSettings& settings) {
    for (int c = 0; c < kKivTransferCurveCount; ++c)
        std::copy(function.curves[c].begin(), function.curves[c].end(), settings.transferCurves[c]);
    settings.volumeOpacity = function.opacityMultiplier;
}

}  // namespace marvane_host
