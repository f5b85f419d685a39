#pragma once
// Process-wide values outside the shader signature that shape a generated shader's define
// prefix (the soft-shadow lookup budget). A program keeps the values it was generated with
// until the shader cache is destroyed. Process-wide, owned here behind accessors, written
// and read on the host's calling thread only. The other value, gForceGLFlush, belongs to
// the drawing layer (opengl_core/KivGLErrors.h).

#include <cstdint>

inline constexpr int32_t kKivDefaultShadowQualityLevel = 4;

// gShadowQualityLevel: the shadow quality level of the host's render state, copied by the
// engine at the start of every frame; kKivDefaultShadowQualityLevel until the first frame.
int32_t KivShadowQualityLevel();
void KivSetShadowQualityLevel(int32_t level);
