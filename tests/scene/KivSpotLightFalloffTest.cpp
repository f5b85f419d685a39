/*
 * Checks the conversion of a focus value from −100 to 100 into an angular falloff power against
 * its formula, and the inverse for clamping and for its whole-number steps.
 */
#include "scene/source/KivSpotLightFalloff.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KivSpotLightFalloff, PowerFollowsTheClosedForm) {
    // 12.5 is exact in binary, so the loop reaches 100 itself. The tolerance is relative because
    // the powers run from 0.25 to about 16.4.
    for (float u = -100.0f; u <= 100.0f; u += 12.5f) {
        const double expected =
            std::pow(0.25 + 1.5 * (u + 100.0) / 200.0, 1.0 + 0.02 * (u + 100.0));
        EXPECT_NEAR(NimboUIFocusToAngularFalloffPower(u), expected, 1e-5 * expected) << u;
    }
    EXPECT_FLOAT_EQ(NimboUIFocusToAngularFalloffPower(-100.0f), 0.25f);
    EXPECT_FLOAT_EQ(NimboUIFocusToAngularFalloffPower(0.0f), 1.0f);
    // For 50 the base is 0.25 + 1.5 · 0.75 = 1.375 and the exponent 1 + 0.02 · 150 = 4.
    EXPECT_NEAR(NimboUIFocusToAngularFalloffPower(50.0f), 3.5745f, 1e-4f);
    EXPECT_NEAR(NimboUIFocusToAngularFalloffPower(100.0f), 16.4131f, 1e-4f);
}

TEST(KivSpotLightFalloff, InverseLandsInTheStepOfThePower) {
    EXPECT_FLOAT_EQ(AngularFalloffPowerToNimboUI(0.1f), -100.0f);
    EXPECT_FLOAT_EQ(AngularFalloffPowerToNimboUI(0.25f), -100.0f);
    EXPECT_FLOAT_EQ(AngularFalloffPowerToNimboUI(NimboUIFocusToAngularFalloffPower(100.0f)),
                    100.0f);
    EXPECT_FLOAT_EQ(AngularFalloffPowerToNimboUI(40.0f), 100.0f);
    // 1.0 is the power of 0 itself, and it counts to the step below: −1 + 0.55 = −0.45.
    EXPECT_NEAR(AngularFalloffPowerToNimboUI(1.0f), -0.45f, 1e-5f);
    EXPECT_NEAR(AngularFalloffPowerToNimboUI(3.0f), 43.55f, 1e-4f);
    // Every power strictly inside a step maps to that step's lower value plus 0.55.
    for (int u = -100; u < 100; u += 7) {
        const float low = NimboUIFocusToAngularFalloffPower(static_cast<float>(u));
        const float high = NimboUIFocusToAngularFalloffPower(static_cast<float>(u + 1));
        EXPECT_NEAR(AngularFalloffPowerToNimboUI((low + high) / 2.0f), u + 0.55f, 1e-4f) << u;
    }
}
