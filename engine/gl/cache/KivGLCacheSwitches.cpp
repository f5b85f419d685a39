/*
 * Holds the cache switches and the quality level in file-local variables, each reached only
 * through its getter and setter. A setter just stores the value and notifies nobody, so a change
 * shows at the next read.
 */
#include "engine/gl/cache/KivGLCacheSwitches.h"

namespace {

bool gComputeBumpMapStats = false;
bool gForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction = false;
bool gDisableShadowsAndTextures = false;
int16_t gRenderQuality = 1;

}  // namespace

bool KivComputeBumpMapStats() {
    return gComputeBumpMapStats;
}

void KivSetComputeBumpMapStats(bool compute) {
    gComputeBumpMapStats = compute;
}

bool KivForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction() {
    return gForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction;
}

void KivSetForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction(bool force) {
    gForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction = force;
}

bool KivDisableShadowsAndTextures() {
    return gDisableShadowsAndTextures;
}

void KivSetDisableShadowsAndTextures(bool disable) {
    gDisableShadowsAndTextures = disable;
}

int16_t KivGLRenderQualityLevel() {
    return gRenderQuality;
}

// Stores the level without clamping, so keeping it within 0 to 2 is up to the caller.
void KivSetGLRenderQualityLevel(int16_t quality) {
    gRenderQuality = quality;
}
