// The ground under the scene as an on-canvas control: the visible part of the ground plane
// with its grid, the band between the ground's far edge and the horizon with the horizon
// line, the printer's build volume and, within the same drawing, the dimension labels.

#include <GL/glew.h>

#include <cmath>

#include "base/math/KivCameraOrbit.h"
#include "base/math/KivPlanes.h"
#include "base/math/KivPointSetTriangulation.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "engine/gl/renderer/KivGLBoundingBoxes.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/print/KivPrintVolume.h"
#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "scene/source/KivScene.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// More cells than this across the ground box's diagonal coarsen the grid (x5, then x2, ...).
constexpr float kMostGridCellsAcrossGround = 25.0f;
// The tests are written as !(spacing >= this), which also holds for NaN, so a spacing that is not
// a number is turned away together with zero and negative ones.
constexpr float kSmallestGridSpacing = 1e-16f;
// Sizes in millimetres are divided by the length of one scene unit to get scene units. Below this
// floor the quotient would grow out of all use, so the functions that divide give up instead.
constexpr double kSmallestMillimetresPerUnit = 1e-12;
constexpr float kSmallestUVDeterminant = 1e-16f;
constexpr double kPrintPreviewNearDepth = 0.0001;
// The build volume stands this fraction of its height above the ground box's minimum, so
// that it reaches half a percent below the ground.
constexpr float kPrintVolumeCentreHeight = 0.495f;
constexpr float kBelowGroundOpacity = 0.3f;
// The triangle buffer holds three vertices for each of these, 96 in all, and the triangulator is
// told the same limit.
constexpr int kMostHorizonTriangles = 32;
constexpr float kMillimetresPerInch = 25.4f;

// Ground-plane box axes: the two that span the plane and the one that points up.
struct GroundAxes {
    // Index of the up coordinate, 0 for x to 2 for z. The plane's first axis is x whichever way is
    // up, so it has no field.
    int up;
    int second;  // the plane's second axis: z with y up, y with z up
};

GroundAxes AxesFor(bool zUp) {
    return zUp ? GroundAxes{2, 1} : GroundAxes{1, 2};
}

// The box is read as nine consecutive floats starting at xMin: minimum, maximum and centre for x,
// then y, then z. For y (axis 1) these are elements 3, 4 and 5, so the field order in
// KivBoundingBox must not change.
float BoxMin(const KivBoundingBox& box, int axis) {
    return (&box.xMin)[3 * axis];
}
float BoxMax(const KivBoundingBox& box, int axis) {
    return (&box.xMin)[3 * axis + 1];
}
// The centre is a stored field and is not worked out from the limits here, so a box whose centre
// was not filled in gives a wrong origin in GroundOrigin.
float BoxCentre(const KivBoundingBox& box, int axis) {
    return (&box.xMin)[3 * axis + 2];
}

float BoxDiagonal(const KivBoundingBox& box) {
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = BoxMax(box, axis) - BoxMin(box, axis);
        sum += extent * extent;
    }
    return std::sqrt(sum);
}

// The ground box's centre on the plane's axes, its minimum on the up axis.
gml::Vector4f GroundOrigin(const KivBoundingBox& box, bool zUp) {
    // The fourth component is 1 so that matrices translate the origin as a point, and so that it
    // can serve directly as the last column of a transformation.
    gml::Vector4f origin(BoxCentre(box, 0), BoxCentre(box, 1), BoxCentre(box, 2), 1.0f);
    origin[AxesFor(zUp).up] = BoxMin(box, AxesFor(zUp).up);
    return origin;
}

// glUniform writes to the program in use, not to the one passed here, so the caller must have
// activated that program first. A name the linked program does not use has location -1 and is
// skipped.
void SetUniform(unsigned program, const char* name, const gml::Vector4f& v) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform4f(location, v[0], v[1], v[2], v[3]);
}
void SetUniform3(unsigned program, const char* name, const gml::Vector4f& v) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform3f(location, v[0], v[1], v[2]);
}
void SetUniform2(unsigned program, const char* name, float x, float y) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform2f(location, x, y);
}

// Converts the resolution to pixels per millimetre, which lets pixel units take part in absolute
// conversions: 72 pixels per inch give about 2.83.
KivRelativeUnitData RelativeUnits(const RenderState& state) {
    // The host's document resolution, pixels per inch.
    return KivRelativeUnitData{static_cast<double>(state.printResolution) / kMillimetresPerInch};
}

// Settings alone do not make a preview: the build volume must have a positive width. The ground
// box, grid spacing, plate parameters and depth range all follow this answer.
bool PrintPreview(const KivPrintSettings* print) {
    return print != nullptr && print->buildVolumeWidth > 0.0f;
}

gml::Vector4f BuildVolumeMillimetres(const KivPrintSettings& print) {
    return gml::Vector4f(print.buildVolumeWidth, print.buildVolumeDepth, print.buildVolumeHeight,
                         0.0f);
}

// The view window's corners on the far plane, in eye space, as a closed loop; false when
// the camera cannot unproject.
bool FarPlaneCorners(gml::Vector4f (&corners)[4], TulCamera& camera) {
    // The normalized window holds its low x and y in elements 0 and 1 and its high ones in 2 and
    // 3. The corners run around it, so neighbours share an edge, as CutWindowAtTheHorizon needs. A
    // z of 1 is the far plane, and the division by the fourth component turns each result into a
    // point.
    gml::Matrix4f unproject;
    if (!camera.GetNormalizedUnprojectionMatrix(unproject, kKivEyeSpace, false)) return false;
    const gml::Vector4f& window = camera.GetNormalizedTileWindow();
    const float xs[4] = {window[0], window[2], window[2], window[0]};
    const float ys[4] = {window[1], window[1], window[3], window[3]};
    for (int i = 0; i < 4; ++i) {
        const gml::Vector4f p = unproject * gml::Vector4f(xs[i], ys[i], 1.0f, 1.0f);
        corners[i] = p / p[3];
    }
    return true;
}

// The part of the far window between the horizon and the ground, and where the horizon
// crosses the window, in eye space.
struct HorizonCut {
    // Points of the band in the order they were found, which need not follow its outline.
    gml::Vector4f band[kKivMaxPointSetSize];
    int bandCount = 0;
    // Each of the window's four edges adds at most one crossing.
    gml::Vector4f horizon[8];
    int horizonCount = 0;
};

// The horizon plane through q with p on its positive side; the ground plane through p with q
// on its positive side. The band lies on the positive side of both.
void CutWindowAtTheHorizon(HorizonCut& cut, const gml::Vector4f (&corners)[4],
                           const gml::Vector4f& p, const gml::Vector4f& q,
                           const gml::Vector4f& up) {
    // Signed distance of a point from the plane, positive on the side the normal points to.
    const auto sideOf = [](const gml::Vector4f& point, const gml::Vector4f& through,
                           const gml::Vector4f& normal) {
        return gml::Dot3(point - through, normal);
    };
    // With the eye 10 above the ground, p is at height -10 and q at 0: the horizon normal points
    // down, the ground normal up, and the band covers heights -10 to 0. With the eye below the
    // ground both flip. When p and q coincide, as under an orthographic camera, both normals stay
    // up.
    const gml::Vector4f horizonNormal = sideOf(p, q, up) >= 0.0f ? up : -up;
    const gml::Vector4f groundNormal = sideOf(q, p, up) >= 0.0f ? up : -up;
    const auto addBand = [&](const gml::Vector4f& point) {
        if (cut.bandCount < kKivMaxPointSetSize) cut.band[cut.bandCount++] = point;
    };
    // Clips the window edge by edge. With corners at heights -20, -20, 15, 15 and the band from
    // -10 to 0, no corner lies inside, but each upright edge crosses both planes, which gives four
    // band points and two horizon crossings.
    for (int i = 0; i < 4; ++i) {
        const gml::Vector4f& a = corners[i];
        const gml::Vector4f& b = corners[(i + 1) % 4];
        gml::Vector4f hit;
        if (KivTestPlaneSegmentIntersection(q, horizonNormal, a, b, hit) && cut.horizonCount < 8)
            cut.horizon[cut.horizonCount++] = hit;
        // Points exactly on either plane count as inside.
        const bool aInside =
            sideOf(a, q, horizonNormal) >= 0.0f && sideOf(a, p, groundNormal) >= 0.0f;
        const bool bInside =
            sideOf(b, q, horizonNormal) >= 0.0f && sideOf(b, p, groundNormal) >= 0.0f;
        // Only the start of the edge is added; its end is the start of the next edge and would
        // otherwise appear twice.
        if (aInside) addBand(a);
        // The band is the space between two parallel planes and so convex: an edge with both ends
        // inside cannot leave it.
        if (aInside && bInside) continue;
        gml::Vector4f crossing;
        // A crossing with one plane belongs to the band only if it is on the right side of the
        // other. The horizon is tried first whichever way the edge runs, so the points are not in
        // outline order.
        if (KivTestPlaneSegmentIntersection(q, horizonNormal, a, b, crossing) &&
            sideOf(crossing, p, groundNormal) >= 0.0f)
            addBand(crossing);
        if (KivTestPlaneSegmentIntersection(p, groundNormal, a, b, crossing) &&
            sideOf(crossing, q, horizonNormal) >= 0.0f)
            addBand(crossing);
    }
}

// Includes the perspective division, so the result can be streamed while both matrices are the
// identity.
gml::Vector4f EyeToClip(const gml::Matrix4f& projection, const gml::Vector4f& eye) {
    const gml::Vector4f c = projection * eye;
    return c / c[3];
}

// The band, triangulated, in colour, with the identity matrices loaded.
void DrawHorizonBand(HorizonCut& cut, const gml::Matrix4f& projection,
                     const gml::Vector4f& colour) {
    // The band lies in the far plane, where eye-space z is constant, so projecting along z for the
    // triangulation does not change its shape. The points are handed over as a set, without regard
    // to their order.
    gml::Vector4f triangles[3 * kMostHorizonTriangles];
    int triangleCount = 0;
    KivTriangulateABunchOfPoints(cut.band, cut.bandCount, kKivProjectAlongZ, triangles,
                                 &triangleCount, 3 * kMostHorizonTriangles);
    if (triangleCount <= 0) return;
    KivSetConstantColor4f(colour[0], colour[1], colour[2], colour[3]);
    KivGLVertexStreamer fill(kKivStreamerTriangles, 0);
    for (int i = 0; i < 3 * triangleCount; ++i) {
        const gml::Vector4f c = EyeToClip(projection, triangles[i]);
        fill.AddVertex(c[0], c[1], c[2]);
    }
    fill.PushOntoGPU();
    fill.Draw();
    fill.ReleaseGPUResources();
}

// The horizon: a grey line at the far plane between its first two crossings.
void DrawHorizonLine(const HorizonCut& cut, const gml::Matrix4f& projection) {
    // The caller must have found at least two crossings. The depth is set to exactly 1 instead of
    // the projected value, which rounding could push past the far plane and so clip the line.
    glLineWidth(1.0f);
    KivSetConstantColor4f(0.5f, 0.5f, 0.5f, 1.0f);
    KivGLVertexStreamer line(kKivStreamerLines, 0);
    for (int i = 0; i < 2; ++i) {
        const gml::Vector4f c = EyeToClip(projection, cut.horizon[i]);
        line.AddVertex(c[0], c[1], 1.0f);
    }
    line.PushOntoGPU();
    line.Draw();
    line.ReleaseGPUResources();
}

// Measures every triangle corner in grid cells from the ground's centre, so that whole numbers
// fall on grid lines. It must run after the triangles are built and before they are emitted.
void AssignGridCoordinates(KivVisiblePortionOfGroundPlane& ground,
                           const gml::Matrix4f& worldToCells, bool zUp) {
    for (int i = 0; i < 3 * ground.triangleCount; ++i) {
        const gml::Vector4f cell = worldToCells * ground.positions[i];
        ground.textureCoordinates[i] =
            gml::Vector4f(cell[0], cell[AxesFor(zUp).second], 0.0f, 1.0f);
    }
}

}  // namespace

// Leaves out unchanged when the scene or state is missing or the unit length is unusable. The size
// goes from millimetres to scene units: 250 mm at 10 mm per unit become 25. The scale stretches
// the box about its centre, while the centre's height comes from the unscaled size.
void CalculatePrintVolumeBoundingBox(KivBoundingBox& out, const KivScene* scene,
                                     const RenderState* state, const KivPrintSettings& print,
                                     const gml::Vector4f& scale) {
    if (scene == nullptr || state == nullptr) return;
    const double millimetres = state->printUnits.length;
    if (!(millimetres >= kSmallestMillimetresPerUnit)) return;
    const bool zUp = scene->up == kKivZUp;
    const gml::Vector4f size =
        _GetPrintVolumeWorldSizeMM(BuildVolumeMillimetres(print), scene->up) /
        static_cast<float>(millimetres);
    const KivBoundingBox& ground = *DrawGroundPlaneGetBoundingBoxPtr(
        state->groundPlaneBox, &scene->boundingBox, PrintPreview(&print));
    gml::Vector4f centre = GroundOrigin(ground, zUp);
    centre[AxesFor(zUp).up] += kPrintVolumeCentreHeight * size[AxesFor(zUp).up];
    float* fields = &out.xMin;
    for (int axis = 0; axis < 3; ++axis) {
        fields[3 * axis] = centre[axis] - 0.5f * size[axis] * scale[axis];
        fields[3 * axis + 1] = centre[axis] + 0.5f * size[axis] * scale[axis];
        fields[3 * axis + 2] = 0.0f;
    }
}

bool KivGLOverlayRenderer::AssertGroundPlaneShaders() {
    return fGroundPlane.MakeProgram();
}

// Besides filling out, this refreshes fGroundPlane.cameraBelow, which the opacity, the build
// volume's place in the drawing and IsCameraBelowTheGroundPlane rely on. Without a state or scene
// both stay as they were.
void KivGLOverlayRenderer::ConstructVisiblePortionOfGroundPlane(KivVisiblePortionOfGroundPlane& out,
                                                                bool printPreview) {
    const RenderState* state = State();
    const KivScene* scene = Scene();
    if (state == nullptr || scene == nullptr) return;
    gml::Vector4f point = gml::Point(0.0f, 0.0f, 0.0f);
    gml::Vector4f normal = gml::Direction(0.0f, 1.0f, 0.0f);
    CalculateGroundPlaneOriginAndNormal(point, normal, state->groundPlaneBox, &scene->boundingBox,
                                        scene->up, printPreview);
    out.Calculate(fProjection.fOverlayCamera, point, normal, false);
    gml::Vector4f plane;
    KivPlanePointAndNormalToABCD(plane, point, normal);
    // The eye is put into the plane equation: positive is the side the normal points to. An eye
    // exactly in the plane counts as below.
    const KivPosition& eye = state->camera;
    fGroundPlane.cameraBelow =
        plane[0] * eye.x + plane[1] * eye.y + plane[2] * eye.z + plane[3] <= 0.0f;
}

// The triangles are thrown away; they are built only because that brings cameraBelow up to date
// for the current camera.
bool KivGLOverlayRenderer::IsCameraBelowTheGroundPlane() {
    if (mEngine == nullptr || Scene() == nullptr) return false;
    KivVisiblePortionOfGroundPlane ground;
    ConstructVisiblePortionOfGroundPlane(ground, PrintPreview(fGroundPlane.printSettings));
    return fGroundPlane.cameraBelow;
}

float KivGLOverlayRenderer::GroundGridSpacingMillimetres(const KivBoundingBox* groundBox,
                                                         bool printPreview) const {
    const RenderState* state = State();
    if (state == nullptr) return 0.0f;
    const KivUnits unit = state->printUnits.unit;
    const float base = unit == kKivUnitInches || unit == kKivUnitCentimetres ? 1.0f : 10.0f;
    const KivRelativeUnitData relative = RelativeUnits(*state);
    float spacing = KivAbsoluteUnitConversion(kKivUnitMillimetres, base, unit, &relative);
    if (!(spacing >= kSmallestGridSpacing) || printPreview || groundBox == nullptr) return spacing;
    const double millimetres = state->printUnits.length;
    // The NaN fails the caller's spacing test, so no grid is drawn for a unit length that is not
    // finite.
    if (!std::isfinite(millimetres)) return std::nanf("");
    const float span = static_cast<float>(millimetres) * BoxDiagonal(*groundBox);
    // Alternating factors run through 5, 10, 50, 100 times the base. A span of 2000 mm at 10 mm
    // makes 200 cells, then 40 at 50 mm, then 20 at 100 mm, where it stops.
    for (bool timesFive = true; span / spacing > kMostGridCellsAcrossGround; timesFive = !timesFive)
        spacing *= timesFive ? 5.0f : 2.0f;
    return spacing;
}

// Builds the transformation from cells to world and inverts it. With 50 mm cells and 10 mm per
// unit a cell is 5 units, so a point 15 units from the ground's centre along x gets the coordinate
// 3. A false result means that out must not be used.
bool KivGLOverlayRenderer::DrawGroundPlanePrepareUVTransformationMatrix(
    gml::Matrix4f& out, float spacing, const KivBoundingBox* groundBox, bool zUp) {
    out = gml::Matrix4f::Identity();
    const RenderState* state = State();
    if (state == nullptr || groundBox == nullptr) return false;
    const double millimetres = state->printUnits.length;
    if (!std::isfinite(millimetres) || millimetres < kSmallestMillimetresPerUnit) return false;
    const float cell = spacing / static_cast<float>(millimetres);
    gml::Matrix4f cellToWorld = gml::Matrix4f::Identity();
    // The up axis keeps a scale of 1, since cells have no height.
    for (int axis = 0; axis < 3; ++axis)
        cellToWorld(axis, axis) = axis == AxesFor(zUp).up ? 1.0f : cell;
    cellToWorld.col[3] = GroundOrigin(*groundBox, zUp);
    float reciprocal = 0.0f;
    out = gml::Inverse(cellToWorld, &reciprocal);
    return std::fabs(reciprocal) > kSmallestUVDeterminant;
}

// Needs the ground program in use. The far colour differs from the near one only in its opacity,
// which is multiplied by farOpacity: 0.5 with a factor of 0.2 fades to 0.1.
void KivGLOverlayRenderer::DrawGroundPlaneGroundPlanePassBasicColorShaderParameters(bool zUp) {
    const GroundPlaneLook& look = fLooks.groundPlane;
    const KivColor& base = Settings().overlayBaseColor;
    const gml::Vector4f near(base.red * look.colorFactor[0], base.green * look.colorFactor[1],
                             base.blue * look.colorFactor[2], look.colorFactor[3]);
    gml::Vector4f far = near;
    far[3] *= look.farOpacity;
    SetUniform(fGroundPlane.program, "groundPlaneColorOpacity", near);
    SetUniform(fGroundPlane.program, "groundPlaneDistanceFadeColorOpacity", far);
    SetUniform2(fGroundPlane.program, "groundPlaneLineThickness", look.lineWidth, look.axisWidth);
    SetUniform3(fGroundPlane.program, "groundPlaneUColor", look.xColor);
    // The second grid axis takes the colour of the world axis it runs along, y or z, in step with
    // AxesFor.
    SetUniform3(fGroundPlane.program, "groundPlaneVColor", zUp ? look.yColor : look.zColor);
}

// Ticks are fractions of a cell: eighths for inches, tenths for other units.
void KivGLOverlayRenderer::DrawGroundPlanePassPrintPlateShaderParameters(KivUnits displayUnit,
                                                                         float spacing,
                                                                         bool printPreview,
                                                                         bool zUp) {
    const float tick = displayUnit == kKivUnitInches ? 0.125f : 0.1f;
    SetUniform2(fGroundPlane.program, "tickEveryUV", tick, tick);
    if (printPreview) {
        // Both the plate size and the spacing are in millimetres, so their quotient is in cells: a
        // 250 mm plate at 10 mm spacing is 25 wide. printVolumeSize must already be set for this
        // frame.
        const gml::Vector4f& size = fGroundPlane.printVolumeSize;
        SetUniform(fGroundPlane.program, "printPlateSizeUV",
                   gml::Vector4f(size[0] / spacing, size[AxesFor(zUp).second] / spacing, 0.0f,
                                 fGroundPlane.cameraBelow ? kBelowGroundOpacity : 1.0f));
        SetUniform3(fGroundPlane.program, "printPlateColor",
                    gml::Vector4f(0.33f, 0.33f, 0.33f, 1.0f));
    } else {
        SetUniform(fGroundPlane.program, "printPlateSizeUV", gml::Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
    }
}

// The overlay camera has to be taken from the engine before drawing, because the ground is cut to
// that camera's view. Nothing is drawn while volumes are on.
void KivGLOverlayRenderer::DrawGroundPlaneInPiPView(float) {
    SetOverlayCameraFromEngine();
    const RenderState* state = State();
    if (state != nullptr && state->settings.volumesOn == 0) DrawGroundPlaneWidget(0.0f, true);
}

// The labels measure the scene's box widened by rafts and scaffolding, but lie at the height of
// the ground box. Scene() is used unchecked, so the caller must have made sure that there is one.
void KivGLOverlayRenderer::DrawDimensions(const KivBoundingBox* groundBox, bool zUp,
                                          bool depthTested) {
    KivBoundingBox measured = Scene()->boundingBox;
    AdjustDimensionsBBOXForScaffoldingAndRaft(measured, &Scene()->boundingBox, Scene());
    RenderBoundingBoxDimensionsOnTheGroundPlane(groundBox, &measured, zUp,
                                                Settings().orthographicViewKind, depthTested);
}

void KivGLOverlayRenderer::DrawGroundPlaneWidget(float, bool inScene) {
    RenderState* state = State();
    KivScene* scene = Scene();
    const RenderRecord* record = Record();
    if (mEngine == nullptr || scene == nullptr || state == nullptr || record == nullptr) return;
    const bool printPreview = PrintPreview(fGroundPlane.printSettings);
    const bool zUp = scene->up == kKivZUp;
    const KivOverlayRenderSettings& settings = Settings();

    // The engine's overlay frame: the host wants overlays and gave no pixels.
    const bool overlayFrame = settings.overlayLayer != 0 && record->destination.pixels == nullptr;
    // In a print preview the pass inside the scene shows the labels unasked. Otherwise they need
    // the setting, or a pass inside the scene during an overlay frame.
    const bool dimensions = printPreview
                                ? (inScene || settings.showDimensions != 0)
                                : (settings.showDimensions != 0 || (inScene && overlayFrame));
    const bool dimensionsLast =
        settings.orthographicViewKind > 0 || (printPreview && fGroundPlane.cameraBelow);

    const KivBoundingBox* groundBox =
        DrawGroundPlaneGetBoundingBoxPtr(state->groundPlaneBox, &scene->boundingBox, printPreview);
    // Must come before the plate parameters and the build volume, which both read this size.
    if (fGroundPlane.printSettings != nullptr)
        fGroundPlane.printVolumeSize = _GetPrintVolumeWorldSizeMM(
            BuildVolumeMillimetres(*fGroundPlane.printSettings), scene->up);

    KivVisiblePortionOfGroundPlane ground;
    ConstructVisiblePortionOfGroundPlane(ground, printPreview);
    // With no ground in view, for instance when looking away from it, the labels may still be
    // visible and are drawn by themselves.
    if (ground.triangleCount == 0) {
        if (dimensions) DrawDimensionsOnTop(groundBox, zUp);
        return;
    }
    if (!AssertGroundPlaneShaders()) return;

    // Declared before the range is changed, so that every return below restores it.
    const StRestoreDepthRange depthRange;
    if (printPreview) RCONTEXT()->SetDepthRange(kPrintPreviewNearDepth, 1.0);
    KivActivateShader(fGroundPlane.program);
    DrawGroundPlaneGroundPlanePassBasicColorShaderParameters(zUp);

    const float spacing = GroundGridSpacingMillimetres(groundBox, printPreview);
    if (!(spacing >= kSmallestGridSpacing)) return;
    gml::Matrix4f worldToCells;
    if (!DrawGroundPlanePrepareUVTransformationMatrix(worldToCells, spacing, groundBox, zUp))
        return;
    DrawGroundPlanePassPrintPlateShaderParameters(state->printUnits.unit, spacing, printPreview,
                                                  zUp);
    AssignGridCoordinates(ground, worldToCells, zUp);

    const StSavedMatrices matrices;
    RCONTEXT()->TextureUnit(0)->Bind2DTexture(0);
    RCONTEXT()->SetTriangleRasterizationToFill();
    RCONTEXT()->DisableFaceCull();
    fProjection.fOverlayCamera->SetOpenGLCameraOnlyModelviewMatrix();

    // Switches to the default shader and turns depth testing and writing on, so whatever is drawn
    // next has to set its own shader and depth state.
    const auto drawBuildVolume = [&] {
        KivActivateDefaultShader();
        RCONTEXT()->EnableDepthTest();
        RCONTEXT()->EnableDepthWriteMask();
        DrawPrintVolumeBoundingBox(groundBox, zUp);
    };
    // The volume stands on the ground. Seen from below, the ground is in front of it and must be
    // blended over it afterwards; seen from above, the volume is drawn after the ground.
    if (fGroundPlane.cameraBelow) drawBuildVolume();

    // As a control the ground neither tests nor writes depth. This has to follow the build volume,
    // which has just enabled both.
    if (!inScene) {
        RCONTEXT()->DisableDepthTest();
        RCONTEXT()->DisableDepthWriteMask();
    }
    RCONTEXT()->AlphaBlend();
    // Activated again because the build volume may have left the default shader in use.
    KivActivateShader(fGroundPlane.program);
    ground.EmitGLTriangles();

    if (dimensions && !dimensionsLast) DrawDimensions(groundBox, zUp, true);
    if (!fGroundPlane.cameraBelow) drawBuildVolume();
    if (inScene) DrawHorizonLineWidget();
    if (dimensions && dimensionsLast) DrawDimensionsOnTop(groundBox, zUp);
    RCONTEXT()->EnableDepthWriteMask();
    KivActivateDefaultShader();
}

// Lets the labels show through whatever is in front of them. Depth testing and writing are on
// afterwards, whatever they were before.
void KivGLOverlayRenderer::DrawDimensionsOnTop(const KivBoundingBox* groundBox, bool zUp) {
    RCONTEXT()->DisableDepthTest();
    DrawDimensions(groundBox, zUp, false);
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableDepthWriteMask();
}

// Needs the camera's modelview matrix loaded and printVolumeSize set. The box is built around zero
// and moved into place by a translation, which the scoped save undoes on return.
void KivGLOverlayRenderer::DrawPrintVolumeBoundingBox(const KivBoundingBox* groundBox, bool zUp) {
    const RenderState* state = State();
    if (fGroundPlane.printSettings == nullptr || fGroundPlane.printSettings->showBuildVolume == 0 ||
        state == nullptr || groundBox == nullptr || mRenderer == nullptr)
        return;
    const double millimetres = state->printUnits.length;
    if (!(millimetres >= kSmallestMillimetresPerUnit)) return;
    const gml::Vector4f size = fGroundPlane.printVolumeSize / static_cast<float>(millimetres);
    gml::Vector4f centre = GroundOrigin(*groundBox, zUp);
    centre[AxesFor(zUp).up] += kPrintVolumeCentreHeight * size[AxesFor(zUp).up];

    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    KivMultiplyCurrentModelviewMatrixByTranslate(centre[0], centre[1], centre[2]);
    const KivBoundingBox box{-0.5f * size[0], 0.5f * size[0], 0.0f,
                             -0.5f * size[1], 0.5f * size[1], 0.0f,
                             -0.5f * size[2], 0.5f * size[2], 0.0f};
    KivSetConstantColor4fv(fLooks.groundPlane.buildVolumeColorOpacity.data());
    KivGLBoundingBoxes(*mRenderer).EmitBoundingBoxOutline(&box);
}

void KivGLOverlayRenderer::DrawHorizonLineWidget() {
    const RenderState* state = State();
    const KivScene* scene = Scene();
    if (state == nullptr || scene == nullptr) return;
    const StSavedMatrices matrices;
    gml::Vector4f corners[4];
    if (!FarPlaneCorners(corners, *fProjection.fOverlayCamera)) return;

    const bool zUp = scene->up == kKivZUp;
    const gml::Matrix4f& view = fProjection.fOverlayCamera->GetModelViewMatrixSSE();
    const gml::Vector4f up = gml::NormalizedOrTiny(
        view * (zUp ? gml::Direction(0.0f, 0.0f, 1.0f) : gml::Direction(0.0f, 1.0f, 0.0f)));
    // In eye space the eye is the origin, so the plane through q is the one at eye height, where a
    // level ground vanishes. Parallel rays have no such eye point, so an orthographic camera uses
    // the ground itself.
    const gml::Vector4f p = view * GroundOrigin(state->groundPlaneBox, zUp);
    const gml::Vector4f q =
        fProjection.fOverlayCamera->IsOrtho() ? p : gml::Point(0.0f, 0.0f, 0.0f);
    HorizonCut cut;
    CutWindowAtTheHorizon(cut, corners, p, q, up);

    gml::Matrix4f projection;
    // Read before the identity is loaded over it: the points are projected with this copy on the
    // CPU.
    KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    // Band and line lie at the far plane, where a cleared depth buffer holds the same depth.
    // GL_LESS would reject them there; with GL_LEQUAL they appear wherever nothing nearer was
    // drawn.
    RCONTEXT()->SetDepthTestFunction(GL_LEQUAL);
    KivActivateDefaultShader();
    // Fewer than three points enclose no area. The opacity is the product the ground shader gets
    // for its far colour, so that the band continues the faded ground.
    if (cut.bandCount > 2) {
        const KivColor& base = Settings().overlayBaseColor;
        DrawHorizonBand(
            cut, projection,
            gml::Vector4f(base.red, base.green, base.blue,
                          fLooks.groundPlane.farOpacity * fLooks.groundPlane.colorFactor[3]));
    }
    if (cut.horizonCount >= 2) DrawHorizonLine(cut, projection);
    RCONTEXT()->SetDepthTestFunction(GL_LESS);
}
