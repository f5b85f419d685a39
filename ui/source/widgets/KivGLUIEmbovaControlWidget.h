#pragma once
// KivEmbovaControlWidget: the on-canvas control of the extrusion feature, eight sub-controls
// on two pages: bend (or shear), twist, taper and extrude; bevel strength, bevel angle,
// inflate strength and inflate angle. It builds them as named drawables in a square widget
// space of 180 × 180 units (origin lower left, y up), renders the active page into the host's
// offscreen buffer and draws that image as a screen-facing square at a world point. The
// face-ID pass draws the same way in face-ID colours (types 150 to 157) and records eight
// canvas-control states of type 22 whose extension tells the host how to map a drag back
// into the widget's rings.
//
// Geometry is built once per element and kept on the GPU; later frames only refresh colours,
// codes and flags, except the angle bands (rebuilt when their angle moves by more than 0.1
// degree in that pass) and the bend icon (when the shear flag changes). The style sheet passed
// in is a per-frame copy whose colours the prepare overwrites. Host thread only, GL context
// current.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "state/source/KivExtrusionControlRecord.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"
#include "ui/source/widgets/KivWidgetStyleSheets.h"

// A ring of the widget as the host needs it to turn a drag into an angle.
struct KivEmbovaRingRecord {
    float matrix[4][4];  // legacy layout: the ring's unit square to widget units
    float zeroAngle;     // degrees: where the zero tick points
    float direction;     // +1 counter-clockwise, -1 clockwise
    uint8_t limited;
    uint8_t padding[3];
    float minimumAngle;
    float maximumAngle;
};
static_assert(sizeof(KivEmbovaRingRecord) == 84);
static_assert(offsetof(KivEmbovaRingRecord, zeroAngle) == 64);
static_assert(offsetof(KivEmbovaRingRecord, limited) == 72);
static_assert(offsetof(KivEmbovaRingRecord, minimumAngle) == 76);

// The block attached to every type-22 canvas-control state of the widget.
struct KivEmbovaControlStateExtension {
    float widgetToBuffer[4][4];  // legacy layout: widget units to host document pixels
    KivEmbovaRingRecord twist;
    KivEmbovaRingRecord bevel;
    KivEmbovaRingRecord inflate;
};
static_assert(std::is_trivially_copyable_v<KivEmbovaControlStateExtension>);
static_assert(sizeof(KivEmbovaControlStateExtension) == 316);
static_assert(offsetof(KivEmbovaControlStateExtension, twist) == 64);
static_assert(offsetof(KivEmbovaControlStateExtension, bevel) == 148);
static_assert(offsetof(KivEmbovaControlStateExtension, inflate) == 232);

// Face-ID types of the sub-controls, in canvas-control-state order.
enum KivEmbovaControlCode : uint32_t {
    kKivEmbovaBend = 150,
    kKivEmbovaTwist = 151,
    kKivEmbovaExtrude = 152,
    kKivEmbovaTaper = 153,
    kKivEmbovaBevelStrength = 154,
    kKivEmbovaBevelAngle = 155,
    kKivEmbovaInflateStrength = 156,
    kKivEmbovaInflateAngle = 157,
};
inline constexpr int kKivEmbovaWidgetUnits = 180;
// The host's page number of the bevel and inflate page.
inline constexpr int32_t kKivEmbovaBevelInflatePage = 2;

class KivEmbovaControlWidget : public KivOnCanvasWidget {
  public:
    KivEmbovaControlWidget();
    ~KivEmbovaControlWidget() override = default;

    // The four collections' GPU buffers; they are emptied and rebuilt at the next prepare.
    virtual void ReleaseGPUResources();

    // The offscreen viewport round(size × scale) square, with its projection.
    void SetWidgetIntendedSize(float size, float scale);
    void PrepareEmbovaWidget(bool faceID, EmbovaControlStyleSheet* sheet, unsigned highlightCode);
    // The active page rendered offscreen and shown centred on position (a world point); in the
    // face-ID pass also the eight canvas-control states. Nothing without a projection state.
    void DrawWidget(const gml::Vector4f& position, EmbovaControlStyleSheet* sheet, bool faceID);

    void RenderWidgetContentIntoAnOffscreenBuffer(bool faceID);
    void AssignCanvasControlStates(EmbovaControlStyleSheet* sheet, const gml::Vector4f& plane,
                                   const gml::Matrix4f& widgetToBuffer);
    void CalculatePlaneOfOperation(gml::Vector4f& plane, const gml::Matrix4f& billboard);
    void CalculateEmbovaWidgetToBufferTransformationMatrix(gml::Matrix4f& result,
                                                           const gml::Matrix4f& billboard);

    void PrepareBendControl(bool faceID, EmbovaControlStyleSheet* sheet, unsigned highlightCode);
    void PrepareTwistControl(bool faceID, EmbovaControlStyleSheet* sheet, unsigned highlightCode);
    void PrepareTaperControl(bool faceID, EmbovaControlStyleSheet* sheet, unsigned highlightCode);
    void PrepareExtrudeControl(bool faceID, EmbovaControlStyleSheet* sheet, unsigned highlightCode);
    void PrepareBevelStrengthControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                     unsigned highlightCode);
    void PrepareBevelAngleControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                  unsigned highlightCode);
    void PrepareInflateStrengthControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                       unsigned highlightCode);
    void PrepareInflateAngleControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                    unsigned highlightCode);

    GLDrawableCollection mDeformFaceIDDrawables;
    GLDrawableCollection mDeformDrawables;
    GLDrawableCollection mBevelInflateFaceIDDrawables;
    GLDrawableCollection mBevelInflateDrawables;
    gml::Matrix4f mWidgetProjection;
    gml::Matrix4f mWidgetProjectionInverse;
    int32_t mWidgetViewport[4] = {0, 0, 360, 360};
    float mLastAngles[3];  // twist, bevel, inflate last built into the visible pass
    bool mLastShearIcon = false;
    float mLastFaceIDAngles[3];
    float mClearColor[4] = {0, 0, 0, 0};
    float mScaleFactor = 2.0f;
    float mIntendedSize = 180.0f;
    KivEmbovaControlStateExtension mControlStateExtension{};
    KivExtrusionControlRecord mHostControlRecord{};

  private:
    bool Billboard(gml::Matrix4f& out, const gml::Vector4f& point, float side) const;
};

// The face-ID colours of the sub-controls into the sheet's colours.
void AssignFaceIDColors(EmbovaControlStyleSheet* sheet);
// The hovered sub-control's colours replaced by their highlight twins; other codes change
// nothing.
void HighlightControls(EmbovaControlStyleSheet* sheet, unsigned code);
// inverse(icon) × translation(offset.x, offset.y, 0) × icon: geometry under it drawn with the
// icon matrix shifts by the offset in widget units.
void CalculateStrokeShiftMatrixForIcon(gml::Matrix4f& result, const gml::Matrix4f& iconMatrix,
                                       const gml::Vector4f& offset);
