#include "engine/rendercore/source/signatures/KivShaderGenerationSwitches.h"

int32_t gShadowQualityLevel = kKivDefaultShadowQualityLevel;
