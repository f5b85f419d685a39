/*
 * Draws a ring-shaped dial in two steps: elements laid out in design units are rendered into the
 * host's offscreen buffer, then the used part of that buffer is drawn as a textured square facing
 * the view. Preparation must come before drawing, for the same pass and with the same sheet, since
 * it writes the pass's colours into the sheet and fills that pass's element collection. Geometry
 * is cached per pass in ring unit space, while matrices and constant colours are set on each
 * preparation. The scan-stage variant reuses this path and adds its parts through the virtual
 * geometry step.
 */
#include "ui/source/widgets/KivGLUILightIntensityRingWidget.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "base/math/KivPlanes.h"
#include "base/math/KivProjections.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLTextureUnitState.h"
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"
#include "ui/source/widgets/KivWidgetStyleSheets.h"

namespace {

constexpr const char* kSourceFile = "KivGLUILightIntensityRingWidget";
constexpr float kRingCentre = 90.0f;  // design units
constexpr int kArcStepDegrees = 5;
// The value sector and rotator are rebuilt only past this change of the value angle.
constexpr float kRebuildThresholdDegrees = 0.1f;
// Far outside any real angle, so the first comparison with a value angle exceeds the rebuild
// threshold.
constexpr float kNeverBuilt = -1e15f;
constexpr float kRotatorOutlineExpand = 0.09f;
// Buffer pixels per unit of supersampling: at scale 2 lines are 2.5 buffer pixels wide, which
// shrink to 1.25 when a 360-pixel buffer is shown 180 pixels wide.
constexpr float kLineWidthPerScale = 1.25f;
constexpr float kHalfTurnDegrees = 180.0f;

// Indices into mLastValueAngle; each pass has its own cached geometry and so its own last built
// angle.
constexpr int kVisiblePass = 0;
constexpr int kFaceIDPass = 1;

// Scan-stage disk and spinner.
constexpr float kDiskInnerRadius = 0.01f;
constexpr float kSpinnerInnerRadius = 0.5f;
constexpr int kSpinnerDashes = 6;
constexpr float kSpinnerDashSweep = 30.0f;
const gml::Vector4f kBusyColour{1.0f, 1.0f, 0.0f, 1.0f};
const gml::Vector4f kWorkingColour{1.0f, 0.0f, 0.0f, 1.0f};
const gml::Vector4f kDoneColour{0.0f, 1.0f, 0.0f, 1.0f};
const gml::Vector4f kSpinnerBusyColour{0.5f, 0.5f, 0.0f, 1.0f};
const gml::Vector4f kSpinnerIdleColour{0.0f, 0.0f, 0.0f, 0.0f};
const gml::Vector4f kWhite{1.0f, 1.0f, 1.0f, 1.0f};

gml::Matrix4f Scale(float sx, float sy, float sz) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 2) = sz;
    return m;
}

// Counter-clockwise for column vectors: at 90 degrees the point (1, 0) goes to (0, 1).
gml::Matrix4f RotationZ(float degrees) {
    const float a = degrees * kKivDegreesToRadians;
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = std::cos(a);
    m(0, 1) = -std::sin(a);
    m(1, 0) = std::sin(a);
    m(1, 1) = std::cos(a);
    return m;
}

// The annulus from radius inner to 1 in ring unit space.
void AddAnnulus(GLTriangleCache& cache, float inner, float startDegrees, float sweepDegrees) {
    // The two matrices place the two edges: identity gives the outer unit circle, the scale gives
    // the inner one. Vertices are white because the elements' constant colour decides what is
    // shown.
    cache.AddSolidArcWithMatrix(gml::Matrix4f::Identity(), Scale(inner, inner, 1.0f), startDegrees,
                                sweepDegrees, kArcStepDegrees, kWhite, 0);
}

// Keeping the colour on the element instead of in its vertices lets highlights and face-ID codes
// change without rebuilding or uploading the cached geometry.
void SetConstantColour(GLElement& element, const gml::Vector4f& colour) {
    element.mUseConstantColor = true;
    element.mColor = colour;
}

// The four colours of the ring in a sheet.
struct RingColours {
    // Both arrays use the same order, so normal[k] and highlight[k] are one ring part. They point
    // into the sheet, so writing through normal changes the sheet itself, which must outlive this
    // struct.
    gml::Vector4f* normal[4];
    const gml::Vector4f* highlight[4];
};

RingColours ColoursOf(LightIntensityRingStyleSheet& sheet) {
    return {{&sheet.mEdgeColor, &sheet.mBackgroundColor, &sheet.mPositiveMeterColor,
             &sheet.mNegativeMeterColor},
            {&sheet.mEdgeColorHighlight, &sheet.mBackgroundColorHighlight,
             &sheet.mPositiveMeterColorHighlight, &sheet.mNegativeMeterColorHighlight}};
}

}  // namespace

// The sign is kept and nothing is clamped: with full scale 10, value 5 gives 90 degrees and -5
// gives -90. fullScale must not be zero.
float KivLightIntensityRotatorValueToAngleDegrees(const float& value, float fullScale) {
    return value / fullScale * kHalfTurnDegrees;
}

// Inverse of the function above: with full scale 10, an angle of 90 degrees gives 5. The angle is
// measured from the zero tick, not from the +x axis.
float KivLightIntensityRotatorAngleDegreesToValue(const float& angle, float fullScale) {
    return fullScale * angle / kHalfTurnDegrees;
}

void AssignFaceIDColors(LightIntensityRingStyleSheet* sheet, int index, int type) {
    // Dividing by 255 makes each number land exactly on one 8-bit channel step, so index and type
    // must lie in 0 to 255. Index 3 with type 180 is stored as red 3 and blue 180, that is 3 ×
    // 65536 + 180 = 196788.
    const gml::Vector4f code(static_cast<float>(index) / 255.0f, 0.0f,
                             static_cast<float>(type) / 255.0f, 1.0f);
    for (gml::Vector4f* colour : ColoursOf(*sheet).normal)
        *colour = code;
}

void HighlightControls(LightIntensityRingStyleSheet* sheet, unsigned hoveredType, bool toolMode,
                       float opacity, int type) {
    const RingColours colours = ColoursOf(*sheet);
    for (int k = 0; k < 4; ++k) {
        // The highlight is copied over the normal colour because the geometry step reads the
        // normal slots alone. It must precede the opacity line, or the copy would bring back the
        // highlight's own alpha.
        if (hoveredType == static_cast<unsigned>(type)) *colours.normal[k] = *colours.highlight[k];
        if (toolMode) (*colours.normal[k])[3] = opacity;
    }
}

KivLightIntensityRingWidget::KivLightIntensityRingWidget() {
    mLastValueAngle[kVisiblePass] = kNeverBuilt;
    mLastValueAngle[kFaceIDPass] = kNeverBuilt;
    SetWidgetIntendedSize(kKivRingDesignSize, 2.0f);
}

// Viewport, projection and its inverse must change together, because billboards are computed from
// all three. Size 180 at scale 2 gives 360 pixels. Element matrices are derived from these values,
// so prepare again after a change and before drawing.
void KivLightIntensityRingWidget::SetWidgetIntendedSize(float size, float scale) {
    const auto pixels = static_cast<int32_t>(std::lround(size * scale));
    mBufferViewport[0] = 0;
    mBufferViewport[1] = 0;
    mBufferViewport[2] = pixels;
    mBufferViewport[3] = pixels;
    mSupersampling = scale;
    mWidgetSize = size;
    KivMakeSSEMatrixOrtho(mBufferProjection, 0.0, pixels, 0.0, pixels, -1.0, 1.0);
    mInverseBufferProjection = gml::Inverse(mBufferProjection);
}

void KivLightIntensityRingWidget::ReleaseGPUResources() {
    mFaceIDElements.ReleaseGPUResources();
    mVisibleElements.ReleaseGPUResources();
    KivOnCanvasWidget::ReleaseGPUResources();
}

void KivLightIntensityRingWidget::PrepareLightIntensityRingWidget(
    bool faceIDPass, LightIntensityRingStyleSheet* sheet, unsigned hoveredType, int index) {
    if (faceIDPass)
        AssignFaceIDColors(sheet, index, mFaceIDType);
    else
        HighlightControls(sheet, hoveredType, mLightingEffectsToolActive,
                          sheet->mLightingEffectsOpacity, mFaceIDType);
    sheet->mValueVector = gml::Vector4f{};
    // Fully transparent, so the parts of the square that the ring does not cover leave the view
    // behind them unchanged when the buffer is blended over it.
    mClearColor = gml::Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
    // A virtual call: the scan-stage widget adds its disk and spinner here, after the sheet has
    // been coloured for the pass.
    PrepareWidgetGeometry(faceIDPass, sheet, hoveredType);
}

void KivLightIntensityRingWidget::PrepareWidgetGeometry(bool faceIDPass,
                                                        LightIntensityRingStyleSheet* sheet,
                                                        unsigned /*hoveredType*/) {
    PrepareLightIntensityControlRing(faceIDPass, sheet);
}

// One unit of the buffer projection is one pixel, so the size passed as pixels comes out as the
// same number of design units. The further scale from design units to buffer pixels is left to the
// modelview matrix at render time.
gml::Matrix4f KivLightIntensityRingWidget::DesignBillboard(float x, float y, float pixels) const {
    gml::Matrix4f billboard = gml::Matrix4f::Identity();
    CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
        billboard, gml::Point(x, y, 0.0f), mBufferProjection, mInverseBufferProjection,
        mBufferViewport, pixels);
    return billboard;
}

void KivLightIntensityRingWidget::PrepareLightIntensityControlRing(
    bool faceIDPass, LightIntensityRingStyleSheet* sheet) {
    GLDrawableCollection& elements = Elements(faceIDPass);
    float& lastValue = mLastValueAngle[faceIDPass ? kFaceIDPass : kVisiblePass];
    const float v = sheet->mValueAngle;
    const float outerDiameter = sheet->mOuterDiameter;
    const gml::Matrix4f ring = DesignBillboard(kRingCentre, kRingCentre, outerDiameter);
    // Ratios to the outer circle, since cached geometry has outer radius 1: diameters 120 and 150
    // give 0.8. The outer diameter must not be zero.
    const float inner = sheet->mInnerDiameter / outerDiameter;
    // Both terms are diameters, so the tick passes the outer circle by half the stick-out: 15 on a
    // diameter of 150 gives 1.1, which is 7.5 design units beyond the radius of 75.
    const float tickEnd = (sheet->mZeroTickStickOut + outerDiameter) / outerDiameter;
    // Relative to the design square and not to the outer diameter: a handle size of 9 gives 2 × 9
    // / 180 = 0.1 in ring unit space.
    const float rotatorSize = 2.0f * sheet->mRotatorHandleSize / kKivRingDesignSize;

    GLTriangleElement* full = elements.GetOrCreateTriangleElement("twist_full");
    // Built once per pass with the inner ratio of that moment. A later change of the outer
    // diameter scales the element through its matrix, but a new ratio does not reach content
    // already marked as cached.
    if (!full->mContentCached) {
        full->mCache.mVertexCount = 0;
        AddAnnulus(full->mCache, inner, 0.0f, 360.0f);
        full->mCache.PushOntoGPU();
        full->mContentCached = true;
    }
    GLTriangleElement* outline = elements.GetOrCreateTriangleElement("triangle_rotator_outline");
    GLTriangleElement* degrees = elements.GetOrCreateTriangleElement("twist_degrees");
    // The comparison is with the angle last built, not the one last seen, so slow drift still adds
    // up to a rebuild: after building at 90, an angle of 90.05 keeps the geometry and 90.2
    // replaces it. The outline shares this test because it must follow the rotator.
    if (!degrees->mContentCached || std::fabs(v - lastValue) > kRebuildThresholdDegrees) {
        degrees->mCache.mVertexCount = 0;
        // The sector starts at the zero tick and sweeps by the signed value: 90 ends at 0 degrees,
        // -90 ends at -180. The rotator sits at that same end angle, v + kZeroAngle.
        AddAnnulus(degrees->mCache, inner, kZeroAngle, v);
        degrees->mCache.AddUnitCircleRotatorTriangle(gml::Matrix4f::Identity(), rotatorSize,
                                                     v + kZeroAngle, kWhite, 0, 0.0f);
        degrees->mCache.PushOntoGPU();
        degrees->mContentCached = true;
        lastValue = v;
        outline->mCache.mVertexCount = 0;
        outline->mCache.AddUnitCircleRotatorTriangle(gml::Matrix4f::Identity(), rotatorSize,
                                                     v + kZeroAngle, kWhite, 0,
                                                     kRotatorOutlineExpand);
        outline->mCache.PushOntoGPU();
        outline->mContentCached = true;
        // Filled along with the geometry. The remaining matrix, designToWindow, depends on the
        // view and is stored when the face-ID pass draws.
        KivConvertSSEMatrixToLegacyKivMatrix(mControlBlock.unitToDesign, ring);
        mControlBlock.zeroAngle = kZeroAngle;
        mControlBlock.one = 1.0f;
        mControlBlock.flag = 1;
        mControlBlock.lowestRotatorAngle = kLowestRotatorAngle;
        mControlBlock.highestRotatorAngle = kHighestRotatorAngle;
    }
    SetConstantColour(*outline, sheet->mEdgeColor);
    SetConstantColour(*full, sheet->mBackgroundColor);
    // A value of exactly 0 takes the negative colour; the sector then has no sweep, so the colour
    // shows on the rotator.
    SetConstantColour(*degrees, v > 0.0f ? sheet->mPositiveMeterColor : sheet->mNegativeMeterColor);

    GLLineElement* ringOutline = elements.GetOrCreateLineElement("twist_ring_outline");
    if (!ringOutline->mContentCached) {
        GLLineCache& lines = ringOutline->mCache;
        lines.mVertexCount = 0;
        const gml::Matrix4f innerCircle = Scale(inner, inner, 1.0f);
        lines.AddUnitCircleWithMatrix(innerCircle, kArcStepDegrees, kWhite, 0);
        lines.AddUnitCircleWithMatrix(gml::Matrix4f::Identity(), kArcStepDegrees, kWhite, 0);
        // The tick runs from the inner circle, across the ring, to tickEnd outside it.
        lines.AddUnitCircleTickWithMatrix(innerCircle, Scale(tickEnd, tickEnd, 1.0f), kZeroAngle,
                                          kWhite, 0);
        lines.PushOntoGPU();
        ringOutline->mContentCached = true;
    }
    SetConstantColour(*ringOutline, sheet->mEdgeColor);
    for (GLElement* element :
         {static_cast<GLElement*>(full), static_cast<GLElement*>(outline),
          static_cast<GLElement*>(degrees), static_cast<GLElement*>(ringOutline)})
        element->mMatrix = ring;
}

void Kiv3DScanStageProgressWidget::PrepareWidgetGeometry(bool faceIDPass,
                                                         LightIntensityRingStyleSheet* sheet,
                                                         unsigned /*hoveredType*/) {
    // The base part goes first and uses the same pass's collection, so ring, disk and spinner are
    // drawn together as one set.
    PrepareLightIntensityControlRing(faceIDPass, sheet);
    PrepareScanStageVisualElements(faceIDPass, sheet);
}

void Kiv3DScanStageProgressWidget::PrepareScanStageVisualElements(
    bool faceIDPass, LightIntensityRingStyleSheet* sheet) {
    GLDrawableCollection& elements = Elements(faceIDPass);
    // Sized by the inner diameter, so the unit circle of disk and spinner exactly fills the hole
    // of the ring.
    const gml::Matrix4f disk = DesignBillboard(kRingCentre, kRingCentre, sheet->mInnerDiameter);

    GLTriangleElement* state = elements.GetOrCreateTriangleElement("state_color_disk");
    if (!state->mContentCached) {
        state->mCache.mVertexCount = 0;
        AddAnnulus(state->mCache, kDiskInnerRadius, 0.0f, 360.0f);
        state->mCache.PushOntoGPU();
        state->mContentCached = true;
        state->mUseConstantColor = true;
    }
    state->mMatrix = disk;
    // Busy wins over the counts. Otherwise 3 of 5 shows red and 5 of 5 green; a stage with 0 of 0
    // also counts as done.
    if (mStage.busy != 0)
        state->mColor = kBusyColour;
    else if (mStage.done < mStage.total)
        state->mColor = kWorkingColour;
    else if (mStage.done == mStage.total)
        state->mColor = kDoneColour;
    // Done beyond the total keeps the disk's previous colour.

    GLTriangleElement* spinner = elements.GetOrCreateTriangleElement("spinner_arc");
    if (!spinner->mContentCached) {
        spinner->mCache.mVertexCount = 0;
        // Dashes start at 0, 60, 120 and so on up to 300 degrees and sweep 30 each, leaving gaps
        // of 30.
        for (int dash = 0; dash < kSpinnerDashes; ++dash)
            AddAnnulus(spinner->mCache, kSpinnerInnerRadius,
                       static_cast<float>(dash) * 360.0f / kSpinnerDashes, kSpinnerDashSweep);
        spinner->mCache.PushOntoGPU();
        spinner->mContentCached = true;
    }
    SetConstantColour(*spinner, mStage.busy != 0 ? kSpinnerBusyColour : kSpinnerIdleColour);
    // The rotation acts first, in unit space, so the dashes turn about the disk's centre.
    // Animation changes just this matrix and leaves the cached dashes alone.
    spinner->mMatrix = disk * RotationZ(mSpinnerAngle);
}

void KivLightIntensityRingWidget::RenderWidgetContentIntoAnOffscreenBuffer(bool faceIDPass) {
    const KivPelagoOffscreenBuffer* buffer =
        mProjectionState != nullptr ? mProjectionState->fOverlaySettings.offscreenBuffer : nullptr;
    if (buffer == nullptr || buffer->framebuffer == kInvalidGLName) return;

    glActiveTexture(GL_TEXTURE0);
    // Texture unit 0 must not still hold the buffer's texture while the buffer is the render
    // target: in OpenGL, sampling a texture that is being rendered to is undefined.
    RCONTEXT()->TextureUnit(0)->Bind2DTexture(0);
    const StSavedMatrices matrices;
    CStackSavedKivGLContextState savedState(kKivSaveViewport | kKivSaveDepth | kKivSaveProgram);
    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(buffer->framebuffer));
    if (!RCONTEXT()->IsCurrentRenderTargetOK()) {
        writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT:  Pelago offscreen buffer error\n");
        return;
    }

    // A depth clear obeys the depth write mask, so writing must be on before the clear below.
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->SetColorBufferClearValue(mClearColor[0], mClearColor[1], mClearColor[2],
                                         mClearColor[3]);
    RCONTEXT()->SetViewport(mBufferViewport[0], mBufferViewport[1], mBufferViewport[2],
                            mBufferViewport[3]);
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, mBufferProjection);
    // Maps design units to buffer pixels: with a 360-pixel buffer the factor is 2, and the ring
    // centre (90, 90) lands on (180, 180), the middle of the viewport.
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode,
                         Scale(static_cast<float>(BufferWidth()) / kKivRingDesignSize,
                               static_cast<float>(BufferHeight()) / kKivRingDesignSize, 1.0f));

    // The elements are flat and lie in one plane, so draw order decides what covers what.
    RCONTEXT()->DisableDepthTest();
    RCONTEXT()->DisableFaceCull();
    RCONTEXT()->SetTriangleRasterizationToFill();
    KivActivateDefaultShader();
    if (faceIDPass) {
        // Face IDs are exact codes: nothing may blend them.
        RCONTEXT()->DisableBlending();
        glDisable(GL_LINE_SMOOTH);
    } else {
        RCONTEXT()->AlphaBlend();
        glEnable(GL_LINE_SMOOTH);
    }
    if (mSupersampling > 1.0f) glLineWidth(mSupersampling * kLineWidthPerScale);
    Elements(faceIDPass).DrawElementCollection();
    // Smoothing and width were set by direct GL calls, so they are put back to the GL defaults by
    // hand.
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
    _CHECK_GL(kSourceFile, __LINE__);
}

void KivLightIntensityRingWidget::CalculatePlaneOfOperation(gml::Vector4f& plane,
                                                            const gml::Matrix4f& billboard) {
    const gml::Vector4f& t = billboard.col[3];
    // The translation column is homogeneous and has to be divided by its w, which must not be
    // zero, to give the centre as a point.
    const gml::Vector4f centre = gml::Point(t[0] / t[3], t[1] / t[3], t[2] / t[3]);
    const gml::Vector4f& z = billboard.col[2];
    KivPlanePointAndNormalToABCD(plane, centre, gml::Direction(z[0], z[1], z[2]));
}

void KivLightIntensityRingWidget::CalculateRingWidgetToBufferTransformationMatrix(
    gml::Matrix4f& out, const gml::Matrix4f& billboard) const {
    gml::Matrix4f clipToWindow;
    KivCalculateClipToBufferMatrix(clipToWindow, mProjectionState->fViewport);
    // Read from right to left: design units to buffer pixels, to the square's -1..1 range, to the
    // world, to clip space, to the window. With a 360-pixel buffer, design point (180, 90) becomes
    // (360, 180), then (1, 0), the middle of the square's right edge. Results still need division
    // by w. The projection state must be set.
    out = clipToWindow * mProjectionState->fProjectionViewMatrix * billboard * mBufferProjection *
          Scale(static_cast<float>(BufferWidth()) / kKivRingDesignSize,
                static_cast<float>(BufferHeight()) / kKivRingDesignSize, 1.0f);
}

void KivLightIntensityRingWidget::AssignCanvasControlStates(
    const LightIntensityRingStyleSheet* sheet, const gml::Vector4f& plane,
    const gml::Matrix4f& matrix) {
    KivConvertSSEMatrixToLegacyKivMatrix(mControlBlock.designToWindow, matrix);
    // The background colour holds the face-ID code here, because preparing the face-ID pass wrote
    // it into the sheet. Passing a sheet prepared for the visible pass would record an ordinary
    // colour instead.
    mProjectionState->AddCanvasControlState(KivCanvasControlType::IntensityRing,
                                            sheet->mBackgroundColor, plane, nullptr, nullptr,
                                            &mControlBlock);
}

void KivLightIntensityRingWidget::DrawWidget(const gml::Vector4f& centre,
                                             LightIntensityRingStyleSheet* sheet, bool faceIDPass) {
    if (mProjectionState == nullptr) return;
    // The buffer is filled before anything is drawn into the view, since the square below samples
    // the result.
    RenderWidgetContentIntoAnOffscreenBuffer(faceIDPass);
    KivOverlayProjectionState& projection = *mProjectionState;
    gml::Matrix4f billboard = gml::Matrix4f::Identity();
    CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
        billboard, centre, projection.fProjectionViewMatrix,
        projection.fInverseProjectionViewMatrix, projection.fViewport,
        mWidgetSize * projection.fOverlaySettings.deviceScale);

    // Done before the buffer check further down, so the state is recorded even when there is no
    // buffer to show.
    if (faceIDPass) {
        gml::Matrix4f designToWindow;
        CalculateRingWidgetToBufferTransformationMatrix(designToWindow, billboard);
        gml::Vector4f plane;
        CalculatePlaneOfOperation(plane, billboard);
        AssignCanvasControlStates(sheet, plane, designToWindow);
    }

    RCONTEXT()->DisableDepthTest();
    RCONTEXT()->AlphaBlend();
    KivActivateDefaultShader();
    const KivPelagoOffscreenBuffer* buffer = projection.fOverlaySettings.offscreenBuffer;
    // The sizes divide the texture coordinates below, so zero must not get past this point.
    if (buffer == nullptr || buffer->width == 0 || buffer->height == 0) return;

    glActiveTexture(GL_TEXTURE0);
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit(0);
    unit->Bind2DTexture(static_cast<int32_t>(buffer->texture));
    {
        CScopeGLMatrixSave savedModelview(kKivModelviewMatrixMode);
        // Only the modelview is loaded; the square is drawn with whatever projection matrix is
        // current, so the caller must have the overlay's projection in place.
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, projection.fViewMatrix * billboard);
        KivEnableTextureForDefaultShader(buffer->texture);
        KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (faceIDPass) {
            // Filtering between neighbouring texels would mix codes into numbers that belong to
            // other controls, so the face-ID pass takes the nearest texel.
            unit->Set2DTextureUnitState(kKivFilterNearest, kKivWrapClampToEdge);
        } else {
            unit->Set2DTextureUnitState(kKivFilterTrilinear, kKivWrapClampToEdge);
            // Trilinear filtering reads the smaller levels, which must be made anew from the
            // content just rendered or they would show an earlier picture.
            unit->GenerateMipMap();
        }
        KivGLQuad quad;
        quad.SetVerticesXYRect(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
        // The ring fills just one corner of a buffer that may be larger: 360 pixels of a
        // 1024-pixel buffer end at 0.3516.
        quad.SetTextureCoordinatesRect(
            0.0f, 0.0f, static_cast<float>(BufferWidth()) / static_cast<float>(buffer->width),
            static_cast<float>(BufferHeight()) / static_cast<float>(buffer->height));
        writelog("Rendering GL quad...");
        quad.PushOntoGPU();
        // Has to follow the modelview load and the shader activation, as it hands the current
        // matrices to the current shader.
        PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
        quad.Draw();
        quad.ReleaseGPUResources();
        writelog("OK\n");
    }
    KivDisableTextureForDefaultShader();
    // Leaves the unit without the buffer's texture, so the buffer can become a render target
    // again.
    unit->Bind2DTexture(0);
    _CHECK_GL(kSourceFile, __LINE__);
}
