#pragma once
// The mapping between a spot light's angular falloff power and the lighting-effects focus
// value of the host's interface, which runs from −100 to 100. The inverse goes through a
// table of the 201 whole interface values, built on the first call and then only read
// (all calls come from the host's thread).

inline constexpr float kKivMinimumFocus = -100.0f;
inline constexpr float kKivMaximumFocus = 100.0f;

// P(u) = (0.25 + 1.5·(u + 100)/200)^(1 + 0.02·(u + 100)): 0.25 at −100, 1 at 0, about
// 16.41 at 100.
float NimboUIFocusToAngularFalloffPower(float focus);
// −100 up to P(−100), 100 from P(100) on, and otherwise the lower whole value u of the
// table step holding the power plus 0.55: a coarse inverse (1 gives −0.45).
float AngularFalloffPowerToNimboUI(float power);
