/*
 * Turns a constexpr list of code and tuple pairs into the string-keyed map that callers share.
 * Axis2Tuple fills its static map through KivBuildEulerAxisTable on the first call and hands out
 * the same reference from then on.
 */
#include "base/math/KivEulerAngles.h"

#include <array>
#include <utility>

namespace {

struct AxisCode {
    const char* code;
    Tuple tuple;
};

// Shoemake's table, static codes first and then the rotating ones, in insertion order.
constexpr std::array<AxisCode, 24> kAxisCodes = {{
    {"sxyz", {0, 0, 0, 0}}, {"sxyx", {0, 0, 1, 0}}, {"sxzy", {0, 1, 0, 0}}, {"sxzx", {0, 1, 1, 0}},
    {"syzx", {1, 0, 0, 0}}, {"syzy", {1, 0, 1, 0}}, {"syxz", {1, 1, 0, 0}}, {"syxy", {1, 1, 1, 0}},
    {"szxy", {2, 0, 0, 0}}, {"szxz", {2, 0, 1, 0}}, {"szyx", {2, 1, 0, 0}}, {"szyz", {2, 1, 1, 0}},
    {"rzyx", {0, 0, 0, 1}}, {"rxyx", {0, 0, 1, 1}}, {"ryzx", {0, 1, 0, 1}}, {"rxzx", {0, 1, 1, 1}},
    {"rxzy", {1, 0, 0, 1}}, {"ryzy", {1, 0, 1, 1}}, {"rzxy", {1, 1, 0, 1}}, {"ryxy", {1, 1, 1, 1}},
    {"ryxz", {2, 0, 0, 1}}, {"rzxz", {2, 0, 1, 1}}, {"rxyz", {2, 1, 0, 1}}, {"rzyz", {2, 1, 1, 1}},
}};

}  // namespace

void KivBuildEulerAxisTable(KivEulerAxisTable& table) {
    // emplace leaves a key that is already present as it is, so filling a table twice changes
    // nothing and an entry set beforehand wins.
    for (const auto& [code, tuple] : kAxisCodes)
        table.emplace(code, tuple);
}

const KivEulerAxisTable& Axis2Tuple() {
    static const KivEulerAxisTable table = [] {
        KivEulerAxisTable built;
        KivBuildEulerAxisTable(built);
        return built;
    }();
    return table;
}
