#pragma once
// What a renderer draws the current view with: the view's render state, the camera, the
// context's capability record and the GPU resource cacher that supplies materials,
// textures, shaders and lights.
//
// Ownership: a plain record owned by value by the renderer; the render state belongs to the
// host's record, the capability record to the context manager and the cacher to the engine
// (or to a light widget), all borrowed; the camera is shared. Threads: host thread only.
// Errors: none; a null entry makes the operations that need it do nothing.

#include <boost/shared_ptr.hpp>

#include "opengl_core/KivHardwareSupportFlags.h"

class KivGLCacher;
class TulCamera;
struct RenderState;

struct KivGLViewBinding {
    RenderState* fRenderState = nullptr;
    boost::shared_ptr<TulCamera> fCamera;
    const KivHardwareSupportFlags* fHardwareSupportFlags = nullptr;
    KivGLCacher* fCacher = nullptr;
};
