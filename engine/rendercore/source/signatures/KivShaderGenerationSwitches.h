#pragma once
// Process-wide values outside the shader signature that shape a generated shader's define
// prefix (the soft-shadow lookup budget). A program keeps the values it was generated with
// until the shader cache is destroyed. Plain globals, written and read on the host's
// calling thread only.

#include <cstdint>

inline constexpr int32_t kKivDefaultShadowQualityLevel = 4;

// The shadow quality level of the host's render state, copied by the engine at the start
// of every frame; kKivDefaultShadowQualityLevel until the first frame.
extern int32_t gShadowQualityLevel;
// The engine's finish-after-draw switch, off until the engine's initialisation sets it;
// the drawing layer, which defines it, flushes GL after drawing while it is on.
extern bool gForceGLFlush;
