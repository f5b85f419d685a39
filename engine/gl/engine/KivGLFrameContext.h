#pragma once
// What one frame works on: the host's record and what the engine bound from it (the render
// state, the scene, the display list), the buffer the frame draws into, and the cameras.
// The engine binds it from the record (BindRenderRecord) and hands it by reference to each
// stage it runs; a stage reads it for the frame in hand and keeps nothing of it past the call.
//
// Ownership: the record and everything reached from it belong to the host; the context only
// borrows them, and a null pointer means "not bound". The draw buffer is the record's output
// after every bind; the stereo and ray-trace paths point it at the engine's own buffers for
// the length of a view. The cameras are shared with the GL renderers that draw through them.
// Host thread only.

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/camera/TulCamera.h"
#include "state/source/RenderDrawBuffer.h"

struct KivDisplayList;
struct KivScene;
struct RenderRecord;
struct RenderState;

// The main (mono) camera, made by Initialize; the ray-traced sections' one, made on the first
// ray trace; and the stereo pair, built from the main camera per frame.
struct KivGLFrameCameras {
    boost::shared_ptr<TulCamera> fCenter;
    boost::shared_ptr<TulCamera> fRaytrace;
    boost::shared_ptr<TulCamera> fLeftEye;
    boost::shared_ptr<TulCamera> fRightEye;
};

struct KivGLFrameContext {
    RenderRecord* fRecord = nullptr;
    KivScene* fScene = nullptr;
    RenderState* fState = nullptr;
    KivDisplayList* fDisplayList = nullptr;
    RenderDrawBuffer* fDrawBuffer = nullptr;
    KivGLFrameCameras fCameras;
};
