#pragma once
// KivLightIntensityRingWidget: the on-canvas dial of a light's intensity. A ring whose filled
// sector shows the value, a small triangular rotator at the sector's end to turn it, and a
// tick at the zero position. The ring is drawn into the host's offscreen buffer at a
// supersampled size and the buffer then drawn as a screen-facing square at the ring's place.
// In the face-ID pass the whole ring takes one code, index × 65536 + its face-ID type (180 for
// a light's ring), and a canvas-control state of type 25 carries what the host needs to turn
// mouse positions into angles.
//
// Kiv3DScanStageProgressWidget is the same ring as the progress meter of one 3D-scan stage:
// the sector shows the fraction done, a disk inside shows the stage's state by colour (busy
// yellow, working red, done green), with a six-dash spinner over it while the stage is busy.
// Its code is its own, face-ID type 181 + stage with index 0, so that the host tells it from
// the intensity ring of light 0.
//
// Spaces: the ring is laid out in a design square of 180 × 180 units centred on (90, 90);
// the buffer holds it at width / 180 buffer pixels per unit; in ring unit space (an element's
// own coordinates) the outer circle has radius 1. Angles are degrees, counter-clockwise from
// +x; the zero tick stands at −90 (straight down the design square's y axis).
//
// Elements are built on the first preparation of each pass and kept; only the value sector
// and the rotator are rebuilt, and only when the value angle moves by more than 0.1 degree in
// that pass. Host thread only, GL context current; the widget holds SIMD matrices.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/widgets/Kiv3DScanProgress.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"

struct LightIntensityRingStyleSheet;

// The face-ID type of a light's intensity ring, in the blue channel of its code.
inline constexpr int kKivIntensityRingFaceIDType = 180;
// The face-ID type of the scan ring of stage 0; stage s takes this + s (181 to 188).
inline constexpr int kKivScanRingFirstFaceIDType = 181;
// The side of the design square.
inline constexpr float kKivRingDesignSize = 180.0f;

// The block handed to the host with the ring's type-25 canvas-control state. Matrices are
// legacy float[4][4] (row vectors, translation in row 3), the same sixteen numbers as gml.
struct KivIntensityRingControlBlock {
    float designToWindow[4][4] = {};  // design space to window pixels of the overlay's view
    float unitToDesign[4][4] = {};    // ring unit space to design space (the ring billboard)
    float zeroAngle = 0.0f;           // degrees
    float one = 0.0f;                 // read by the host; always 1
    uint8_t flag = 0;                 // read by the host; always 1
    uint8_t reserved137[3] = {};
    float lowestRotatorAngle = 0.0f;  // degrees
    float highestRotatorAngle = 0.0f;
};
static_assert(std::is_trivially_copyable_v<KivIntensityRingControlBlock>);
static_assert(sizeof(KivIntensityRingControlBlock) == 148);
static_assert(offsetof(KivIntensityRingControlBlock, designToWindow) == 0);
static_assert(offsetof(KivIntensityRingControlBlock, unitToDesign) == 64);
static_assert(offsetof(KivIntensityRingControlBlock, zeroAngle) == 128);
static_assert(offsetof(KivIntensityRingControlBlock, one) == 132);
static_assert(offsetof(KivIntensityRingControlBlock, flag) == 136);
static_assert(offsetof(KivIntensityRingControlBlock, lowestRotatorAngle) == 140);
static_assert(offsetof(KivIntensityRingControlBlock, highestRotatorAngle) == 144);

class KivLightIntensityRingWidget : public KivOnCanvasWidget {
  public:
    static constexpr float kZeroAngle = -90.0f;
    // The rotator turns 175 degrees either way from the zero tick.
    static constexpr float kLowestRotatorAngle = -265.0f;
    static constexpr float kHighestRotatorAngle = 85.0f;

    // Size 180 at scale 2 (a 360 × 360 buffer), no element built.
    KivLightIntensityRingWidget();
    ~KivLightIntensityRingWidget() override = default;

    // The intensity ring's own elements; the scan stage adds its disk and spinner.
    virtual void PrepareWidgetGeometry(bool faceIDPass, LightIntensityRingStyleSheet* sheet,
                                       unsigned hoveredType);
    // Both element collections' GL objects, then the base's.
    virtual void ReleaseGPUResources();

    // A buffer of round(size × scale) pixels square; keeps size and scale.
    void SetWidgetIntendedSize(float size, float scale);
    // Colours the caller's scratch sheet for the pass (face-ID: every ring colour the code of
    // index and mFaceIDType; visible: the highlight colours when hoveredType is the ring's, the
    // lighting-effects opacity while the tool is on) and prepares the geometry.
    void PrepareLightIntensityRingWidget(bool faceIDPass, LightIntensityRingStyleSheet* sheet,
                                         unsigned hoveredType, int index);
    // Renders the prepared elements into the host's offscreen buffer and draws the buffer at
    // centre (a world point, or a pixel of a pixel-space projection state) as a square of the
    // widget's size in device pixels. The face-ID pass also records the type-25 state.
    void DrawWidget(const gml::Vector4f& centre, LightIntensityRingStyleSheet* sheet,
                    bool faceIDPass);

    void PrepareLightIntensityControlRing(bool faceIDPass, LightIntensityRingStyleSheet* sheet);
    void RenderWidgetContentIntoAnOffscreenBuffer(bool faceIDPass);
    // The plane through the billboard's centre facing along its z axis.
    static void CalculatePlaneOfOperation(gml::Vector4f& plane, const gml::Matrix4f& billboard);
    // Design space to window pixels through billboard and the overlay's view.
    void CalculateRingWidgetToBufferTransformationMatrix(gml::Matrix4f& out,
                                                         const gml::Matrix4f& billboard) const;
    // Records the type-25 state with the sheet's background colour, plane and the control
    // block, after storing matrix as its first matrix.
    void AssignCanvasControlStates(const LightIntensityRingStyleSheet* sheet,
                                   const gml::Vector4f& plane, const gml::Matrix4f& matrix);

    GLDrawableCollection& Elements(bool faceIDPass) {
        return faceIDPass ? mFaceIDElements : mVisibleElements;
    }
    int32_t BufferWidth() const { return mBufferViewport[2]; }
    int32_t BufferHeight() const { return mBufferViewport[3]; }
    const KivIntensityRingControlBlock& ControlBlock() const { return mControlBlock; }

  protected:
    // The unit-square billboard of pixels design units at the design point (x, y) under the
    // buffer projection; the identity when it cannot be formed.
    gml::Matrix4f DesignBillboard(float x, float y, float pixels) const;

    GLDrawableCollection mFaceIDElements;
    GLDrawableCollection mVisibleElements;
    gml::Matrix4f mBufferProjection;  // orthographic 0..width, 0..height, −1..1
    gml::Matrix4f mInverseBufferProjection;
    int32_t mBufferViewport[4] = {0, 0, 0, 0};
    float mLastValueAngle[2];  // visible pass, face-ID pass
    gml::Vector4f mClearColor{0.0f, 0.0f, 0.0f, 0.0f};
    float mSupersampling = 2.0f;
    float mWidgetSize = 180.0f;  // pixels
    KivIntensityRingControlBlock mControlBlock;

  public:
    // The face-ID type of the ring's parts (blue channel of its code).
    int mFaceIDType = kKivIntensityRingFaceIDType;
};

class Kiv3DScanStageProgressWidget : public KivLightIntensityRingWidget {
  public:
    // The control ring, then the state disk and the spinner.
    void PrepareWidgetGeometry(bool faceIDPass, LightIntensityRingStyleSheet* sheet,
                               unsigned hoveredType) override;
    void UpdateStageProgressData(const ScanStage& stage) { mStage = stage; }
    void PrepareScanStageVisualElements(bool faceIDPass, LightIntensityRingStyleSheet* sheet);

    ScanStage mStage;
    float mSpinnerAngle = 0.0f;  // degrees
};

// value / fullScale × 180: a full scale of 10 maps intensity 10 to a half turn.
float KivLightIntensityRotatorValueToAngleDegrees(const float& value, float fullScale);
// fullScale × angle / 180.
float KivLightIntensityRotatorAngleDegreesToValue(const float& angle, float fullScale);

// The face-ID colouring of the ring's four colours: (index / 255, 0, type / 255, 1).
void AssignFaceIDColors(LightIntensityRingStyleSheet* sheet, int index,
                        int type = kKivIntensityRingFaceIDType);
// The visible colouring: the highlight colours when hoveredType is the ring's type; while the
// lighting-effects tool is on their alpha becomes opacity.
void HighlightControls(LightIntensityRingStyleSheet* sheet, unsigned hoveredType, bool toolMode,
                       float opacity, int type = kKivIntensityRingFaceIDType);
