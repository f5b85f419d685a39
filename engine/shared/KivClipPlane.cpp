/*
 * Turns a cross-section record into a plane equation, carries that equation into eye space, and
 * draws the plane's square and its cut through the meshes. The record's axis and tilts give a
 * rotation and, separately, an offset direction; together with a box they place a square whose
 * first three corners define the equation. KivClipPlane stores the equation and a second,
 * scene-sized square, and marks its cached outline for recomputation. The eye-space copy is
 * refreshed separately, so glUpdateEyeSpaceEquation has to follow a change of plane or view before
 * the render order is determined.
 */
#include "engine/shared/KivClipPlane.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivPlanes.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "engine/shared/KivVolumeSlice.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"

namespace {

// Kept in double so that angles are scaled in double and rounded to float once, at the end.
constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
constexpr float kHalfTurn = static_cast<float>(std::numbers::pi);
constexpr float kQuarterTurn = static_cast<float>(std::numbers::pi / 2.0);
// The offset direction is built at length 10 before it is normalised.
constexpr float kOffsetComponentScale = 10.0f;
// Has to stay the square of kOffsetComponentScale: the axis component is found as what is left of
// this value after the two tilt components.
constexpr float kOffsetLengthSquared = 100.0f;
// Compared with a squared length, so it stands for a length of 0.001.
constexpr float kDegenerateOffsetSquared = 1e-6f;
// Outline widths outside (0, kMaxOutlineWidth] draw one pixel wide.
constexpr float kMaxOutlineWidth = 32.0f;
constexpr int kSquareCorners = 4;

// A tilt between a right angle and a half turn (exclusive) turns the plane past the
// perpendicular, which reverses the other components.
bool IsObtuse(float degrees) {
    // The sign of the tilt does not matter: 120 and -120 are obtuse, while 90, 180 and 200 are
    // not.
    const float magnitude = std::fabs(degrees);
    return magnitude > 90.0f && magnitude < 180.0f;
}

float TenTimesSine(float degrees) {
    return static_cast<float>(kOffsetComponentScale * std::sin(degrees * kDegreesToRadians));
}

float Radians(float degrees) {
    return static_cast<float>(degrees * kDegreesToRadians);
}

// The length of the box's space diagonal; a box of 2 x 2 x 1 gives sqrt(4 + 4 + 1) = 3. A flat box
// still has a positive diagonal, but a box shrunk to a point gives 0 and so a square without area.
float BoxDiagonal(const KivBoundingBox& box) {
    const double dx = box.xMax - box.xMin;
    const double dy = box.yMax - box.yMin;
    const double dz = box.zMax - box.zMin;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

gml::Vector4f BoxCentre(const KivBoundingBox& box) {
    return gml::Point((box.xMin + box.xMax) * 0.5f, (box.yMin + box.yMax) * 0.5f,
                      (box.zMin + box.zMax) * 0.5f);
}

using RotationBuilder = void (*)(KivLegacyMatrix&, float);

// The plane's orientation M = R0·R1·R2·R3 (row vectors, R0 applied first). The X axis
// turns by half the tilt angles, the other axes by the full angles.
void PlaneRotation(KivLegacyMatrix& out, const KivCrossSection& record) {
    // Any nonzero value flips. On each axis the flipped and unflipped angles of the second factor
    // differ by a half turn, which makes the square face the opposite way and so reverses the sign
    // of the plane's equation.
    const bool flip = record.flip != 0;
    const float a = Radians(record.firstTilt);
    const float b = Radians(record.secondTilt);
    struct Factor {
        RotationBuilder build;
        float angle;
    };
    // Factors 0 and 1 turn the XY square to face the chosen axis; factors 2 and 3 then tilt it.
    // The order matters because rotations about different axes do not commute. The Y case fills
    // its unneeded first factor with a zero turn so that the loop below can run over four factors
    // in every case.
    Factor factors[4];
    switch (record.axis) {
        case KivCrossSectionAxis::X:
            factors[0] = {SetMatrixToRotateZ, -kQuarterTurn};
            factors[1] = {SetMatrixToRotateY, flip ? -kQuarterTurn : kQuarterTurn};
            factors[2] = {SetMatrixToRotateY, a * 0.5f};
            factors[3] = {SetMatrixToRotateZ, b * 0.5f};
            break;
        case KivCrossSectionAxis::Y:
            factors[0] = {SetMatrixToRotateX, 0.0f};
            factors[1] = {SetMatrixToRotateX, flip ? kQuarterTurn : -kQuarterTurn};
            factors[2] = {SetMatrixToRotateX, a};
            factors[3] = {SetMatrixToRotateZ, b};
            break;
        default:
            factors[0] = {SetMatrixToRotateZ, kHalfTurn};
            factors[1] = {SetMatrixToRotateX, flip ? kHalfTurn : 0.0f};
            factors[2] = {SetMatrixToRotateX, a};
            factors[3] = {SetMatrixToRotateY, b};
            break;
    }
    KivIdentityMatrix(out);
    for (const Factor& factor : factors) {
        KivLegacyMatrix r;
        factor.build(r, factor.angle);
        MultiplyMatrix(out, r);
    }
}

// The square of half size h in the XY plane: top-left, top-right, bottom-right, bottom-left.
void SquareCorners(float (&corners)[4][3], float h) {
    // The corners run around the perimeter. The equation takes its normal from the first three,
    // and the avatar is split into triangles 0-1-2 and 0-2-3, so another order could reverse the
    // plane or fold the drawn square.
    const float square[4][3] = {{-h, h, 0.0f}, {h, h, 0.0f}, {h, -h, 0.0f}, {-h, -h, 0.0f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            corners[i][k] = square[i][k];
}

}  // namespace

void KivClipPlaneCalculateNormalizedOffsetVector(gml::Vector4f& out,
                                                 const KivCrossSection* record) {
    // Without a record out keeps what the caller put there. The record's flip is not consulted
    // below: it changes which side is kept, not the direction in which the offset moves the plane.
    if (record == nullptr) return;
    const bool aObtuse = IsObtuse(record->firstTilt);
    const bool bObtuse = IsObtuse(record->secondTilt);
    const float sa = TenTimesSine(record->firstTilt);
    const float sb = TenTimesSine(record->secondTilt);
    const int axis = static_cast<int>(record->axis);

    // The component from the second tilt is reversed by an obtuse first tilt, and the other way
    // round below. For axis Z with tilts 120 and 0: v = -8.66, rest = 100 - 75 = 25, along = 5 and
    // then -5, which gives the direction (0, -0.866, -0.5).
    float u = (axis == 1 ? -sb : sb);
    if (aObtuse) u = -u;
    float v = (axis == 1 ? sa : -sa);
    if (bObtuse) v = -v;
    // Two steep tilts can use up more than the whole length: 90 and 90 give 100 - 100 - 100 =
    // -100. Taking 0 then avoids the root of a negative number, and the division at the end brings
    // the length of 14.14 back to 1.
    const float rest = kOffsetLengthSquared - u * u - v * v;
    float along = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    if (aObtuse || bObtuse) along = -along;

    // Lanes that the two tilt components and the axis component go to, by axis.
    const int uLane = axis == 0 ? 1 : 0;
    // The three lanes are distinct for axes 0 to 2. An axis of 3 would send both v and along to
    // lane 2, so the axis has to be in range beforehand.
    const int vLane = axis == 2 ? 1 : 2;
    const int axisLane = axis == 0 ? 0 : (axis == 1 ? 1 : 2);
    out[uLane] = u;
    out[vLane] = v;
    out[axisLane] = along;

    // The dot product covers four lanes, so a nonzero w in out would distort the length.
    const float lengthSquared = gml::Dot4(out, out);
    // Written as a negated comparison so that a NaN length also ends here; finite tilts give a
    // length of about 10 or more. The result is then zero in w too.
    if (!(lengthSquared >= kDegenerateOffsetSquared)) {
        out = gml::Vector4f{};
        return;
    }
    out = out / std::sqrt(lengthSquared);
}

void KivClipPlaneCalculateClippingPlaneEquation(gml::Vector4f& equation, gml::Vector4f* corners,
                                                const KivCrossSection* record,
                                                const KivBoundingBox* box, gml::Matrix4f* placement,
                                                gml::Matrix4f* rotation) {
    if (record == nullptr || box == nullptr) return;
    // A legacy matrix transforms row vectors, so its translation sits in row 3. The rotation is
    // handed out before that row is filled and the placement after it; moving either conversion
    // changes what the caller receives.
    KivLegacyMatrix m;
    PlaneRotation(m, *record);
    if (rotation != nullptr) KivConvertLegacyKivMatrixToSSEMatrix(*rotation, m);

    const float diagonal = BoxDiagonal(*box);
    gml::Vector4f offset{};
    KivClipPlaneCalculateNormalizedOffsetVector(offset, record);
    const gml::Vector4f centre = BoxCentre(*box);
    // The offset is a percentage of half the diagonal: with a diagonal of 10, an offset of 50
    // moves the plane by 2.5 and 100 by 5, measured from the box centre.
    const float offsetScale = diagonal * record->offset / 200.0f;
    for (int k = 0; k < 3; ++k)
        m[3][k] += offset[k] * offsetScale + centre[k];
    if (placement != nullptr) KivConvertLegacyKivMatrixToSSEMatrix(*placement, m);

    float square[4][3];
    SquareCorners(square, static_cast<float>(static_cast<double>(diagonal) * 0.5));
    gml::Vector4f placed[4];
    for (int i = 0; i < 4; ++i) {
        float p[3];
        KivTransformPoint(square[i], m, p);
        placed[i] = gml::Point(p[0], p[1], p[2]);
        if (corners != nullptr) corners[i] = placed[i];
    }
    // Callers should pass an equation that already holds usable values, since a square without
    // area does not replace them.
    KivPlaneThreePointsToABCD(equation, placed[0], placed[1], placed[2]);
}

// The axis is compared as an integer because an enum can hold a value outside its named ones. The
// plane functions above do not repeat these tests: a NaN offset would pass straight into the
// placement.
bool KivBadCrossectionData(const KivCrossSection& record) {
    return !std::isfinite(record.offset) || !std::isfinite(record.firstTilt) ||
           !std::isfinite(record.secondTilt) || !std::isfinite(record.avatarOpacity) ||
           static_cast<int>(record.axis) < static_cast<int>(KivCrossSectionAxis::X) ||
           static_cast<int>(record.axis) > static_cast<int>(KivCrossSectionAxis::Z);
}

void DetermineDoubleSidedCrossectionRenderOrder(RenderState* state, const KivClipPlane* plane,
                                                KivRenderSettings** drawnLast,
                                                KivRenderSettings** drawnFirst,
                                                bool& flipForFirst) {
    *drawnLast = nullptr;
    *drawnFirst = nullptr;
    // The early returns below keep this value, including the one that leaves both pointers null.
    flipForFirst = true;
    if (state == nullptr) return;
    // The record's switch decides here, not the plane's fEnabled. A single pass with the main
    // settings remains.
    if (state->crossSection.on == 0 || plane == nullptr) {
        *drawnLast = &state->settings;
        return;
    }
    // Relies on the eye-space equation being current for this view. With C above 0 the second side
    // is farther away and goes first with the plane flipped; otherwise the main settings go first
    // unflipped.
    if (plane->ClipsBehind()) {
        writelog("CLIPS BACK!\n");
        *drawnLast = &state->settings;
        *drawnFirst = &state->crossSection.secondSide;
        return;
    }
    // C at or below 0, or not a number: the kept half faces away from the viewer.
    writelog("CLIPS FRONT!\n");
    *drawnLast = &state->crossSection.secondSide;
    *drawnFirst = &state->settings;
    flipForFirst = false;
}

// Stores the new equation and square even when it returns false for a centre that was not found.
// The eye-space equation is left alone and still describes the previous plane until
// glUpdateEyeSpaceEquation runs.
bool KivClipPlane::CalculateClippingPlaneEquation(const KivCrossSection* record,
                                                  const KivBoundingBox* planeBox,
                                                  const KivBoundingBox* sceneBox) {
    if (record == nullptr || planeBox == nullptr || sceneBox == nullptr) return false;
    // Seeded with the stored equation so that a degenerate planeBox leaves the plane as it was.
    gml::Vector4f equation(fEquation[0], fEquation[1], fEquation[2], fEquation[3]);
    gml::Matrix4f rotation;
    KivClipPlaneCalculateClippingPlaneEquation(equation, nullptr, record, planeBox, nullptr,
                                               &rotation);
    for (int k = 0; k < 4; ++k)
        fEquation[k] = equation[k];
    fOutlineOutOfDate = true;

    gml::Vector4f planePoint = gml::Point(0.0f, 0.0f, 0.0f);
    gml::Vector4f normal{};
    KivPlaneABCDToPointAndNormal(planePoint, normal, equation);
    gml::Vector4f direction{};
    KivClipPlaneCalculateNormalizedOffsetVector(direction, record);
    gml::Vector4f centre = gml::Point(0.0f, 0.0f, 0.0f);
    // Sliding along the offset direction, rather than along the normal, keeps the square on the
    // line on which the offset moves the plane.
    const bool found = KivTestPlaneRayIntersection(planePoint, normal, BoxCentre(*sceneBox),
                                                   direction, centre, true, nullptr);

    // The rotation without its translation is used because the square is centred on the point just
    // found, not on planeBox.
    KivLegacyMatrix turn;
    KivConvertSSEMatrixToLegacyKivMatrix(turn, rotation);
    float square[4][3];
    SquareCorners(square, static_cast<float>(static_cast<double>(BoxDiagonal(*sceneBox)) * 0.5));
    for (int i = 0; i < 4; ++i) {
        float turned[3];
        KivTransformPoint(square[i], turn, turned);
        for (int k = 0; k < 3; ++k)
            fAvatarCorners[i][k] = turned[k] + centre[k];
    }
    fAvatarTriangleCount = kKivClipPlaneAvatarIsSquare;
    return found;
}

// Both equations change together so that they keep describing the same half-space: (0, 0, 1, -2)
// keeps z >= 2, and its negation keeps z <= 2. The points on the plane stay the same, so the
// outline is not marked out of date, and a second call restores the first state.
void KivClipPlane::Flip() {
    for (int k = 0; k < 4; ++k) {
        fEquation[k] = -fEquation[k];
        fEyeSpaceEquation[k] = -fEyeSpaceEquation[k];
    }
    fFlipped = !fFlipped;
}

// m has to be invertible. Moving by 5 along z turns (0, 0, 1, -2) into (0, 0, 1, -7): the point z
// = 2 lands on z = 7 and still evaluates to 0. The transpose is needed because gml multiplies
// column vectors.
void KivClipPlane::GetWorldSpaceClipPlaneEquation(gml::Vector4f& out,
                                                  const gml::Matrix4f& m) const {
    const gml::Vector4f equation(fEquation[0], fEquation[1], fEquation[2], fEquation[3]);
    if (m == gml::Matrix4f::Identity()) {
        out = equation;
        return;
    }
    // Planes are row vectors: E' = E·M⁻¹ keeps E'·(M p) = E·p for every point p.
    out = gml::Transpose(gml::Inverse(m)) * equation;
}

void KivClipPlane::glUpdateEyeSpaceEquation(const float (*modelview)[4][4]) {
    // With zeros every finite point evaluates to 0 and counts as visible, and ClipsBehind returns
    // false.
    if (!fEnabled) {
        for (float& c : fEyeSpaceEquation)
            c = 0.0f;
        return;
    }
    gml::Matrix4f view;
    if (modelview != nullptr)
        KivConvertLegacyKivMatrixToSSEMatrix(view, *modelview);
    else
        KivGetCurrentGLMatrix(view, kKivModelviewMatrixMode);
    // E_eye = E_model·MV⁻¹: the same carrying as into world space.
    gml::Vector4f eye;
    GetWorldSpaceClipPlaneEquation(eye, view);
    SetSSEEyeSpaceClipPlaneEquation(eye);
}

void KivClipPlane::GetSSEEyeSpaceClipPlaneEquation(gml::Vector4f& out) const {
    out = gml::Vector4f(fEyeSpaceEquation[0], fEyeSpaceEquation[1], fEyeSpaceEquation[2],
                        fEyeSpaceEquation[3]);
}

void KivClipPlane::SetSSEEyeSpaceClipPlaneEquation(const gml::Vector4f& equation) {
    for (int k = 0; k < 4; ++k)
        fEyeSpaceEquation[k] = equation[k];
}

void KivClipPlane::glDrawClipPlaneAvatar(const float* rgb, float alpha, bool storeTransparency) {
    // This state is set even when the triangle count is 0 and nothing is drawn. The square is
    // drawn for a flipped plane as well.
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->SetTriangleRasterizationToFill();
    gl->DisableFaceCull();
    if (storeTransparency)
        gl->AlphaBlendStoreTransparency();
    else
        gl->AlphaBlendAddOpacities();
    // The default program with its constant colour alone, whatever a caller left switched on.
    KivDisableVertexColorsInDefaultShader();
    KivDisableTextureForDefaultShader();
    KivSetConstantColor4f(rgb[0], rgb[1], rgb[2], alpha);
    glEmitClipPlaneAvatarQuad();
    KIV_CHECK_GL();
}

void KivClipPlane::glEmitClipPlaneAvatarQuad() const {
    KivGLVertexStreamer streamer(kKivStreamerTriangles, 0);
    if (fAvatarTriangleCount == kKivClipPlaneAvatarIsSquare) {
        for (const int corner : {0, 1, 2, 0, 2, 3})
            streamer.AddVertex(fAvatarCorners[corner]);
    } else {
        // Keeps the loop inside the corner array: a count of 5 draws 2 triangles from 6 corners,
        // and a negative count other than the square's mark draws none.
        const int stored = std::clamp<int>(fAvatarTriangleCount, 0, kAvatarCornerRoom / 3);
        for (int corner = 0; corner < 3 * stored; ++corner)
            streamer.AddVertex(fAvatarCorners[corner]);
    }
    if (streamer.Vertices().empty()) return;
    streamer.PushOntoGPU();
    streamer.Draw();
    streamer.ReleaseGPUResources();
}

void KivClipPlane::glDrawClipPlaneIntersection(const TulITransformedMeshDataSourceList* list,
                                               const float* rgb, float lineWidth) {
    // Leaves the cached outline untouched, so it can be drawn again once the plane is flipped
    // back.
    if (fFlipped) return;
    // The outline is kept between calls, and passing another list does not by itself lead to a new
    // cut. A change of the meshes therefore has to set fOutlineOutOfDate.
    if (fOutlineOutOfDate) {
        if (list == nullptr) return;
        // Dropped before the new cut, so a failure leaves no outline of the earlier plane behind.
        // The flag is cleared after success, which makes the next call try again after either
        // caught failure.
        fIntersectionOutline.reset();
        try {
            fIntersectionOutline = list->AllocateAndCalculateClipPlaneIntersection(
                gml::Vector4f(fEquation[0], fEquation[1], fEquation[2], fEquation[3]));
        } catch (const std::bad_alloc&) {
            writelog("!!! CROSS SECTION: no memory for the intersection outline\n");
            return;
        } catch (int) {
            writelog("!!! CROSS SECTION: a mesh cannot be cut for the intersection outline\n");
            return;
        }
        fOutlineOutOfDate = false;
    }
    // One segment needs two end points. A null result from the list also ends here, without
    // another attempt until the flag is set again.
    if (fIntersectionOutline == nullptr || fIntersectionOutline->count < 2) return;

    // The default program with its constant colour alone, whatever a caller left switched on.
    KivDisableVertexColorsInDefaultShader();
    KivDisableTextureForDefaultShader();
    KivSetConstantColor4f(rgb[0], rgb[1], rgb[2], 1.0f);
    glDisable(GL_LINE_SMOOTH);
    // A NaN width fails both comparisons and becomes 1; 32 is kept, while 0 and 40 become 1.
    glLineWidth(lineWidth > 0.0f && lineWidth <= kMaxOutlineWidth ? lineWidth : 1.0f);
    KivGLVertexStreamer streamer(kKivStreamerLines, 0);
    streamer.PushCustomVertexBufferOntoGPU(fIntersectionOutline->points.get(),
                                           fIntersectionOutline->count);
    streamer.Draw();
    streamer.ReleaseGPUResources();
    // Put back so that lines drawn later do not inherit this width.
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    KIV_CHECK_GL();
}

void KivClipPlane::glDrawVolumeClipPlaneAvatar(const KivBoundingBox* volumeBox,
                                               const KivBoundingBox* textureBox) const {
    if (volumeBox == nullptr || textureBox == nullptr) return;
    // The slice is a local copy, so clipping it to the volume leaves the stored avatar corners
    // whole for the next draw.
    KivVolumeSlice slice;
    ConvertClipPlaneAvatarToVolumeSlice(slice);
    slice.ClipAgainsBoundingBox(volumeBox);
    slice.PrepareVertexArray(volumeBox, textureBox);
    // Nothing of the square lies within the volume, so no buffer is created.
    if (slice.triangleVertexCount == 0) return;
    KivGLVertexStreamer streamer(kKivStreamerTriangles, kKivStreamUVWs);
    slice.AddVerticesToVertexEmitter(streamer, true);
    streamer.PushOntoGPU();
    streamer.Draw();
    streamer.ReleaseGPUResources();
    KIV_CHECK_GL();
}

void KivClipPlane::ConvertClipPlaneAvatarToVolumeSlice(KivVolumeSlice& slice) const {
    // Takes the first four corners whatever fAvatarTriangleCount says, so they should hold the
    // square and not separate triangles.
    for (int i = 0; i < kSquareCorners; ++i)
        for (int k = 0; k < 3; ++k)
            slice.polygon[i][k] = fAvatarCorners[i][k];
    slice.pointCount = kSquareCorners;
}
