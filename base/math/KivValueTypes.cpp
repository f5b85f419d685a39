/*
 * Compares colours, and marks or tests a box through a nine-float view of its record.
 */
#include "base/math/KivValueTypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

bool operator==(const KivColor& a, const KivColor& b) {
    const auto near = [](float p, float q) {
        return std::fabs(static_cast<double>(p) - static_cast<double>(q)) <= kKivColorTolerance;
    };
    return near(a.red, b.red) && near(a.green, b.green) && near(a.blue, b.blue);
}

void KivSetBoxUnset(KivBoundingBox& box) {
    std::array<float, 9> unset;
    unset.fill(kKivUnsetBoxValue);
    box = std::bit_cast<KivBoundingBox>(unset);
}

// One float that differs from the marker is enough to count as set, so a partly filled box passes;
// NaN differs too.
bool KivIsBoxSet(const KivBoundingBox& box) {
    const auto floats = std::bit_cast<std::array<float, 9>>(box);
    return std::any_of(floats.begin(), floats.end(),
                       [](float v) { return v != kKivUnsetBoxValue; });
}
