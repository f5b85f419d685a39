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
// The analysis, the ambient colour, the picture-in-picture mark and the frame's bracket are
// the frame's own, rewritten by every frame. Host thread only.

#include <boost/shared_ptr.hpp>

#include "base/math/KivValueTypes.h"
#include "engine/gl/engine/KivGLFrameAnalysis.h"
#include "engine/gl/engine/KivGLFrameStatistics.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "state/source/RenderDrawBuffer.h"

struct KivDisplayList;
struct KivScene;
struct RenderRecord;
struct RenderState;

// The main (mono) camera, made by Initialize; the ray-traced sections' one, made on the first
// ray trace; and the stereo pair, built from the main camera per frame.
struct KivGLFrameCameras {
    boost::shared_ptr<TulCamera> fCenterCamera;
    boost::shared_ptr<TulCamera> fRaytraceCamera;
    boost::shared_ptr<TulCamera> fLeftEyeCamera;
    boost::shared_ptr<TulCamera> fRightEyeCamera;
};

struct KivGLFrameContext {
    RenderRecord* fRecord = nullptr;
    KivScene* fScene = nullptr;
    RenderState* fState = nullptr;
    KivDisplayList* fDisplayList = nullptr;
    RenderDrawBuffer* fCurrentDrawBuffer = nullptr;
    KivGLFrameCameras fCameras;
    // What the analysis of the frame's settings decided.
    KivGLFrameAnalysis fAnalysis;
    // The scene's two ambient colours summed (a fixed grey for the 3D-print preview), which
    // the ray tracer adds to its lights.
    KivColor fAmbientColor{};
    // The frame draws the picture-in-picture view.
    bool fRenderingPictureInPicture = false;
    // A frame is in progress: begun by the host's begin-render, or by a render call itself
    // (fFrameBegunByRender), which then ends it too.
    bool fFrameInProgress = false;
    bool fFrameBegunByRender = false;
    // The frame's GL context was activated and is not yet deactivated.
    bool fContextActivated = false;
    // The upload and draw figures, taken when the frame ends and logged from here.
    KivGLFrameStatistics fStatistics;
};
