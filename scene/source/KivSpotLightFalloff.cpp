/*
 * Converts a spotlight focus to a falloff power by formula, and back by searching a table of that
 * formula's values, built on first use.
 */
#include "scene/source/KivSpotLightFalloff.h"

#include <array>
#include <cmath>

namespace {

constexpr int kTableSize = 201;
// The table answers with the middle of a step, nudged up by this.
constexpr float kStepMiddleNudge = 0.05f;

struct FalloffEntry {
    float focus;
    float power;
};

const std::array<FalloffEntry, kTableSize>& FalloffTable() {
    static const std::array<FalloffEntry, kTableSize> table = [] {
        std::array<FalloffEntry, kTableSize> t{};
        for (int i = 0; i < kTableSize; ++i) {
            // Entries lie one focus unit apart, starting at the minimum.
            const float focus = static_cast<float>(i) + kKivMinimumFocus;
            t[i] = {focus, NimboUIFocusToAngularFalloffPower(focus)};
        }
        return t;
    }();
    return table;
}

}  // namespace

// Focus 0 gives a shifted value of 100, a base of 1 and an exponent of 3, hence a power of 1.
float NimboUIFocusToAngularFalloffPower(float focus) {
    const float shifted = focus + 100.0f;
    const float base = 0.25f + 1.5f * shifted / 200.0f;
    const float exponent = 1.0f + 0.02f * shifted;
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float AngularFalloffPowerToNimboUI(float power) {
    const auto& table = FalloffTable();
    if (power <= table.front().power) return kKivMinimumFocus;
    if (power >= table.back().power) return kKivMaximumFocus;
    for (int j = 0; j + 1 < kTableSize; ++j) {
        // The upper end belongs to the step, so a power equal to an entry's answers with the step
        // below it. Between entries 10 and 11 the result is the minimum focus plus 10.55.
        if (table[j].power < power && power <= table[j + 1].power)
            return (table[j].focus + table[j + 1].focus) / 2.0f + kStepMiddleNudge;
    }
    return kKivMaximumFocus;  // not reached for a number; a not-a-number power ends here
}
