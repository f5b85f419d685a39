#pragma once
// Angle conversions and the full turn in single precision, the form in which the legacy
// records and the widget geometry sum their angles.

inline constexpr float kKivDegreesToRadians = 0.017453292f;
inline constexpr float kKivRadiansToDegrees = 57.295776f;
inline constexpr float kKivTwoPi = 6.2831855f;
