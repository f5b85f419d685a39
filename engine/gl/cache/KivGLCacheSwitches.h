#pragma once
// Process-wide switches and levels of the GPU resource caches, owned by this file and reached
// through its accessors; the St... scopes set one for a scope and put the old value back.
// Everything in this layer runs on the host's calling thread with the engine's GL context
// current, so nothing here is locked.

#include <cstdint>

#include "base/source/KivScopedSetting.h"

// gComputeBumpMapStats: bump-map statistics are gathered while caching textures (the
// engine's caching pass of a 3D-print preview); off.
bool KivComputeBumpMapStats();
void KivSetComputeBumpMapStats(bool compute);
using StComputeBumpMapStats = KivScopedSetting<&KivComputeBumpMapStats, &KivSetComputeBumpMapStats>;
// gForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction: shaders are built with
// plain environment mapping: no roughness, no specular image-based light, no refraction; off.
bool KivForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction();
void KivSetForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction(bool force);
using StSimpleEnvironmentMapping =
    KivScopedSetting<&KivForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction,
                     &KivSetForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction>;
// gDisableShadowsAndTextures: set by the light widgets while they synchronise their own
// cachers: no preview materials and no print-settings volume noise are used then.
bool KivDisableShadowsAndTextures();
void KivSetDisableShadowsAndTextures(bool disable);
using StShadowsAndTexturesDisabled =
    KivScopedSetting<&KivDisableShadowsAndTextures, &KivSetDisableShadowsAndTextures>;

// gRenderQuality: the render-quality level the light uniforms read: 0 to 2, 1 until a cacher
// takes the render state's level (KivGLCacher::UpdateRenderQuality).
inline constexpr int16_t kKivHighestRenderQuality = 2;
int16_t KivGLRenderQualityLevel();
void KivSetGLRenderQualityLevel(int16_t quality);
