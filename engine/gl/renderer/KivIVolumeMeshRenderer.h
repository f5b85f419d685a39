#pragma once
// What the volume walk of the GL scene renderer asks of the volume renderer, which the engine
// binds while it prepares volume rendering. Host thread only.

#include <cstdint>

struct KivMesh;

class KivIVolumeMeshRenderer {
  public:
    virtual ~KivIVolumeMeshRenderer() = default;

    // Surfaces are drawn as volumes too.
    virtual bool VolumeFromSurface() const = 0;
    virtual void UpdateRenderBufferDimensions(int32_t width, int32_t height) = 0;
    virtual void RenderVolumeMesh(const KivMesh* mesh) = 0;
    virtual void DisplayVolumeRenderingResult() = 0;
    virtual void UpdateDepthBuffer(const KivMesh* mesh) = 0;
};
