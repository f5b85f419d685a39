#pragma once
// The on-canvas controls as the host asks for them: the overlay settings of a frame that
// shows the first opaque object selected with its cage, the first light of each chosen kind
// selected, the lights' widgets, the ground grid and the scene's dimension labels; the widget
// models (host/WidgetScenes.h); the host's reusable offscreen buffer that the widgets render
// into; and the face-ID image that a picking pass reads back.
//
// The offscreen buffer is a texture and framebuffer of the engine's GL context, which is
// current only inside a begin-render (119) and end-render (120) bracket: the controls bracket
// every overlay frame and make the buffer there, again whenever the context that held it is
// gone (after a release of the GPU resources, 116). GL is reached through the process's
// OpenGL library, which the plug-in has loaded.
//
// The controls borrow the scene; Prepare after the scene's Finish, and keep both alive
// until the engine is finished.

#include <cstdint>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "host/HostScene.h"
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "state/source/RenderRecord.h"

namespace marvane_host {

class HostLayer;

// The host's offscreen buffer is at least this large on each side.
inline constexpr uint32_t kHostOffscreenBufferPixels = 512;

// What the controls show selected besides the first opaque object.
struct OverlaySelection {
    bool spotLight = true;
    bool infiniteLight = false;
    bool imageBasedLight = false;
    bool dimensions = true;  // the scene's width and depth labelled on the ground
};

// The pickable control under a pixel of the face-ID image.
struct PickedControl {
    bool found = false;
    uint32_t code = 0;  // the pixel's face-ID code, 0 for empty canvas and the trackball
    int32_t type = 0;   // the canvas-control state's type, 0 when no state has the code
};

class OverlayControls {
  public:
    OverlayControls();
    ~OverlayControls();
    OverlayControls(const OverlayControls&) = delete;
    OverlayControls& operator=(const OverlayControls&) = delete;

    // Selects the scene's first opaque object (neither flat nor transparent) and the first
    // light of each kind the selection names, and builds the widget models. False with the
    // reason in error.
    bool Prepare(HostScene& scene, const OverlaySelection& selection, std::string& error);
    // The overlay layer's settings into the record, for a picture of width x height; with
    // faceIDs, the picking pass and its face-ID image.
    void Apply(RenderRecord& record, int width, int height, bool faceIDs);
    // Around each render call: before it, 119 and the offscreen buffer made when needed;
    // after it, 120. False before it when the engine refused to begin the frame.
    bool AroundRender(HostLayer& layer, bool before);

    // The control under (x, y), rows from the top, after a picking pass: the state of the
    // pixel's face-ID code, or, on empty canvas, the infinite light's trackball whose window
    // square holds the pixel.
    PickedControl Pick(const RenderRecord& record, int x, int y) const;

  private:
    bool MakeOffscreenBuffer();

    HostScene mAxisWidget;
    HostScene mInfiniteLightWidget;
    HostScene mImageBasedLightWidget;
    bool mShowDimensions = false;
    std::vector<KivDisplayListNode*> mSelectedNodes;
    std::vector<KivLight*> mSelectedLights;
    KivPelagoOffscreenBuffer mOffscreen;
    std::vector<uint8_t> mFaceIDs;  // BGRA, rows from the top
    int mWidth = 0;
    int mHeight = 0;
};

// above laid over below by its alpha; both of one size.
RgbaImage ComposeOver(const RgbaImage& below, const RgbaImage& above);

}  // namespace marvane_host
