/*
 * Compares the table of Euler axis codes with a second, independent statement of the rule that
 * generates it. Each legal axis triple is turned into the expected tuples for its static and
 * rotating codes, and both are looked up. Further tests pin the rejection of malformed codes and
 * the single shared table.
 */
#include "base/math/KivEulerAngles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int AxisIndex(char letter) {
    return letter - 'x';
}

// Shoemake's rule, written out: sABC is (A, parity of A→B, C == A, 0); rABC is the tuple
// of sCBA with frame 1.
Tuple RuleForStaticAxes(char a, char b, char c) {
    // Parity is 0 when the second axis follows the first cyclically: z then x gives (2 + 1) % 3 =
    // 0, while x then z gives 1.
    const int first = AxisIndex(a);
    const int parity = (first + 1) % 3 == AxisIndex(b) ? 0 : 1;
    return Tuple{first, parity, c == a ? 1 : 0, 0};
}

TEST(KivEulerAxisTable, HoldsExactlyTheTwentyFourCodesOfTheRule) {
    const KivEulerAxisTable& table = Axis2Tuple();
    EXPECT_EQ(table.size(), 24u);
    const std::string axes = "xyz";
    int checked = 0;
    for (char a : axes)
        for (char b : axes)
            for (char c : axes) {
                // Neighbouring axes must differ, but the first and last may match. That leaves 3 ·
                // 2 · 2 = 12 triples, each with two codes.
                if (a == b || b == c) continue;
                const Tuple fixed = RuleForStaticAxes(a, b, c);
                // For rxyz this applies the rule to z, y, x and yields (2, 1, 0, 1).
                Tuple rotating = RuleForStaticAxes(c, b, a);
                rotating.frame = 1;
                const auto s = table.find(std::string{'s', a, b, c});
                const auto r = table.find(std::string{'r', a, b, c});
                ASSERT_NE(s, table.end());
                ASSERT_NE(r, table.end());
                EXPECT_EQ(s->second, fixed) << s->first;
                EXPECT_EQ(r->second, rotating) << r->first;
                EXPECT_EQ(s->second.repetition, a == c ? 1 : 0);
                checked += 2;
            }
    EXPECT_EQ(checked, 24);
}

TEST(KivEulerAxisTable, RotatingCodeSharesTheReversedStaticTuple) {
    const Tuple sxyz = Axis2Tuple().at("sxyz");
    const Tuple rzyx = Axis2Tuple().at("rzyx");
    EXPECT_EQ((Tuple{0, 0, 0, 0}), sxyz);
    EXPECT_EQ((Tuple{0, 0, 0, 1}), rzyx);
}

TEST(KivEulerAxisTable, LooksUpOnlyExactCodes) {
    const KivEulerAxisTable& table = Axis2Tuple();
    for (const char* code : {"xyz", "SXYZ", "sxyzz", "", "sxxz", "qxyz"})
        EXPECT_EQ(table.find(code), table.end()) << code;
    EXPECT_EQ(&table, &Axis2Tuple()) << "one table for the whole process";
}

TEST(KivEulerAxisTable, BuilderFillsAGivenTable) {
    KivEulerAxisTable table;
    KivBuildEulerAxisTable(table);
    EXPECT_EQ(table, Axis2Tuple());
}

}  // namespace
