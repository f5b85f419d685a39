/*
 * Turns lengths from one unit into another by looking up millimetres for both units and taking the
 * ratio, then builds display matrices from the same ratio. The conversion functions hold no state.
 * The matrix class does, and call order matters: setting the unit properties rebuilds the unit
 * display pair and resets the scaling pair to identity, so the scaling update has to follow it. In
 * the mode that follows units, that update multiplies the stored unit matrices.
 */
#include "base/math/KivUnits.h"

#include <cmath>

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
constexpr double kPicasPerInch = 6.0;
constexpr double kMillimetresPerCentimetre = 10.0;

// The fixed scaling display factors when they do not follow the units.
constexpr float kFixedDisplayScale = 100.0f;
constexpr float kFixedInverseDisplayScale = 0.01f;
constexpr float kSmallestInvertibleScale = 1e-8f;

// Element (3, 3) stays 1 from the identity, so w passes through unscaled.
gml::Matrix4f Diagonal(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

}  // namespace

double KivMillimetresPerUnit(KivUnits unit, const KivRelativeUnitData* relative) {
    switch (unit) {
        case kKivUnitPixels: {
            // A NaN resolution counts as none.
            if (relative == nullptr ||
                !(relative->pixelsPerMillimetre >= kKivMinPixelsPerMillimetre)) {
                return 1.0;
            }
            // The check above keeps the divisor at 0.0001 or more, so a pixel is at most 10000 mm.
            // At 4 pixels per millimetre it is 0.25 mm.
            return 1.0 / relative->pixelsPerMillimetre;
        }
        case kKivUnitInches:
            return kMillimetresPerInch;
        case kKivUnitCentimetres:
            return kMillimetresPerCentimetre;
        case kKivUnitPoints:
            return kMillimetresPerInch / kPointsPerInch;
        case kKivUnitPicas:
            return kMillimetresPerInch / kPicasPerInch;
        case kKivUnitMillimetres:
        case kKivUnitPattern:
        default:
            return 1.0;
    }
}

double GetScalingCoefficientForAbsoluteLengthUnitConversion(KivUnits a, KivUnits b,
                                                            const KivRelativeUnitData* relative) {
    return KivMillimetresPerUnit(b, relative) / KivMillimetresPerUnit(a, relative);
}

float KivAbsoluteUnitConversion(KivUnits a, float value, KivUnits b,
                                const KivRelativeUnitData* relative) {
    return static_cast<float>(KivAbsoluteUnitConversionDouble(a, value, b, relative));
}

double KivAbsoluteUnitConversionDouble(KivUnits a, double value, KivUnits b,
                                       const KivRelativeUnitData* relative) {
    // The target unit a comes first and the source unit b last, the reverse of the usual reading
    // order. With a = millimetres, b = inches and value 2, this is 2 · 25.4 / 1 = 50.8.
    return value * KivMillimetresPerUnit(b, relative) / KivMillimetresPerUnit(a, relative);
}

gml::Vector4f KivAbsoluteUnitConversionFloat4(KivUnits a, const gml::Vector4f& vector, KivUnits b,
                                              const KivRelativeUnitData* relative) {
    const double factor = GetScalingCoefficientForAbsoluteLengthUnitConversion(a, b, relative);
    gml::Vector4f r;
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<float>(vector[i] * factor);
    return r;
}

KivUnitManagementTransformations::KivUnitManagementTransformations(bool scalingFollowsUnits)
    : scalingFollowsUnits_(scalingFollowsUnits) {}

void KivUnitManagementTransformations::SetUnitDisplayPropertiesAndUpdateUnitDisplayMatrices(
    const KivUnitProperties& properties, const KivRelativeUnitData* relative) {
    properties_ = properties;
    // For a length of 5 mm shown in centimetres, f = 5 · 1 / 10 = 0.5 and the inverse factor is 2.
    // The inverse is finite only when f is not zero.
    const float f = static_cast<float>(KivAbsoluteUnitConversionDouble(
        properties.unit, properties.length, kKivUnitMillimetres, relative));
    unitDisplay_ = Diagonal(f, f, f);
    inverseUnitDisplay_ = Diagonal(1.0f / f, 1.0f / f, 1.0f / f);
    // The old products contain the previous unit's factor, so they are dropped here rather than
    // left stale.
    scalingDisplay_ = gml::Matrix4f::Identity();
    inverseScalingDisplay_ = gml::Matrix4f::Identity();
}

void KivUnitManagementTransformations::UpdateScalingDisplayMatrices(const gml::Vector4f& scale) {
    if (!scalingFollowsUnits_) {
        scalingDisplay_ = Diagonal(kFixedDisplayScale, kFixedDisplayScale, kFixedDisplayScale);
        inverseScalingDisplay_ = Diagonal(kFixedInverseDisplayScale, kFixedInverseDisplayScale,
                                          kFixedInverseDisplayScale);
        return;
    }
    float inverse[3];
    // A flattened axis gets 0 instead of an infinite factor: scale (2, 0, 1) gives (0.5, 0, 1). A
    // NaN component fails the comparison and gives 0 too.
    for (int i = 0; i < 3; ++i)
        inverse[i] = std::fabs(scale[i]) > kSmallestInvertibleScale ? 1.0f / scale[i] : 0.0f;
    scalingDisplay_ = Diagonal(scale[0], scale[1], scale[2]) * unitDisplay_;
    inverseScalingDisplay_ = inverseUnitDisplay_ * Diagonal(inverse[0], inverse[1], inverse[2]);
}
