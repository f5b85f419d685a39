#include "engine/gl/cache/KivGLCacheSwitches.h"

bool gComputeBumpMapStats = false;
bool gForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction = false;
bool gDisableShadowsAndTextures = false;
int16_t gRenderQuality = 1;
