/*
 * Draws a control widget for bending, twisting, tapering, extruding, bevelling and inflating, once
 * in visible colours and once in face-ID colours. PrepareEmbovaWidget rewrites the sheet's colours
 * for the pass, then fills named elements in collections split by page and pass; geometry is
 * cached, colours are set afresh. DrawWidget renders the current page's collection into an
 * offscreen buffer and places that picture in the scene as a billboard. In the face-ID pass it
 * also records control states for the host, with codes from the sheet, so preparing has to come
 * first and with the same sheet.
 */
#include "ui/source/widgets/KivGLUIEmbovaControlWidget.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "base/math/KivLegacyMatrix.h"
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
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"

namespace {

// Far from any usable angle, so the first comparison counts as a move.
constexpr float kNoAngleYet = -1e15f;
// Measured against the angle of the last build, not of the last frame, so slow drags add up: in
// steps of 0.04 from a build at 0, nothing happens at 0.04 and 0.08, and 0.12 triggers the
// rebuild.
constexpr float kAngleRebuildDegrees = 0.1f;
constexpr int kStepDegrees = 5;
constexpr float kRotatorGrowth = 0.09f;
constexpr float kWidgetUnits = static_cast<float>(kKivEmbovaWidgetUnits);
// A square inscribed in a circle of diameter d has the side d / √2. The taper square is fitted
// into the inner ring with it, for example 100 / 1.414 = 70.7.
constexpr float kSqrt2 = 1.41421356f;
const gml::Vector4f kWhite(1, 1, 1, 1);
const gml::Vector4f kClear(0, 0, 0, 0);
const gml::Vector4f kCentre = gml::Point(90, 90, 0);

gml::Matrix4f Scale(float sx, float sy, float sz = 1.0f) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 2) = sz;
    return m;
}
gml::Matrix4f Translation(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[3] = gml::Point(x, y, z);
    return m;
}
gml::Vector4f P(float x, float y) {
    return gml::Point(x, y, 0);
}

// half is in the coordinates of the placed unit square: 1 reaches from −1 to 1 and fills it, a
// smaller value gives a concentric part.
void Square(GLTriangleCache& cache, float half) {
    cache.AddQuad(P(-half, -half), P(half, -half), P(half, half), P(-half, half), kWhite, 0, 0);
}
void SquareOutline(GLLineCache& cache, float half) {
    cache.AddQuadLines(P(-half, -half), P(half, -half), P(half, half), P(-half, half), kWhite, 0);
}
void Rectangle(GLTriangleCache& cache, float x0, float y0, float x1, float y1) {
    cache.AddQuad(P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1), kWhite, 0, 0);
}

// The trapezoid and the band over it that the strength icons are made of.
const gml::Vector4f kTrapezoid[4] = {P(-1, 0.2f), P(-0.5f, -0.7f), P(0.5f, -0.7f), P(1, 0.2f)};
// Its lower edge, y = 0.2 from x −1 to 1, is the trapezoid's upper edge, so the two join without a
// gap.
const gml::Vector4f kBand[4] = {P(-1, 0.2f), P(1, 0.2f), P(1, 1), P(-1, 1)};
void Fill(GLTriangleCache& cache, const gml::Vector4f (&q)[4]) {
    cache.AddQuad(q[0], q[1], q[2], q[3], kWhite, 0, 0);
}
void Outline(GLLineCache& cache, const gml::Vector4f (&q)[4]) {
    cache.AddQuadLines(q[0], q[1], q[2], q[3], kWhite, 0);
}

// The element's colour and code for this frame, drawn in a constant colour.
void Style(GLElement* e, const gml::Vector4f& colour, int code) {
    e->mColor = colour;
    // The vertices are all white and the colour sits on the element, so hovering changes a colour
    // without touching the uploaded geometry.
    e->mUseConstantColor = true;
    e->mControlFaceID = code;
}

// Builds the element once: fill adds its shapes, then upload and placement.
template <typename Element, typename Fill>
void BuildOnce(Element* e, const gml::Matrix4f& placement, Fill fill) {
    // A cached element keeps both its shape and its placement: later calls return here, and a
    // changed size or position in the sheet has no effect until mContentCached is cleared. fill
    // runs inside this call, so lambdas may capture the caller's locals by reference.
    if (e->mContentCached) return;
    // Starts from an empty cache, so that a rebuild replaces the old shape and does not append to
    // it.
    e->mCache.mVertexCount = 0;
    fill(e->mCache);
    e->mCache.PushOntoGPU();
    e->mContentCached = true;
    e->mMatrix = placement;
}
// Rebuilds it whenever asked.
template <typename Element, typename Fill>
void Rebuild(Element* e, const gml::Matrix4f& placement, Fill fill) {
    e->mContentCached = false;
    BuildOnce(e, placement, fill);
}

gml::Vector4f Complement(const gml::Vector4f& c) {
    // Alpha is kept: opaque yellow (1, 1, 0, 1) becomes opaque blue (0, 0, 1, 1).
    return gml::Vector4f(1 - c.x(), 1 - c.y(), 1 - c.z(), c.w());
}

// Describes a ring for the control states: where it lies, which angle counts as zero, which way it
// turns and whether it stops. The limits are stored even when limited is 0; the twist ring passes
// zeros for them.
void StoreRing(KivEmbovaRingRecord& ring, const gml::Matrix4f& matrix, float zeroAngle,
               float direction, bool limited, float minimum, float maximum) {
    KivConvertSSEMatrixToLegacyKivMatrix(ring.matrix, matrix);
    ring.zeroAngle = zeroAngle;
    ring.direction = direction;
    ring.limited = limited ? 1 : 0;
    ring.minimumAngle = minimum;
    ring.maximumAngle = maximum;
}

// The colours of each sub-control that face-ID mode sets, and those that hovering replaces.
struct ControlColours {
    // Ties a code to the sheet members it colours, as pointers to members. Lists with fewer than
    // three names leave null pointers in the remaining slots, which the loops skip.
    uint32_t code;
    KivColorPair EmbovaControlStyleSheet::*faceID[3];
    KivColorPair EmbovaControlStyleSheet::*highlight[3];
};
using S = EmbovaControlStyleSheet;
// The face-ID lists leave out colours that their pass has no use for: the outlines of bend and of
// the extrude arrow are read after the early face-ID returns of their prepare methods.
const ControlColours kControlColours[] = {
    {kKivEmbovaBend, {&S::mBendFill}, {&S::mBendFill, &S::mBendOutline}},
    {kKivEmbovaTwist,
     {&S::mTwistFullRing, &S::mTwistDegreeRing, &S::mTwistRingOutline},
     {&S::mTwistFullRing, &S::mTwistDegreeRing, &S::mTwistRingOutline}},
    {kKivEmbovaExtrude,
     {&S::mExtrudeArrow, &S::mExtrudeBackground},
     {&S::mExtrudeArrow, &S::mExtrudeArrowOutline, &S::mExtrudeBackground}},
    {kKivEmbovaTaper, {&S::mTaperFill, &S::mTaperWireframe}, {&S::mTaperFill, &S::mTaperWireframe}},
    {kKivEmbovaBevelStrength,
     {&S::mBevelIconFill, &S::mBevelIconOutline},
     {&S::mBevelIconFill, &S::mBevelIconOutline}},
    {kKivEmbovaBevelAngle,
     {&S::mBevelFullRing, &S::mBevelDegreeRing, &S::mBevelRingOutline},
     {&S::mBevelFullRing, &S::mBevelDegreeRing, &S::mBevelRingOutline}},
    {kKivEmbovaInflateStrength,
     {&S::mInflateIconFill, &S::mInflateIconOutline},
     {&S::mInflateIconFill, &S::mInflateIconOutline}},
    {kKivEmbovaInflateAngle,
     {&S::mInflateFullRing, &S::mInflateDegreeRing, &S::mInflateRingOutline},
     {&S::mInflateFullRing, &S::mInflateDegreeRing, &S::mInflateRingOutline}},
};

}  // namespace

// Overwrites normal in the caller's sheet and leaves highlight alone. The former normal colours
// are gone afterwards, so a visible pass needs a sheet with them filled in again.
void AssignFaceIDColors(EmbovaControlStyleSheet* sheet) {
    if (sheet == nullptr) return;
    for (const ControlColours& control : kControlColours)
        for (KivColorPair S::*pair : control.faceID)
            if (pair != nullptr) (sheet->*pair).normal = KivFaceIDColorOfType(control.code);
}

// Copies highlight over normal for the control with this code, so code that reads normal shows the
// hovered colours without a test of its own. A code that is not in the table changes nothing.
void HighlightControls(EmbovaControlStyleSheet* sheet, unsigned code) {
    if (sheet == nullptr) return;
    for (const ControlColours& control : kControlColours)
        if (control.code == code)
            for (KivColorPair S::*pair : control.highlight)
                if (pair != nullptr) (sheet->*pair).normal = (sheet->*pair).highlight;
}

// Expresses a shift given in widget units in the icon's own coordinates. Once the icon matrix M is
// applied, M · M⁻¹ · T · M is T · M, so the offset does not scale with the icon: with a scale of
// 10, an offset of 2 becomes 0.2 locally and 2 again when drawn.
void CalculateStrokeShiftMatrixForIcon(gml::Matrix4f& result, const gml::Matrix4f& iconMatrix,
                                       const gml::Vector4f& offset) {
    result = gml::Inverse(iconMatrix) * Translation(offset.x(), offset.y(), 0.0f) * iconMatrix;
}

KivEmbovaControlWidget::KivEmbovaControlWidget() {
    // The three slots belong to the twist, bevel and inflate angles, in that order, with a
    // separate set for each pass.
    for (int i = 0; i < 3; ++i)
        mLastAngles[i] = mLastFaceIDAngles[i] = kNoAngleYet;
    SetWidgetIntendedSize(mIntendedSize, mScaleFactor);
}

void KivEmbovaControlWidget::ReleaseGPUResources() {
    mDeformFaceIDDrawables.ReleaseGPUResources();
    mDeformDrawables.ReleaseGPUResources();
    mBevelInflateFaceIDDrawables.ReleaseGPUResources();
    mBevelInflateDrawables.ReleaseGPUResources();
}

// Derives the viewport and the projection from the size, so that they change together. scale is
// supersampling: a size of 90 at 2.0 gives 180 pixels a side. The projection spans as many units
// as the viewport has pixels, so one unit is one pixel here at any scale; the step from widget
// units to pixels is left to the modelview matrix of the offscreen render.
void KivEmbovaControlWidget::SetWidgetIntendedSize(float size, float scale) {
    mIntendedSize = size;
    mScaleFactor = scale;
    const int32_t side = static_cast<int32_t>(std::lround(size * scale));
    mWidgetViewport[0] = mWidgetViewport[1] = 0;
    mWidgetViewport[2] = mWidgetViewport[3] = side;
    KivMakeSSEMatrixOrtho(mWidgetProjection, 0.0, side, 0.0, side, -1.0, 1.0);
    mWidgetProjectionInverse = gml::Inverse(mWidgetProjection);
}

// Placement matrix for a square at a point inside the widget, found with the widget's own
// projection and not the scene's. On false the prepare methods return early and leave the elements
// they have not reached as they were.
bool KivEmbovaControlWidget::Billboard(gml::Matrix4f& out, const gml::Vector4f& point,
                                       float side) const {
    return CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
        out, point, mWidgetProjection, mWidgetProjectionInverse, mWidgetViewport, side);
}

void KivEmbovaControlWidget::PrepareEmbovaWidget(bool faceID, EmbovaControlStyleSheet* sheet,
                                                 unsigned highlightCode) {
    if (sheet == nullptr) return;
    // Has to come before the prepare calls, which read the colours it changes. Hovering is left
    // out of the face-ID pass, where a highlight colour would be read as a code.
    if (faceID)
        AssignFaceIDColors(sheet);
    else
        HighlightControls(sheet, highlightCode);
    // Transparent black: empty parts of the buffer do not cover the scene, and their code is 0,
    // the empty canvas.
    for (float& c : mClearColor)
        c = 0.0f;
    // The first four calls fill the deform page, the last four the bevel and inflate page. Both
    // are prepared whichever page is shown.
    PrepareBendControl(faceID, sheet, highlightCode);
    PrepareTwistControl(faceID, sheet, highlightCode);
    PrepareTaperControl(faceID, sheet, highlightCode);
    PrepareExtrudeControl(faceID, sheet, highlightCode);
    PrepareBevelStrengthControl(faceID, sheet, highlightCode);
    PrepareBevelAngleControl(faceID, sheet, highlightCode);
    PrepareInflateStrengthControl(faceID, sheet, highlightCode);
    PrepareInflateAngleControl(faceID, sheet, highlightCode);
}

// The bend control is what remains of the inner disk once the taper square is cut out of it: four
// segments between circle and square. The visible pass adds a wash, an icon and two outlines that
// show up while the control is highlighted.
void KivEmbovaControlWidget::PrepareBendControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                                unsigned highlightCode) {
    GLDrawableCollection& d = faceID ? mDeformFaceIDDrawables : mDeformDrawables;
    const S& s = *sheet;
    gml::Matrix4f r, stencil, q, icon;
    const float inner = s.mTwistRingInnerDiameter;
    if (!Billboard(r, s.mTwistRingCenter, s.mTwistRingOuterDiameter) ||
        !Billboard(stencil, s.mTwistRingCenter, inner / kSqrt2) ||
        !Billboard(q, kCentre, inner / kSqrt2))
        return;
    // r is sized by the outer diameter, so k scales a unit circle down to the inner one: 120 / 160
    // = 0.75.
    const float k = inner / s.mTwistRingOuterDiameter;
    // With mFadeWashOpacity the wash bears the bend code and so belongs to that control; otherwise
    // it bears −1, the value gActiveControlFaceID takes when no control is active.
    const int washCode = s.mFadeWashOpacity ? static_cast<int>(kKivEmbovaBend) : -1;
    if (!faceID) {
        GLTriangleElement* wash = d.GetOrCreateTriangleElement("bend_twist_wash");
        BuildOnce(wash, r, [](GLTriangleCache& c) {
            c.AddSolidUnitCircleWithMatrix(gml::Matrix4f::Identity(), kStepDegrees, kWhite, 0);
        });
        Style(wash, s.mBackgroundWash, washCode);
    }
    // Cuts by depth, not by colour: the square comes first at z 0.2 in the clear colour and leaves
    // its depth behind, so the circle at z 0.1 fails the test inside it. In the other order, or
    // without mDepthTest, the circle would fill the square as well.
    GLTriangleElement* cut = d.GetOrCreateTriangleElement("bend_stencil");
    BuildOnce(cut, stencil * Translation(0, 0, 0.2f), [](GLTriangleCache& c) { Square(c, 1); });
    Style(cut, kClear, -1);
    cut->mDepthTest = true;
    GLTriangleElement* circle = d.GetOrCreateTriangleElement("bend_circle");
    BuildOnce(circle, r * Translation(0, 0, 0.1f), [k](GLTriangleCache& c) {
        c.AddSolidUnitCircleWithMatrix(Scale(k, k), kStepDegrees, kWhite, 0);
    });
    Style(circle, s.mBendFill.normal, kKivEmbovaBend);
    circle->mDepthTest = true;
    // Picking needs the bend area alone; the icon and the extra outlines are for the eye.
    if (faceID) return;

    const bool shear = s.mShowShearIcon;
    if (!(shear ? Billboard(icon, s.mShearIconPosition, s.mShearIconSize)
                : Billboard(icon, s.mBendIconPosition, s.mBendIconSize)))
        return;
    GLTriangleElement* solid = d.GetOrCreateTriangleElement("bend_icon_solid");
    GLLineElement* outline = d.GetOrCreateLineElement("bend_icon_outline");
    const gml::Vector4f parallelogram[4] = {P(0, 0), P(0.5f, -1), P(1.5f, -1), P(1, 0)};
    // Shear and bend share these two elements, so switching between them has to rebuild both,
    // shape and placement alike; BuildOnce would keep the icon of the earlier mode.
    if (shear != mLastShearIcon || !solid->mContentCached || !outline->mContentCached) {
        Rebuild(solid, icon, [&](GLTriangleCache& c) {
            if (shear)
                Fill(c, parallelogram);
            else
                c.AddSolidArcWithMatrix(gml::Matrix4f::Identity(), Scale(0.32f, 0.32f), -90, 90,
                                        kStepDegrees, kWhite, 0);
        });
        Rebuild(outline, icon, [&](GLLineCache& c) {
            if (shear)
                Outline(c, parallelogram);
            else
                c.AddArcOutlineWithMatrix(gml::Matrix4f::Identity(), Scale(0.32f, 0.32f), -90, 90,
                                          kStepDegrees, kWhite, 0);
        });
        mLastShearIcon = shear;
    }
    // The icon takes its colours from highlight, which HighlightControls reads but does not alter,
    // so hovering leaves the icon unchanged.
    Style(solid, s.mBendFill.highlight, kKivEmbovaBend);
    Style(outline, s.mBendOutline.highlight, kKivEmbovaBend);

    // The ring and the square are borders that bend shares with twist and taper. Unless bend is
    // the highlighted control they are drawn in the clear colour, which alpha blending leaves
    // unseen.
    const gml::Vector4f extra = highlightCode == kKivEmbovaBend ? s.mBendOutline.normal : kClear;
    GLLineElement* ring = d.GetOrCreateLineElement("bend_twist_ring_outline_extra");
    BuildOnce(ring, r, [k](GLLineCache& c) {
        c.AddArcOutlineWithMatrix(Scale(k, k), Scale(k, k), 0, 360, kStepDegrees, kWhite, 0);
    });
    Style(ring, extra, kKivEmbovaBend);
    GLLineElement* square = d.GetOrCreateLineElement("bend_taper_square_outline_extra");
    BuildOnce(square, q, [](GLLineCache& c) { SquareOutline(c, 1); });
    Style(square, extra, kKivEmbovaBend);
}

// A full ring, a filled band from the zero tick at −90 degrees to the present angle, and a
// triangular pointer at the band's end. An angle of 45 sweeps the band from −90 to −45 and puts
// the pointer at −45.
void KivEmbovaControlWidget::PrepareTwistControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                                 unsigned) {
    GLDrawableCollection& d = faceID ? mDeformFaceIDDrawables : mDeformDrawables;
    const S& s = *sheet;
    gml::Matrix4f t;
    if (!Billboard(t, kCentre, s.mTwistRingOuterDiameter)) return;
    const float outer = s.mTwistRingOuterDiameter;
    const float k = s.mTwistRingInnerDiameter / outer;
    // Above 1 for a positive stick-out, so the tick goes past the ring: an outer diameter of 160
    // with a stick-out of 8 gives 1.05.
    const float k2 = (outer + s.mZeroTickStickOut) / outer;
    const float h = 2.0f * s.mRotatorHandleSize / kWidgetUnits;
    // One remembered angle per pass, because each pass has its own geometry. With a shared one,
    // the visible pass would record the new angle, and the face-ID pass would see no move and keep
    // its old band.
    float& last = faceID ? mLastFaceIDAngles[0] : mLastAngles[0];
    const float angle = s.mTwistAngle;
    // Taken before last is updated, so the rotator outline and the band below are rebuilt in the
    // same call.
    const bool moved = std::fabs(angle - last) > kAngleRebuildDegrees;

    GLTriangleElement* full = d.GetOrCreateTriangleElement("twist_full");
    BuildOnce(full, t, [k](GLTriangleCache& c) {
        c.AddSolidArcWithMatrix(gml::Matrix4f::Identity(), Scale(k, k), 0, 360, kStepDegrees,
                                kWhite, 0);
    });
    Style(full, s.mTwistFullRing.normal, kKivEmbovaTwist);
    if (!faceID) {
        // The same triangle as the pointer in the band, but grown by kRotatorGrowth. It is made
        // before the band, so what sticks out shows as a rim around the pointer.
        GLTriangleElement* rotator = d.GetOrCreateTriangleElement("twist_rotator_outline");
        if (moved || !rotator->mContentCached)
            Rebuild(rotator, t, [&](GLTriangleCache& c) {
                c.AddUnitCircleRotatorTriangle(gml::Matrix4f::Identity(), h, angle - 90.0f, kWhite,
                                               0, kRotatorGrowth);
            });
        Style(rotator, s.mTwistRotatorOutline.normal, kKivEmbovaTwist);
    }
    GLTriangleElement* degrees = d.GetOrCreateTriangleElement("twist_degrees");
    if (moved || !degrees->mContentCached) {
        Rebuild(degrees, t, [&](GLTriangleCache& c) {
            c.AddSolidArcWithMatrix(gml::Matrix4f::Identity(), Scale(k, k), -90, angle,
                                    kStepDegrees, kWhite, 0);
            c.AddUnitCircleRotatorTriangle(gml::Matrix4f::Identity(), h, angle - 90.0f, kWhite, 0,
                                           0.0f);
        });
        last = angle;
        // The twist ring may turn without end, so it is stored as unlimited. Both passes write
        // this one record, with the same content as long as their sheets agree on the ring's size.
        StoreRing(mControlStateExtension.twist, t, -90.0f, 1.0f, false, 0.0f, 0.0f);
    }
    Style(degrees, s.mTwistDegreeRing.normal, kKivEmbovaTwist);
    GLLineElement* outline = d.GetOrCreateLineElement("twist_ring_outline");
    BuildOnce(outline, t, [k, k2](GLLineCache& c) {
        c.AddArcOutlineWithMatrix(Scale(k, k), Scale(k, k), 0, 360, kStepDegrees, kWhite, 0);
        c.AddUnitCircleTickWithMatrix(Scale(k, k), Scale(k2, k2), -90.0f, kWhite, 0);
    });
    Style(outline, s.mTwistRingOutline.normal, kKivEmbovaTwist);
}

// A square frame that looks like a frustum from above: an outer square, an inner one scaled by f,
// and four edges joining their corners. With f = 0.5 one such edge runs from (1, 1) to (0.5, 0.5).
void KivEmbovaControlWidget::PrepareTaperControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                                 unsigned) {
    GLDrawableCollection& d = faceID ? mDeformFaceIDDrawables : mDeformDrawables;
    const S& s = *sheet;
    gml::Matrix4f q;
    if (!Billboard(q, kCentre, s.mTwistRingInnerDiameter / kSqrt2)) return;
    const float f = s.mTaperInnerQuadScaledownFactor;
    // Keeps the middle free for the extrude control, by depth as with the bend circle. The heights
    // 0.4, 0.3, 0.2 and 0.1 belong to taper's hole, taper, bend's hole and bend, and have to keep
    // that order: below 0.2 the taper square would itself be cut away by the bend stencil.
    GLTriangleElement* occluder = d.GetOrCreateTriangleElement("taper_solid_occluder");
    BuildOnce(occluder, q * Translation(0, 0, 0.4f), [f](GLTriangleCache& c) { Square(c, f); });
    Style(occluder, kClear, -1);
    occluder->mDepthTest = true;
    GLTriangleElement* solid = d.GetOrCreateTriangleElement("taper_solid");
    BuildOnce(solid, q * Translation(0, 0, 0.3f), [](GLTriangleCache& c) { Square(c, 1); });
    Style(solid, s.mTaperFill.normal, kKivEmbovaTaper);
    solid->mDepthTest = true;
    GLLineElement* wires = d.GetOrCreateLineElement("taper_wires");
    BuildOnce(wires, q, [f](GLLineCache& c) {
        SquareOutline(c, 1);
        SquareOutline(c, f);
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                c.AddEdge(P(sx, sy), kWhite, P(sx * f, sy * f), kWhite, 0);
    });
    Style(wires, s.mTaperWireframe.normal, kKivEmbovaTaper);
    if (faceID) return;
    gml::Matrix4f icon;
    if (!Billboard(icon, s.mTaperIconPosition, s.mTaperIconSize)) return;
    GLTriangleElement* iconSolid = d.GetOrCreateTriangleElement("taper_icon_solid");
    BuildOnce(iconSolid, icon, [](GLTriangleCache& c) { Fill(c, kTrapezoid); });
    // Borrows the bend icon's colours, so a change to them in the sheet recolours both icons.
    Style(iconSolid, s.mBendFill.highlight, kKivEmbovaTaper);
    GLLineElement* iconOutline = d.GetOrCreateLineElement("taper_icon_outline");
    BuildOnce(iconOutline, icon, [](GLLineCache& c) { Outline(c, kTrapezoid); });
    Style(iconOutline, s.mBendOutline.highlight, kKivEmbovaTaper);
}

// The arrow stands in the inner square that taper leaves open. For picking, that whole square is
// the target and not the thin arrow.
void KivEmbovaControlWidget::PrepareExtrudeControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                                   unsigned highlightCode) {
    GLDrawableCollection& d = faceID ? mDeformFaceIDDrawables : mDeformDrawables;
    const S& s = *sheet;
    gml::Matrix4f q, a;
    if (!Billboard(q, kCentre, s.mTwistRingInnerDiameter / kSqrt2) ||
        !Billboard(a, kCentre, s.mExtrudeArrowPixelSize))
        return;
    const float f = s.mTaperInnerQuadScaledownFactor;
    const gml::Vector4f upper[3] = {P(0, 0.72f), P(0.9f, 0.13f), P(-0.9f, 0.13f)};
    const gml::Vector4f lower[3] = {P(0, -0.9f), P(0.7f, -0.5f), P(-0.7f, -0.5f)};
    if (faceID) {
        // The visible arrow below has the same name; the two do not meet, because each pass has
        // its own collection.
        GLTriangleElement* arrow = d.GetOrCreateTriangleElement("extrude_arrow");
        BuildOnce(arrow, q, [f](GLTriangleCache& c) { Square(c, f); });
        Style(arrow, s.mExtrudeBackground.normal, kKivEmbovaExtrude);
        return;
    }
    GLTriangleElement* background = d.GetOrCreateTriangleElement("extrude_background");
    BuildOnce(background, q, [f](GLTriangleCache& c) { Square(c, f); });
    Style(background, s.mExtrudeBackground.normal, kKivEmbovaExtrude);
    GLTriangleElement* stroke = d.GetOrCreateTriangleElement("extrude_arrow_stroke");
    BuildOnce(stroke, a, [&](GLTriangleCache& c) {
        // Makes a rim of 0.1 around the arrow: the heads are grown by this value, and the shaft's
        // half width goes from 0.15 to 0.25. The shaft spans y −0.5 to 0.13, from the base of one
        // head to the base of the other.
        const float grow = 0.1f;
        for (const gml::Vector4f* head : {upper, lower}) {
            gml::Vector4f grown[3];
            KivExpandTriangleByValue(grown, head, grow);
            c.AddTriangle(grown[0], grown[1], grown[2], kWhite, 0);
        }
        Rectangle(c, -0.25f, -0.5f, 0.25f, 0.13f);
    });
    Style(stroke, s.mExtrudeArrowOutline.normal, kKivEmbovaExtrude);
    GLTriangleElement* arrow = d.GetOrCreateTriangleElement("extrude_arrow");
    BuildOnce(arrow, a, [&](GLTriangleCache& c) {
        c.AddTriangle(upper[0], upper[1], upper[2], kWhite, 0);
        c.AddTriangle(lower[0], lower[1], lower[2], kWhite, 0);
        Rectangle(c, -0.15f, -0.5f, 0.15f, 0.13f);
    });
    Style(arrow, s.mExtrudeArrow.normal, kKivEmbovaExtrude);
    GLLineElement* extra = d.GetOrCreateLineElement("extrude_taper_outline_extra");
    BuildOnce(extra, q, [f](GLLineCache& c) { SquareOutline(c, f); });
    // When this control is hovered, HighlightControls has already put the highlight colour into
    // normal.
    Style(extra, highlightCode == kKivEmbovaExtrude ? s.mExtrudeArrowOutline.normal : kClear,
          kKivEmbovaExtrude);
}

namespace {

// The two strength icons: a fill and a base under it, their outlines, and two arrows on
// strokes of the complementary colour.
struct StrengthIcon {
    // The names are keys into the page's collection. They have to differ between the controls of a
    // page, or BuildOnce would find the element already built and keep the first control's shape.
    const char* wash;
    const char* fill;
    const char* baseFill;
    const char* outline;
    const char* strokes;
    const char* arrows;
    uint32_t code;
    bool paraboloid;     // the inflate icon; else the bevel's trapezoid
    float pickX, pickY;  // half size of the face-ID pass's pick rectangle
    gml::Vector4f arrowAt[2];
    float arrowAngle[2];
};

}  // namespace

// Serves both strength controls, which differ in their shape, arrows, pick rectangle and code. The
// elements are created from bottom to top: wash, fill, base, outline, strokes and, last, the
// arrows over their strokes.
static void PrepareStrengthIcon(GLDrawableCollection& d, bool faceID, const S& s,
                                const StrengthIcon& icon, const gml::Matrix4f& placement,
                                const KivColorPair& fill, const KivColorPair& baseFill,
                                const KivColorPair& outline, const gml::Vector4f& strokeOffset) {
    const int washCode = s.mFadeWashOpacity ? static_cast<int>(icon.code) : -1;
    const gml::Matrix4f filled = Translation(0, 0.1f, 0) * Scale(1, 0.75f);
    const gml::Matrix4f outlined = Translation(0, 0.2f, 0) * Scale(1, 0.7f);
    // Used by the wash and by the fill, so that both cover the same area.
    const auto shape = [&](GLTriangleCache& c) {
        if (icon.paraboloid)
            c.AddInvertedUnitHalfParaboloidWithMatrix(filled, 8, kWhite, 0);
        else
            Fill(c, kTrapezoid);
    };
    if (!faceID) {
        GLTriangleElement* wash = d.GetOrCreateTriangleElement(icon.wash);
        BuildOnce(wash, placement, [&](GLTriangleCache& c) {
            shape(c);
            Fill(c, kBand);
        });
        Style(wash, s.mBackgroundWash, washCode);
    }
    GLTriangleElement* solid = d.GetOrCreateTriangleElement(icon.fill);
    BuildOnce(solid, placement, [&](GLTriangleCache& c) {
        shape(c);
        // In the face-ID pass the target is a rectangle around the icon, longer along the axis on
        // which the arrows stand: 4 by 2 for bevel, 2 by 4 for inflate. It also covers the band,
        // so the separate base is made for the visible pass alone.
        if (faceID) Rectangle(c, -icon.pickX, -icon.pickY, icon.pickX, icon.pickY);
    });
    Style(solid, fill.normal, icon.code);
    if (!faceID) {
        GLTriangleElement* base = d.GetOrCreateTriangleElement(icon.baseFill);
        BuildOnce(base, placement, [](GLTriangleCache& c) { Fill(c, kBand); });
        Style(base, baseFill.normal, icon.code);
    }
    GLLineElement* lines = d.GetOrCreateLineElement(icon.outline);
    BuildOnce(lines, placement, [&](GLLineCache& c) {
        if (icon.paraboloid)
            c.AddInvertedUnitHalfParaboloidWithMatrix(outlined, 18, kWhite, 0);
        else
            Outline(c, kTrapezoid);
        Outline(c, kBand);
    });
    Style(lines, outline.normal, icon.code);
    // shift stands on the left, so it moves the placed and turned arrows as a whole.
    const auto arrows = [&](GLTriangleCache& c, const gml::Matrix4f& shift) {
        for (int i = 0; i < 2; ++i)
            c.AddRotatedUnitArrowWithMatrix(
                shift * Translation(icon.arrowAt[i].x(), icon.arrowAt[i].y(), 0),
                icon.arrowAngle[i], 0.1f, 0.2f, 0.35f, kWhite, 0);
    };
    gml::Matrix4f shift;
    // The offset is in widget units, so the strokes stand off by the same distance whatever the
    // icon's size. It enters the geometry and is therefore fixed at the first build.
    CalculateStrokeShiftMatrixForIcon(shift, placement, strokeOffset);
    GLTriangleElement* strokes = d.GetOrCreateTriangleElement(icon.strokes);
    BuildOnce(strokes, placement, [&](GLTriangleCache& c) { arrows(c, shift); });
    // In the face-ID pass the strokes carry the control's own code: a complementary colour
    // there would be a code of no control.
    Style(strokes, faceID ? outline.normal : Complement(outline.normal), icon.code);
    GLTriangleElement* arrow = d.GetOrCreateTriangleElement(icon.arrows);
    BuildOnce(arrow, placement, [&](GLTriangleCache& c) { arrows(c, gml::Matrix4f::Identity()); });
    Style(arrow, outline.normal, icon.code);
}

// The trapezoid variant: the arrows stand left and right of the icon at x −2 and 2, turned 180
// degrees against each other, and their strokes take the horizontal offset.
void KivEmbovaControlWidget::PrepareBevelStrengthControl(bool faceID,
                                                         EmbovaControlStyleSheet* sheet, unsigned) {
    const S& s = *sheet;
    gml::Matrix4f placement;
    if (!Billboard(placement, s.mBevelWidthIconPosition, s.mBevelWidthIconSize)) return;
    const StrengthIcon icon = {"bevel_strength_wash",
                               "bevel_strength_fill",
                               "bevel_strength_base_fill",
                               "bevel_strength_outline",
                               "bevel_arrows_strokes",
                               "bevel_arrows",
                               kKivEmbovaBevelStrength,
                               false,
                               2.0f,
                               1.0f,
                               {P(-2, -0.25f), P(2, -0.25f)},
                               {0.0f, 180.0f}};
    PrepareStrengthIcon(faceID ? mBevelInflateFaceIDDrawables : mBevelInflateDrawables, faceID, s,
                        icon, placement, s.mBevelIconFill, s.mBevelIconBaseFill,
                        s.mBevelIconOutline, s.mHorizontalStrokeOffset);
}

// The paraboloid variant: the arrows stand below and above the icon at y −1.7 and 2.1, hence the
// turns of 90 and −90 degrees, the taller pick rectangle and the vertical stroke offset.
void KivEmbovaControlWidget::PrepareInflateStrengthControl(bool faceID,
                                                           EmbovaControlStyleSheet* sheet,
                                                           unsigned) {
    const S& s = *sheet;
    gml::Matrix4f placement;
    if (!Billboard(placement, s.mInflateStrengthIconPosition, s.mInflateStrengthIconSize)) return;
    const StrengthIcon icon = {"inflate_strength_wash",
                               "inflate_strength_fill",
                               "inflate_strength_base_fill",
                               "inflate_strength_outline",
                               "inflate_arrows_strokes",
                               "inflate_arrows",
                               kKivEmbovaInflateStrength,
                               true,
                               1.0f,
                               2.0f,
                               {P(0, -1.7f), P(0, 2.1f)},
                               {90.0f, -90.0f}};
    PrepareStrengthIcon(faceID ? mBevelInflateFaceIDDrawables : mBevelInflateDrawables, faceID, s,
                        icon, placement, s.mInflateIconFill, s.mInflateIconBaseFill,
                        s.mInflateIconOutline, s.mVerticalStrokeOffset);
}

namespace {

// One of the two semicircle angle rings of the bevel and inflate page.
struct AngleRing {
    const char* wash;
    const char* full;
    const char* outline;
    const char* rotator;
    const char* degrees;
    uint32_t code;
    float bandStart;     // the half ring from here over 180 degrees
    float zeroAngle;     // the degree band starts here
    float direction;     // the degree band sweeps the angle times this
    bool washBelowBand;  // the wash is made before the full band, so it lies beneath
    // The ends of the band as angles on the ring, not as values of the control: 90 to 270 around a
    // zero of 180 allows 90 degrees either way.
    float minimum, maximum;
};

}  // namespace

// Builds a half ring for bevel or inflate. The control's angle becomes a place on the ring by
// zeroAngle + direction × angle: 30 degrees point to 180 + 30 = 210 for bevel and to 0 − 30 = −30
// for inflate. The last angle handed in has to be that of the same pass as the collection.
static void PrepareAngleRing(GLDrawableCollection& d, bool faceID, const S& s, const AngleRing& a,
                             const gml::Matrix4f& t, float k, float k2, float angle, float& last,
                             const KivColorPair& fullColour, const KivColorPair& degreeColour,
                             const KivColorPair& outlineColour, const KivColorPair& rotatorColour,
                             KivEmbovaRingRecord& record) {
    const float h = 2.0f * s.mRotatorHandleSize / kWidgetUnits;
    const int washCode = s.mFadeWashOpacity ? static_cast<int>(a.code) : -1;
    const auto band = [&](GLTriangleCache& c) {
        c.AddSolidArcWithMatrix(gml::Matrix4f::Identity(), Scale(k, k), a.bandStart, 180,
                                kStepDegrees, kWhite, 0);
    };
    const auto wash = [&] {
        if (faceID) return;
        GLTriangleElement* e = d.GetOrCreateTriangleElement(a.wash);
        BuildOnce(e, t, band);
        Style(e, s.mBackgroundWash, washCode);
    };
    if (a.washBelowBand) wash();
    GLTriangleElement* full = d.GetOrCreateTriangleElement(a.full);
    // BuildOnce tests this too, but the record needs the same condition: it is written together
    // with the placement it describes, which then stays fixed while the element is cached.
    if (!full->mContentCached) {
        BuildOnce(full, t, band);
        StoreRing(record, t, a.zeroAngle, a.direction, true, a.minimum, a.maximum);
    }
    Style(full, fullColour.normal, a.code);
    if (!a.washBelowBand) wash();
    GLLineElement* outline = d.GetOrCreateLineElement(a.outline);
    BuildOnce(outline, t, [&](GLLineCache& c) {
        c.AddArcOutlineWithMatrix(Scale(k, k), Scale(k, k), a.bandStart, 180, kStepDegrees, kWhite,
                                  0);
        c.AddUnitCircleTickWithMatrix(Scale(k, k), Scale(k2, k2), a.zeroAngle, kWhite, 0);
    });
    Style(outline, outlineColour.normal, a.code);
    // May be negative; the arc gets it with its sign, so the band runs from the zero tick to the
    // pointer on either side.
    const float sweep = a.direction * angle;
    const float pointer = a.zeroAngle + sweep;
    const bool moved = std::fabs(angle - last) > kAngleRebuildDegrees;
    if (!faceID) {
        GLTriangleElement* rotator = d.GetOrCreateTriangleElement(a.rotator);
        if (moved || !rotator->mContentCached)
            Rebuild(rotator, t, [&](GLTriangleCache& c) {
                c.AddUnitCircleRotatorTriangle(gml::Matrix4f::Identity(), h, pointer, kWhite, 0,
                                               kRotatorGrowth);
            });
        Style(rotator, rotatorColour.normal, a.code);
    }
    GLTriangleElement* degrees = d.GetOrCreateTriangleElement(a.degrees);
    if (moved || !degrees->mContentCached) {
        Rebuild(degrees, t, [&](GLTriangleCache& c) {
            c.AddSolidArcWithMatrix(gml::Matrix4f::Identity(), Scale(k, k), a.zeroAngle, sweep,
                                    kStepDegrees, kWhite, 0);
            c.AddUnitCircleRotatorTriangle(gml::Matrix4f::Identity(), h, pointer, kWhite, 0, 0.0f);
        });
        last = angle;
    }
    Style(degrees, degreeColour.normal, a.code);
}

// The band covers the left half of the circle, from 90 to 270 degrees, with the zero tick in its
// middle at 180.
void KivEmbovaControlWidget::PrepareBevelAngleControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                                      unsigned) {
    const S& s = *sheet;
    gml::Matrix4f t;
    if (!Billboard(t, s.mBevelRingCenter, s.mBevelRingOuterDiameter)) return;
    const float outer = s.mBevelRingOuterDiameter;
    const AngleRing ring = {"bend_angle_semicircle_wash",
                            "bevel_full_semicircle",
                            "bevel_semicircle_outline",
                            "bevel_rotator_outline",
                            "bevel_degree_semicircle",
                            kKivEmbovaBevelAngle,
                            90.0f,
                            180.0f,
                            1.0f,
                            false,
                            90.0f,
                            270.0f};
    PrepareAngleRing(
        faceID ? mBevelInflateFaceIDDrawables : mBevelInflateDrawables, faceID, s, ring, t,
        s.mBevelRingInnerDiameter / outer, (outer + s.mZeroTickStickOut) / outer, s.mBevelAngle,
        faceID ? mLastFaceIDAngles[1] : mLastAngles[1], s.mBevelFullRing, s.mBevelDegreeRing,
        s.mBevelRingOutline, s.mBevelRotatorOutline, mControlStateExtension.bevel);
}

// The mirror image of the bevel ring: the right half, from −90 to 90 with zero at 0, turning the
// opposite way. Equal angles on the two rings therefore point to the same height, as 210 and −30
// degrees do.
void KivEmbovaControlWidget::PrepareInflateAngleControl(bool faceID, EmbovaControlStyleSheet* sheet,
                                                        unsigned) {
    const S& s = *sheet;
    gml::Matrix4f t;
    if (!Billboard(t, s.mInflateRingCenter, s.mInflateRingOuterDiameter)) return;
    const float outer = s.mInflateRingOuterDiameter;
    const AngleRing ring = {"inflate_angle_semicircle_wash",
                            "inflate_full_semicircle",
                            "inflate_semicircle_outline",
                            "inflate_rotator_outline",
                            "inflate_degree_semicircle",
                            kKivEmbovaInflateAngle,
                            -90.0f,
                            0.0f,
                            -1.0f,
                            true,
                            -90.0f,
                            90.0f};
    PrepareAngleRing(
        faceID ? mBevelInflateFaceIDDrawables : mBevelInflateDrawables, faceID, s, ring, t,
        s.mInflateRingInnerDiameter / outer, (outer + s.mZeroTickStickOut) / outer, s.mInflateAngle,
        faceID ? mLastFaceIDAngles[2] : mLastAngles[2], s.mInflateFullRing, s.mInflateDegreeRing,
        s.mInflateRingOutline, s.mInflateRotatorOutline, mControlStateExtension.inflate);
}

// Paints the current page into the buffer that DrawWidget then uses as a texture. Without a
// projection state, a buffer or a framebuffer it returns before it has changed any GL state.
void KivEmbovaControlWidget::RenderWidgetContentIntoAnOffscreenBuffer(bool faceID) {
    if (mProjectionState == nullptr) return;
    const KivPelagoOffscreenBuffer* buffer = mProjectionState->fOverlaySettings.offscreenBuffer;
    if (buffer == nullptr || buffer->framebuffer == kInvalidGLName) return;
    const bool bevelPage = mHostControlRecord.page == kKivEmbovaBevelInflatePage;
    GLDrawableCollection& page =
        bevelPage ? (faceID ? mBevelInflateFaceIDDrawables : mBevelInflateDrawables)
                  : (faceID ? mDeformFaceIDDrawables : mDeformDrawables);
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    glActiveTexture(GL_TEXTURE0);
    // GL leaves the result undefined when a texture is sampled while it is being rendered into, so
    // unit 0 is emptied before the buffer becomes the target.
    gl->TextureUnit(0)->Bind2DTexture(0);
    // This and the next object restore what they saved at the end of the scope, which covers the
    // error return below as well.
    const StSavedMatrices matrices;
    CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveProgram);
    gl->SetRenderTarget(static_cast<int32_t>(buffer->framebuffer));
    if (!gl->IsCurrentRenderTargetOK()) {
        writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT:  Pelago offscreen buffer error\n");
        return;
    }
    gl->SetColorBufferClearValue(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
    gl->EnableDepthTest();
    // A GL clear respects the depth mask: with writes off, old depths would stay, and the elements
    // that cut by depth would be tested against an earlier picture.
    gl->EnableDepthWriteMask();
    gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    gl->SetViewport(mWidgetViewport[0], mWidgetViewport[1], mWidgetViewport[2], mWidgetViewport[3]);
    KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, mWidgetProjection);
    // Elements are placed in widget units; this stretches them to the viewport, so cached geometry
    // holds for any supersampling scale.
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, Scale(mWidgetViewport[2] / kWidgetUnits,
                                                        mWidgetViewport[3] / kWidgetUnits));
    // Off for the page as a whole; the elements that cut by depth ask for the test through
    // mDepthTest.
    gl->DisableDepthTest();
    // Face-ID colours have to reach the buffer exactly. Blending and smoothed line edges would mix
    // two codes into a third, so both are turned on for the visible pass alone.
    gl->DisableBlending();
    gl->DisableFaceCull();
    KivActivateDefaultShader();
    gl->SetTriangleRasterizationToFill();
    glDisable(GL_LINE_SMOOTH);
    if (!faceID) {
        gl->AlphaBlend();
        glEnable(GL_LINE_SMOOTH);
    }
    // The width is in buffer pixels, and the picture shrinks again on the canvas: at a scale of 2
    // a line is 3 pixels wide here and appears about 1.5 wide.
    if (mScaleFactor > 1.0f) glLineWidth(mScaleFactor * 1.5f);
    // Only a visible pass that follows the operated control fades the others; nothing else
    // may leave a control active for the elements drawn after this widget.
    gActiveControlFaceID = -1;
    if (!faceID && mHostControlRecord.followActiveControl != 0)
        gActiveControlFaceID = mProjectionState->fHoveredFaceIDType;
    page.DrawElementCollection();
    gActiveControlFaceID = -1;
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
}

// Maps a point in widget units to pixels of the overlay's buffer. Read the product from the right:
// content scales units to the widget's pixels, mWidgetProjection brings those to −1 to 1,
// billboard sets that square into the world, the scene's matrix takes it to clip space and
// clipToBuffer to pixels. The null ends the argument list. mProjectionState has to be set, which
// DrawWidget checks first.
void KivEmbovaControlWidget::CalculateEmbovaWidgetToBufferTransformationMatrix(
    gml::Matrix4f& result, const gml::Matrix4f& billboard) {
    gml::Matrix4f clipToBuffer;
    KivCalculateClipToBufferMatrix(clipToBuffer, mProjectionState->fViewport);
    const gml::Matrix4f content =
        Scale(mWidgetViewport[2] / kWidgetUnits, mWidgetViewport[3] / kWidgetUnits);
    KivSSEMatrixMultiply(&result, &clipToBuffer, &mProjectionState->fProjectionViewMatrix,
                         &billboard, &mWidgetProjection, &content, nullptr);
}

void KivEmbovaControlWidget::CalculatePlaneOfOperation(gml::Vector4f& plane,
                                                       const gml::Matrix4f& billboard) {
    gml::Vector4f point = billboard * gml::Point(0, 0, 0);
    // Dividing by w turns the homogeneous result into a point with w = 1, the widget's centre in
    // the world.
    point = point / point[3];
    // The billboard's z column is a direction only in its x, y and z: a perspective
    // projection leaves a w there, which would move the plane off the widget's point.
    gml::Vector4f normal = billboard * gml::Direction(0, 0, 1);
    normal[3] = 0.0f;
    KivPlanePointAndNormalToABCD(plane, point, normal);
}

// Records all eight controls whichever page is shown. The codes come from the normal colours,
// which hold them once the sheet has been prepared for the face-ID pass. A control's place in
// colours becomes its subControlIndex, so that order is part of what the host reads.
void KivEmbovaControlWidget::AssignCanvasControlStates(EmbovaControlStyleSheet* sheet,
                                                       const gml::Vector4f& plane,
                                                       const gml::Matrix4f& widgetToBuffer) {
    // Written before the loop, because the extension is handed over with each entry. The ring
    // records in it come from the prepare calls.
    KivConvertSSEMatrixToLegacyKivMatrix(mControlStateExtension.widgetToBuffer, widgetToBuffer);
    const gml::Vector4f colours[8] = {
        sheet->mBendFill.normal,        sheet->mTwistFullRing.normal,  sheet->mExtrudeArrow.normal,
        sheet->mTaperFill.normal,       sheet->mBevelIconFill.normal,  sheet->mBevelFullRing.normal,
        sheet->mInflateIconFill.normal, sheet->mInflateFullRing.normal};
    for (int i = 0; i < 8; ++i) {
        KivCanvasControlState* entry = mProjectionState->AddCanvasControlState(
            KivCanvasControlType::ExtrusionControl, colours[i], plane, nullptr, nullptr,
            &mControlStateExtension);
        // Without an entry this control is left out, and the remaining ones are still tried.
        if (entry != nullptr) entry->subControlIndex = i;
    }
}

void KivEmbovaControlWidget::DrawWidget(const gml::Vector4f& position,
                                        EmbovaControlStyleSheet* sheet, bool faceID) {
    // Global, and set ahead of the offscreen render so that the elements drawn there can use it.
    // It stays in force after this call.
    if (sheet != nullptr) gInactiveControlOpacityFadeFactor = sheet->mFadeInactiveControlOpacity;
    if (mProjectionState == nullptr || sheet == nullptr) return;
    RenderWidgetContentIntoAnOffscreenBuffer(faceID);
    const KivOverlayProjectionState& state = *mProjectionState;
    gml::Matrix4f billboard;
    // The supersampling scale is left out on purpose: it changes the buffer's resolution, not the
    // size on the canvas. On failure nothing is drawn or recorded, though the buffer has been
    // repainted.
    if (!CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            billboard, position, state.fProjectionViewMatrix, state.fInverseProjectionViewMatrix,
            state.fViewport, mIntendedSize * state.fOverlaySettings.deviceScale))
        return;
    if (faceID) {
        gml::Matrix4f widgetToBuffer;
        CalculateEmbovaWidgetToBufferTransformationMatrix(widgetToBuffer, billboard);
        gml::Vector4f plane;
        CalculatePlaneOfOperation(plane, billboard);
        AssignCanvasControlStates(sheet, plane, widgetToBuffer);
    }
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->DisableDepthTest();
    // The visible picture was blended over transparent black, so its colours are already
    // multiplied by alpha and must not be multiplied again. Codes have alpha 1 and empty parts
    // alpha 0, so plain blending passes the codes unchanged and leaves the canvas around them
    // alone.
    if (faceID)
        gl->AlphaBlend();
    else
        gl->AlphaBlendColorPremultipliedStoreTransparency();
    KivActivateDefaultShader();
    const KivPelagoOffscreenBuffer* buffer = state.fOverlaySettings.offscreenBuffer;
    if (buffer == nullptr) return;
    KivRTextureUnitState* unit = gl->TextureUnit(0);
    glActiveTexture(GL_TEXTURE0);
    unit->Bind2DTexture(static_cast<int32_t>(buffer->texture));
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    // The modelview matrix alone is replaced; the quad goes through the projection that the caller
    // has loaded.
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, state.fViewMatrix * billboard);
    writelog("OK\n");
    KivSetConstantColor4f(1, 1, 1, 1);
    if (faceID) {
        // Nearest takes one texel as it is. An average of the codes 3 and 5 would read as 4,
        // another control.
        unit->Set2DTextureUnitState(kKivFilterNearest, kKivWrapClampToEdge);
        gl->AlphaBlend();
    } else {
        unit->Set2DTextureUnitState(kKivFilterTrilinear, kKivWrapClampToEdge);
        // Trilinear filtering reads the smaller mip levels, and the buffer has just been
        // repainted, so they have to be made anew.
        unit->GenerateMipMap();
    }
    KivEnableTextureForDefaultShader(buffer->texture);
    writelog("Rendering GL quad...");
    const float width = static_cast<float>(buffer->width);
    const float height = static_cast<float>(buffer->height);
    KivGLQuad quad;
    quad.SetVerticesXYRect(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
    // The widget may fill just a corner of the buffer: a side of 256 in a buffer of 1024 by 512
    // gives coordinates up to 0.25 and 0.5.
    quad.SetTextureCoordinatesRect(mWidgetViewport[0] / width, mWidgetViewport[1] / height,
                                   (mWidgetViewport[0] + mWidgetViewport[2]) / width,
                                   (mWidgetViewport[1] + mWidgetViewport[3]) / height);
    quad.PushOntoGPU();
    quad.Draw();
    // The quad serves this one draw, so its GPU storage is given back at once.
    quad.ReleaseGPUResources();
    writelog("OK\n");
    KivDisableTextureForDefaultShader();
    // Leaves unit 0 empty, so later drawing does not sample the buffer by accident.
    unit->Bind2DTexture(0);
}
