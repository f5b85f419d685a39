#pragma once
// Process-wide switches and levels of the GPU resource caches. Plain globals: everything in
// this layer runs on the host's calling thread with the engine's GL context current, so
// nothing here is locked.

#include <cstdint>

// Bump-map statistics are gathered while caching textures; off.
extern bool gComputeBumpMapStats;
// Shaders are built with plain environment mapping: no roughness, no specular image-based
// light, no refraction; off.
extern bool gForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction;
// Set by the light widgets while they synchronise their own cachers: no preview materials
// and no print-settings volume noise are used then.
extern bool gDisableShadowsAndTextures;

// The render-quality level the light uniforms read: 0 to 2, 1 until a cacher takes the render
// state's level (KivGLCacher::UpdateRenderQuality).
inline constexpr int16_t kKivHighestRenderQuality = 2;
extern int16_t gRenderQuality;
