#pragma once
// Where the on-canvas widgets get the images of their textured handles, so that the widgets'
// layer never includes the GPU caches: the host's PNG resources by name and device scale,
// each with its texture and a ready-made quad over the clip-space square -1..1 (z = 0)
// that draws it upright. The engine's PNG resource cache implements it; images are
// borrowed and stay valid until the source releases its GPU resources. GL thread only.

#include <cstdint>

#include "opengl_core/KivGLNames.h"

class GLTexturedTriangleCache;

struct KivWidgetImage {
    unsigned texture = kInvalidGLName;
    int32_t width = 0;  // pixels
    int32_t height = 0;
    GLTexturedTriangleCache* quad = nullptr;  // borrowed; carries the texture
};

class KivIWidgetImageSource {
  public:
    virtual ~KivIWidgetImageSource() = default;

    // The image of that name for the device scale; false when it cannot be had.
    virtual bool GetWidgetImage(const char* name, float deviceScale, KivWidgetImage& out) = 0;
};
