#pragma once
// The state of reverse texture projection beside its pure steps (KivReverseProjection.h):
// the software rasterizer that paints into the texture, the view direction, the
// mesh-to-paint-image matrix, the display list to project, copies of the camera's
// projection and model-view, and the paint rectangle's mapping.
//
// Ownership: a plain record owned by value by the renderer; the matrix is owned (allocated
// on first use, dropped at shutdown), the rasterizer and the display list are borrowed from
// the engine. Threads: host thread only. Errors: none.

#include <memory>

#include "base/math/GmlMatrix.h"

class KivSimpleRasterizer;
struct KivDisplayList;

struct KivReverseProjectionState {
    KivSimpleRasterizer* fPaintRasterizer = nullptr;
    float viewDirection[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<gml::Matrix4f> meshToPaintImage;  // allocated on first use
    KivDisplayList* displayList = nullptr;
    float projection[16] = {};
    float modelView[16] = {};
    float paintRectMapping[4] = {};
};
