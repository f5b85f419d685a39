#pragma once
// The overlay layer of a frame: the on-canvas controls drawn by the overlay renderer over the
// scene's depth, the canvas-control-state array and, in the face-ID style, the settings block
// that the pass wrote handed back to the host; the picture-in-picture ground plane, the bones
// after a camera view and the axis widget drawn alone by the axis-widget renderer. The engine
// hands the frame (KivGLFrameContext.h) to each draw; the layer keeps nothing of it.
//
// Ownership: both renderers are the layer's, made once and kept until DeleteRenderers or the
// layer's end; the overlay renderer borrows the axis-widget renderer, so the overlay goes
// first. Both borrow the engine and its GL scene renderer, which outlive them. Their GL
// objects go with ReleaseGLObjects, with the engine's context current; the next draws make
// them again.
//
// Errors: MakeOverlayRenderer throws std::bad_alloc when memory runs out; the draws do
// nothing without their renderer (DrawLayer then answers false). Host thread only.

#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/engine/KivOwnedComponent.h"

class KivGLAxisWidgetRenderer;
class KivGLEngine;
class KivGLOverlayRenderer;
class KivGLRenderer;
class KivIWidgetSceneServices;

class KivGLOverlayLayer {
  public:
    KivGLOverlayLayer();
    ~KivGLOverlayLayer();
    KivGLOverlayLayer(const KivGLOverlayLayer&) = delete;
    KivGLOverlayLayer& operator=(const KivGLOverlayLayer&) = delete;

    // The overlay renderer made once, with its marker-file switches, the axis-widget renderer
    // and the light widgets' scene services; nothing without a GL scene renderer.
    void MakeOverlayRenderer(KivGLEngine* engine, KivGLRenderer* renderer,
                             KivIWidgetSceneServices* services);
    // The axis-widget renderer made once, lent to the overlay renderer.
    void MakeAxisWidgetRenderer(KivGLEngine* engine, KivGLRenderer* renderer);

    // Both renderers' GL objects, in the current context.
    void ReleaseGLObjects();
    // The overlay's projection zeroed at the start of every render call.
    void ResetForFrame();
    // The overlay renderer, then the axis-widget renderer it borrows.
    void DeleteRenderers();

    // The controls over the scene's depth, the canvas-control-state array handed to the host
    // and, in the face-ID style, the settings block the pass wrote copied back into the
    // record. False without an overlay renderer.
    bool DrawLayer(KivGLFrameContext& frame);
    // The ground plane of a picture-in-picture frame, after the scene.
    void DrawPictureInPictureGround(const KivGLFrameContext& frame);
    // The bones overlay of the record.
    void DrawBones(const KivGLFrameContext& frame);
    // The record's axis-widget block drawn by the axis-widget renderer under the GL matrices.
    void DrawAxisWidgetAlone(const KivGLFrameContext& frame);

    // The two renderers, null until made; only the operations above make and delete them.
    KivOwnedComponent<KivGLOverlayRenderer> fOverlayGLRenderer =
        KivNoComponent<KivGLOverlayRenderer>();
    KivOwnedComponent<KivGLAxisWidgetRenderer> fAxisWidgetGLRenderer =
        KivNoComponent<KivGLAxisWidgetRenderer>();

  private:
    // An overlay layer drawn into the host's pixels: a transparent ground, no alpha
    // post-processing.
    static void PrepareOffscreenLayer(KivGLFrameContext& frame);
    void PublishCanvasControlStates(KivGLFrameContext& frame);
};
