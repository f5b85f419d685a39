/*
 * Defines the process-wide shadow quality level, which starts at its default.
 */
#include "engine/gl/signatures/KivShaderGenerationSwitches.h"

int32_t gShadowQualityLevel = kKivDefaultShadowQualityLevel;
