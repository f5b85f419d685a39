#pragma once
// The 3D noise texture that the renderer's surface shaders sample for the volume-noise bump
// (the volume itself: engine/gl/cache/KivNoiseVolumeTexture.h).
//
// Ownership: owned by value by the renderer; it owns the GL texture, made on first use and
// deleted by Release, after which the next use makes it again. Threads: host thread only,
// with the renderer's GL context current whenever it is made or released. Errors: making it
// throws what CreatePerlin3DNoise3DTexture throws; GL errors of the release are logged.

#include <cstdint>

#include "engine/gl/renderer/KivGLWidgetShading.h"

// The edge of the surface shaders' noise volume.
inline constexpr int32_t kKivRendererNoiseVolumeEdge = 16;

class KivGLNoiseTexture {
  public:
    KivGLNoiseTexture() = default;
    KivGLNoiseTexture(const KivGLNoiseTexture&) = delete;
    KivGLNoiseTexture& operator=(const KivGLNoiseTexture&) = delete;

    // The texture as it stands: kKivRendererNoTexture before the first use.
    uint32_t Name() const { return fNoiseTexture; }
    // The texture, made first when there is none.
    uint32_t MadeName();
    void Release();

  private:
    uint32_t fNoiseTexture = kKivRendererNoTexture;
};
