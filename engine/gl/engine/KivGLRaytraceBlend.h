#pragma once
// The ray-traced image inside a GL frame, a stage of the engine's frame: an 8-bit image that
// the ray tracer wrote (rows of rowBytes) is uploaded into a texture and drawn as a quad over
// the current viewport, over what OpenGL drew. Images beyond kLargestShown a side are not
// shown.
//
// Ownership: the stage owns the texture (kLargestShown a side, RGBA8), made in the current
// context on the first draw and kept; Release deletes it and must run with that context
// current. The frame is borrowed for one Draw. Host thread only.
//
// Errors: none is reported; an image that cannot be shown (too large, rows too short, no
// texture) leaves the frame as OpenGL drew it. The viewport, depth, blending, program and
// both matrices are put back afterwards.

#include <cstdint>
#include <memory>

#include "engine/gl/engine/KivGLFrameContext.h"

class Texture2D;

class KivGLRaytraceBlend {
  public:
    static constexpr int kLargestShown = 2048;

    KivGLRaytraceBlend();
    ~KivGLRaytraceBlend();
    KivGLRaytraceBlend(const KivGLRaytraceBlend&) = delete;
    KivGLRaytraceBlend& operator=(const KivGLRaytraceBlend&) = delete;

    // buffer's pixels over the frame; rgba tells the channel order the ray tracer wrote
    // (else BGRA). Offscreen frames (the record has pixels) are drawn at the bottom left of
    // the target, frames into the host's view over the render state's canvas.
    void Draw(const KivGLFrameContext& frame, const RenderDrawBuffer& buffer, bool rgba);
    void Release();

  private:
    // The texture's GL name with the pixels uploaded, or 0 when it cannot be had.
    uint32_t Upload(const RenderDrawBuffer& buffer, int32_t width, int32_t height, bool rgba);
    void DrawQuad(const KivGLFrameContext& frame, uint32_t texture, int32_t width,
                  int32_t height) const;

    std::unique_ptr<Texture2D> fRaytraceResultTextureRectangle;
};
