#pragma once
// What the on-canvas widgets and the ray tracer bridge need to project between world and
// screen for the current view: the model, view and projection-view matrices with their
// inverses, the viewport in host canvas pixels, the host's face-ID read-back record, the
// hovered face-ID type and a copy of the overlay settings. The host receives the address of
// a process-wide instance inside every canvas-control state, so the layout is the host's:
// 2,096 bytes, 16-byte aligned, matrices as gml::Matrix (four columns of four floats; the
// projection-view matrix takes world points to clip space, column vectors).
//
// Host thread only; the instances are unguarded.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "state/source/KivOverlayRenderSettings.h"

struct KivCanvasControlState;
struct KivCanvasControlStateArray;
struct KivScene;
enum class KivCanvasControlType : int32_t;
struct RenderDrawBuffer;
struct RenderRecord;
struct RenderState;

// Indices into KivOverlayProjectionState::fViewport.
enum KivViewportIndex : int {
    kKivViewportX = 0,
    kKivViewportY,
    kKivViewportWidth,
    kKivViewportHeight
};

struct alignas(16) KivOverlayProjectionState {
    // Identity projection-view matrices, a zero viewport, no array; everything else zero.
    KivOverlayProjectionState();

    // The matrices, the viewport, the face-ID read-back pointer and the hovered face-ID type
    // of the view that state's camera sees through buffer's tile rectangle, with the canvas
    // rectangle of state as the viewport. Like the GL tile projection, clip-space y runs from
    // -1 at the tile's top row to +1 below its bottom row. A canvas rectangle narrower or lower
    // than one pixel stores the viewport and leaves every other field as it was. Leaves the array
    // pointer, the settings copy and the reserved bytes alone. Nothing without a state or a buffer.
    void FillWithCurrentProjectionState(const RenderState* state, KivScene* scene,
                                        const RenderDrawBuffer* buffer);
    // The fill from record's state, scene and destination buffer, then a copy of the record's
    // overlay settings.
    void UpdateFromRenderRecord(const RenderRecord* record);
    // The matrices and viewport (x, y, width, height in canvas pixels) of one view drawn
    // through a camera of its own, such as one view of side-by-side stereo: view takes world
    // to eye, projection eye to clip with y flipped like the tile projection. Leaves every
    // other field alone.
    void SetViewOfOwnCamera(const gml::Matrix4f& view, const gml::Matrix4f& projection,
                            const KivVRect& viewport);
    // The world length that a horizontal screen offset of size pixels spans at point:
    // measured through clip space, all four components of the difference.
    float CalculateWorldSizeAtPointFromHorizontalPixelSize(const gml::Vector4f& point,
                                                           float size) const;

    // Canvas-control states. They are recorded only while the face-ID drawing order runs
    // (gGlobalOverlayProjectionStateInitialized) and only into a state that holds an array.
    //
    // A zeroed entry of type with colour's code and the plane (four floats); with a point its
    // anchor; type 22 copies 316 bytes of extra, type 25 148 bytes (extra may be null). The
    // context is accepted and not kept. Null when nothing was recorded: callers write
    // further data only into an entry they got back.
    KivCanvasControlState* AddCanvasControlState(KivCanvasControlType type,
                                                 const gml::Vector4f& colour,
                                                 const gml::Vector4f& plane,
                                                 const gml::Vector4f* point, const void* context,
                                                 const void* extra);
    // Pivot point and axis (x, y, z) of the last entry; nothing without one.
    void SetPivotDataForLastCCS(const gml::Vector4f& point, const gml::Vector4f& axis);
    // The clock-rotator vector of the last entry, with its flag; nothing without one.
    void SetClockRotatorDataForLastCCS(const gml::Vector4f& vector);
    // Room for one more entry: 32 at first, then twice the capacity once fewer than four are
    // free (the old entries copied). False without an array or when memory runs out (the old
    // storage stays).
    bool AllocateCanvasControlStateArrayForNextState();

    gml::Matrix4f fModelMatrix;
    gml::Matrix4f fInverseModelMatrix;
    gml::Matrix4f fViewMatrix;  // world to eye
    gml::Matrix4f fInverseViewMatrix;
    gml::Matrix4f fProjectionViewMatrix;  // world to clip
    gml::Matrix4f fInverseProjectionViewMatrix;
    uint8_t fReserved384[64] = {};
    int32_t fViewport[4] = {};      // x, y, width, height
    uint8_t fReserved464[64] = {};  // kept by the process-wide copy
    uint8_t fReserved528[8] = {};
    RenderDrawBuffer* fHostFaceIDBuffer = nullptr;  // the face-ID read-back record of the state
    KivCanvasControlStateArray* fCanvasControlStates = nullptr;
    int32_t fHoveredFaceIDType = 0;
    uint8_t fReserved556[4] = {};
    KivOverlayRenderSettings fOverlaySettings{};
    uint8_t fReserved2088[8] = {};
};
static_assert(std::is_standard_layout_v<KivOverlayProjectionState>);
static_assert(sizeof(KivOverlayProjectionState) == 2096);
static_assert(alignof(KivOverlayProjectionState) == 16);
static_assert(offsetof(KivOverlayProjectionState, fModelMatrix) == 0);
static_assert(offsetof(KivOverlayProjectionState, fInverseModelMatrix) == 64);
static_assert(offsetof(KivOverlayProjectionState, fViewMatrix) == 128);
static_assert(offsetof(KivOverlayProjectionState, fInverseViewMatrix) == 192);
static_assert(offsetof(KivOverlayProjectionState, fProjectionViewMatrix) == 256);
static_assert(offsetof(KivOverlayProjectionState, fInverseProjectionViewMatrix) == 320);
static_assert(offsetof(KivOverlayProjectionState, fReserved384) == 384);
static_assert(offsetof(KivOverlayProjectionState, fViewport) == 448);
static_assert(offsetof(KivOverlayProjectionState, fReserved464) == 464);
static_assert(offsetof(KivOverlayProjectionState, fReserved528) == 528);
static_assert(offsetof(KivOverlayProjectionState, fHostFaceIDBuffer) == 536);
static_assert(offsetof(KivOverlayProjectionState, fCanvasControlStates) == 544);
static_assert(offsetof(KivOverlayProjectionState, fHoveredFaceIDType) == 552);
static_assert(offsetof(KivOverlayProjectionState, fReserved556) == 556);
static_assert(offsetof(KivOverlayProjectionState, fOverlaySettings) == 560);
static_assert(offsetof(KivOverlayProjectionState, fReserved2088) == 2088);

// The copy of the first projection state that every canvas-control state points to, and
// whether the face-ID drawing order runs (canvas-control states are recorded only then).
extern KivOverlayProjectionState gGlobalOverlayProjectionState;
extern bool gGlobalOverlayProjectionStateInitialized;

// gGlobalOverlayProjectionState = source, but for its reserved bytes 464 to 527, which keep
// their value, and with no array.
void KivPublishGlobalOverlayProjectionState(const KivOverlayProjectionState& source);

// Sets gGlobalOverlayProjectionStateInitialized for its lifetime, so that canvas-control
// states are recorded, and clears it on every way out.
class KivScopedCanvasControlRecording {
  public:
    KivScopedCanvasControlRecording() { gGlobalOverlayProjectionStateInitialized = true; }
    ~KivScopedCanvasControlRecording() { gGlobalOverlayProjectionStateInitialized = false; }
    KivScopedCanvasControlRecording(const KivScopedCanvasControlRecording&) = delete;
    KivScopedCanvasControlRecording& operator=(const KivScopedCanvasControlRecording&) = delete;
};
