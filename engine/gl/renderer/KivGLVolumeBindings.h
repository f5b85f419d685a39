#pragma once
// What the engine lends the volume renderer for its frames: the camera (weak, locked for
// each draw), the bound render state, scene, display list and hardware flags, the GL scene
// renderer, the host's resource provider and the GL renderer's clip plane.
//
// A plain record of borrowed pointers, all null until the engine binds them; the engine
// keeps each alive while a volume frame runs. Host thread only. Nothing here fails.

#include <boost/weak_ptr.hpp>

#include "opengl_core/shadersources/KivShaderSourceProvider.h"

class KivClipPlane;
class KivGLRenderer;
class TulCamera;
struct KivDisplayList;
struct KivHardwareSupportFlags;
struct KivScene;
struct RenderState;

struct KivGLVolumeBindings {
    boost::weak_ptr<TulCamera> camera;
    RenderState* renderState = nullptr;
    KivScene* scene = nullptr;
    KivDisplayList* displayList = nullptr;
    const KivHardwareSupportFlags* supports = nullptr;
    KivGLRenderer* glRenderer = nullptr;
    KivResourceProviderCallback shaderSourceProvider = nullptr;
    KivClipPlane* clipPlane = nullptr;
};
