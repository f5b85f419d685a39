#pragma once
// The render modes the engine offers the host, one table per hardware tier, and the face-style
// masks with which the render passes classify face styles. Each row carries a localisation key
// (the mode's key word and English name), a bit field whose low five bits name the settings
// group (KivRenderModeGroup) and whose higher bits are the host's capability bits, handed over
// unchanged, and the mode's style value in that group. Constant data; any thread.

#include <cstdint>
#include <span>

inline constexpr int kKivRenderModeNameSlot = 256;

// The settings group of a row: exactly one of these bits is set in every bit field.
enum KivRenderModeGroup : uint64_t {
    kKivRenderModeGroupVolume = 0x1,
    kKivRenderModeGroupFaces = 0x2,
    kKivRenderModeGroupEdges = 0x4,
    kKivRenderModeGroupVertices = 0x8,
    kKivRenderModeGroupStereo = 0x10,
};
inline constexpr uint64_t kKivRenderModeGroupMask = 0x1F;

inline constexpr int kKivFullOpenGLRenderModeCount = 31;
inline constexpr int kKivMinimalOpenGLRenderModeCount = 15;
inline constexpr int kKivNoOpenGLRenderModeCount = 7;

// Full OpenGL tier.
extern const wchar_t gRenderModeNameList[kKivFullOpenGLRenderModeCount][kKivRenderModeNameSlot];
extern const uint64_t gRenderModeBitfields[kKivFullOpenGLRenderModeCount];
extern const uint64_t gRenderModeStyles[kKivFullOpenGLRenderModeCount];
// Minimal OpenGL tier.
extern const wchar_t gMinimalOpenGLRenderModeNameList[kKivMinimalOpenGLRenderModeCount]
                                                     [kKivRenderModeNameSlot];
extern const uint64_t gMinimalOpenGLRenderModeBitfields[kKivMinimalOpenGLRenderModeCount];
extern const uint64_t gMinimalOpenGLRenderModeStyles[kKivMinimalOpenGLRenderModeCount];
// No OpenGL: every frame is ray traced.
extern const wchar_t gNoGLRenderModeNameList[kKivNoOpenGLRenderModeCount][kKivRenderModeNameSlot];
extern const uint64_t gNoGLRenderModeBitfields[kKivNoOpenGLRenderModeCount];
extern const uint64_t gNoGLRenderModeStyles[kKivNoOpenGLRenderModeCount];

// One tier's table as three parallel views of equal length.
struct KivRenderModeTable {
    std::span<const wchar_t[kKivRenderModeNameSlot]> names;
    std::span<const uint64_t> bitfields;
    std::span<const uint64_t> styles;
};
KivRenderModeTable KivFullOpenGLRenderModes();
KivRenderModeTable KivMinimalOpenGLRenderModes();
KivRenderModeTable KivNoOpenGLRenderModes();

// Face styles that need the illumination shaders: Flat, Smooth.
extern const uint64_t gFaceRenderModesRequiringIlluminationShaders;
// Normals, Paint Mask.
extern const uint64_t gFaceRenderModesUnsupportedInMinimalGLMode;
// Flat, Smooth, Unlit Texture, Face IDs.
extern const uint64_t gFaceRenderModesRequiringFallbackInMinimalGLMode;
// Constant, Smooth, Bounding Box, Face IDs, Depth and the bits 0x40000 and 0x80000.
extern const uint64_t gFaceRenderModesSupportedInMinimalGLMode;
// Bounding Box, Unlit Texture, Depth, Normals, Paint Mask.
extern const uint64_t gFaceRenderModesWithNoGroundPlane;
