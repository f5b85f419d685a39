#pragma once
// The noise volume: a small 3D texture of gradient noise that the surface shaders sample
// for the volume-noise bump of a 3D-print preview. Texel (x, y, z) of an n × n × n volume
// holds, in all four 8-bit channels, clamp(trunc(255 N(10x/11, 10y/11, 10z/11)), 0, 255),
// with N the improved gradient noise of 2002 in three dimensions (quintic fade, twelve
// edge gradients chosen by the low four bits of the hash, the published permutation table
// doubled to 512 entries); negative noise gives 0.
//
// The GL renderer owns the texture that CreatePerlin3DNoise3DTexture returns and deletes
// it when it releases its GPU resources. The volume is computed on the CPU and uploaded
// slice by slice, so the working memory is one slice. GL thread only, the engine's GL
// context current.

#include <cstdint>

// The engine's integer error code for a GPU object that cannot be created (thrown as a
// plain int by CreatePerlin3DNoise3DTexture).
inline constexpr int kKivErrGPUObjectNotCreated = 6;
// The edge length the renderer asks for.
inline constexpr int32_t kKivNoiseVolumeEdge = 16;

// Improved gradient noise at (x, y, z); 0 at every lattice point, within about -1..1.
double KivImprovedGradientNoise(double x, double y, double z);
// The texel value at (x, y, z) of the noise volume.
uint8_t KivNoiseVolumeTexel(int32_t x, int32_t y, int32_t z);

// Creates and fills the noise volume of edge n and returns its name. Throws
// kKivErrGPUObjectNotCreated (logged) when the texture cannot be created: for an edge below
// 1 or above the GL's 3D texture limit, or when GL gives no texture; returns kInvalidGLName,
// with the texture deleted again and no GL error pending, when a slice upload fails (a GL
// error, or the marker file that makes every 3D upload fail, KivGLGPUMemoryTracker.h). The
// slice comes from the engine allocator, which throws kiv_exception when it has no memory.
uint32_t CreatePerlin3DNoise3DTexture(int32_t n);
