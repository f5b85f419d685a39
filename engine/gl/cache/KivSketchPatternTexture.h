#pragma once
// The sketch pattern: the grey-level tile with which the sketch render mode's multi-pass
// graph draws pencil strokes. Its image is the host's PNG resource "SketchPen.png"; when
// the host has none, a built-in fallback of sixteen grey blocks stands in. A custom pattern
// on the ground plane (the ground-plane material's self-illumination texture) takes
// precedence over both.
//
// The GPU resource cacher holds the pattern's cached texture and hands it out through
// KivGetCachedSketchPatternTexture; releasing the cacher's shaders and textures deletes its
// GL texture, so the next request loads it again. Host calling thread only, the engine's
// GL context current.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>

#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "state/source/KivHostCallbacks.h"
#include "state/source/RenderDrawBuffer.h"

inline constexpr const char* kKivSketchPatternResource = "SketchPen.png";
// The fallback image: a 4 × 4 grid of 64 × 64 blocks.
inline constexpr int32_t kKivSketchPatternSide = 256;
inline constexpr int32_t kKivSketchPatternBlock = 64;

// The fallback's grey level at row r, column c: 17 × (c div 64 + 12 − 4 × (r div 64)), so
// the first row of blocks holds 204, 221, 238, 255 and the last 0, 17, 34, 51.
uint8_t KivSketchPatternFallbackGrey(int32_t row, int32_t column);
// Fills image with the fallback (256 × 256, 8-bit channels in the order 0, 1, 2, 3, grey
// and opaque, 1,024 bytes a row) in memory from the engine allocator; false, image
// untouched, when that memory cannot be had.
bool KivMakeSketchPatternFallback(RenderDrawBuffer& image);

// The texture to draw pencil strokes with; empty when there is none.
//   - groundPlaneMaterialIndex: -1 when the scene has no ground-plane material (no pattern);
//   - groundPlanePattern: the ground-plane material's cached self-illumination texture, or
//     null; taken when it has a GL texture;
//   - pattern: the cacher's cached pattern; served while it has a GL texture, otherwise
//     replaced by a new one and loaded from the provider's "SketchPen.png" or the fallback.
// Without a provider the answer is empty (the new texture stays unloaded), as it is when
// the fallback's memory cannot be had or the upload fails.
boost::weak_ptr<const TulGLCachedTexture> KivGetCachedSketchPatternTexture(
    boost::shared_ptr<TulGLCachedTexture>& pattern, int groundPlaneMaterialIndex,
    const boost::shared_ptr<const TulGLCachedTexture>& groundPlanePattern,
    KivResourceProviderCallback provider);
