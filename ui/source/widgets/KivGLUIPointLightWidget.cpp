/*
 * Turns one point light into line, triangle and textured-handle geometry and draws it in a visible
 * or a face-ID pass. PreparePointLightWidget empties the caches it is given, adds the sphere
 * cages, lets PreparePlanePart append the circles and the centre handle, and uploads both caches;
 * the draw methods then show the member caches of their pass. The light copy, its flag and the
 * tool flag carry over from prepare to draw for the local axis widget. Those members and
 * mDrawables serve both passes, so a light has to be drawn before the next prepare replaces them.
 */
#include "ui/source/widgets/KivGLUIPointLightWidget.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivLightOutlines.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivIOverlayRenderer.h"
#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivWidgetColorSchemes.h"

namespace {

// Scheme slots (PointLightWidgetColorScheme in field order, the pixel radius being slot 2).
enum PointSlot : int {
    kSmallSphereSlot = 1,
    // Passed by address to AddSphereCageWorldSize as a run of colours, so slots 3 to 5, and 6 to 8
    // below, must stay adjacent in the scheme.
    kInnerCoilSlot = 3,  // to 5
    kOuterCoilSlot = 6,  // to 8
    kCentrePointSlot = 10,
    kOuterIntersectionSlot = 11,
    kInnerIntersectionSlot = 13,
};

constexpr float kControlPointPixelDiameter = 8.0f;
constexpr float kCentreHandleScale = 3.0f;
constexpr int kAttenuationCageStepDegrees = 10;
// No drawable light passes this value as a real radius, since Drawable rejects negative distances
// while attenuation is on.
constexpr float kNoAttenuationRadius = -1.0f;  // the plane meeting of a 45-degree cone
constexpr uint8_t kIntersectionTag = 1;
constexpr float kFaceIDLineWidth = 2.0f;

const gml::Vector4f& Slot(const PointLightWidgetColorScheme& scheme, int slot) {
    return scheme.Color(slot);
}

gml::Matrix4f LightMatrix(const KivLight& light) {
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, light.orientation);
    return m;
}

bool Drawable(const KivLight& light) {
    if (light.attenuationOn >= 2) return false;
    if (!KivCheckMatrixForBadFloats(light.orientation)) return false;
    // These tests come before the comparisons below because NaN would slip through them: it is
    // neither below zero nor beyond the outer distance. They apply with attenuation off as well.
    if (!std::isfinite(light.attenuationInner) || !std::isfinite(light.attenuationOuter))
        return false;
    // An inner distance equal to the outer one is accepted; 50 with an outer 30 is not.
    if (light.attenuationOn != 0 &&
        (light.attenuationInner < 0.0f || light.attenuationOuter < 0.0f ||
         light.attenuationInner > light.attenuationOuter))
        return false;
    return true;
}

void Record(KivOverlayProjectionState* state, KivCanvasControlType type,
            const gml::Vector4f& colour, const gml::Vector4f& plane) {
    if (state != nullptr)
        state->AddCanvasControlState(type, colour, plane, nullptr, nullptr, nullptr);
}

struct SphereOnPlane {
    bool meets = false;
    bool positiveSide = false;  // the light lies on the side the plane's normal points to
    gml::Vector4f centre;
    gml::Vector4f axisPoints[kKivOutlineAxisPointCount];
    gml::Vector4f circle[kKivOutlinePointCount];
};

// Joins the world-space circle points into a closed ring in the light's frame. The modulo links
// the last point back to point 0, so n points give n edges.
void AddCircleLines(GLLineCache& lines, const gml::Vector4f* circle, const gml::Matrix4f& toLight,
                    const gml::Vector4f& colour) {
    for (int i = 0; i < kKivOutlinePointCount; ++i)
        lines.AddEdge(toLight * circle[i], colour,
                      toLight * circle[(i + 1) % kKivOutlinePointCount], colour, kIntersectionTag);
}

gml::Matrix4f Translation(const gml::Vector4f& p) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[3] = gml::Point(p[0], p[1], p[2]);
    return m;
}

}  // namespace

KivPointLightWidget::KivPointLightWidget() {
    std::memset(static_cast<void*>(&mPreparedLight), 0, sizeof(mPreparedLight));
}

void KivPointLightWidget::PreparePointLightWidget(GLLineCache& lines, GLTriangleCache& triangles,
                                                  const KivLight* light,
                                                  const PointLightWidgetColorScheme& scheme,
                                                  RenderState* renderState, int /*hoveredType*/,
                                                  bool selected, bool picking) {
    // The projection state and the render state are read before the light is checked, so both must
    // be set even when light is null.
    KivOverlayProjectionState& projection = *mProjectionState;
    const float deviceScale = projection.fOverlaySettings.deviceScale;
    const float c = kControlPointPixelDiameter * deviceScale;
    mLightingEffectsToolActive = renderState->lightingEffectsToolActive != 0;
    // One widget serves every light: nothing of an earlier light may show for this one, its
    // drag handles included.
    lines.mVertexCount = 0;
    triangles.mVertexCount = 0;
    mDrawables.ReleaseGPUResources();

    // The null test has to stay first, as Drawable dereferences the light. Clearing
    // mHasPreparedLight keeps DrawLocalAxisWidget from placing an axis widget at the previous
    // light.
    if (light == nullptr || (!selected && picking) || !Drawable(*light)) {
        mHasPreparedLight = false;
        return;
    }
    // A copy, so the axis widget can be placed at draw time without the caller's light.
    mPreparedLight = *light;
    mHasPreparedLight = true;
    const gml::Matrix4f& viewProjection = projection.fProjectionViewMatrix;
    const gml::Matrix4f& inverseViewProjection = projection.fInverseProjectionViewMatrix;
    const int* viewport = projection.fViewport;
    const gml::Matrix4f toWorld = LightMatrix(*light);
    const gml::Matrix4f toLight = gml::Inverse(toWorld);
    const bool attenuation = light->attenuationOn != 0;
    const gml::Vector4f small[3] = {Slot(scheme, kSmallSphereSlot), Slot(scheme, kSmallSphereSlot),
                                    Slot(scheme, kSmallSphereSlot)};

    if (!mLightingEffectsToolActive) {
        if (selected && attenuation) {
            // These cages have radii in world units and need no view; the small cage below has a
            // pixel radius, which takes the view matrices and the viewport.
            AddSphereCageWorldSize(lines, toWorld, &Slot(scheme, kInnerCoilSlot), toLight,
                                   light->attenuationInner, kAttenuationCageStepDegrees);
            AddSphereCageWorldSize(lines, toWorld, &Slot(scheme, kOuterCoilSlot), toLight,
                                   light->attenuationOuter, kAttenuationCageStepDegrees);
        }
        AddSphereCage(lines, toWorld, small, viewProjection, inverseViewProjection, toLight,
                      viewport, scheme.PixelRadius());
    }

    if (projection.fOverlaySettings.planeIntersections != 0 || mLightingEffectsToolActive)
        PreparePlanePart(lines, triangles, *light, scheme, *renderState, selected, picking, c);

    // The upload comes last because PreparePlanePart appends to the same two caches.
    lines.PushOntoGPU();
    triangles.PushOntoGPU();
}

void KivPointLightWidget::PreparePlanePart(GLLineCache& lines, GLTriangleCache& triangles,
                                           const KivLight& light,
                                           const PointLightWidgetColorScheme& scheme,
                                           const RenderState& renderState, bool selected,
                                           bool picking, float c) {
    KivOverlayProjectionState& projection = *mProjectionState;
    const float deviceScale = projection.fOverlaySettings.deviceScale;
    const gml::Matrix4f& viewProjection = projection.fProjectionViewMatrix;
    const gml::Matrix4f& inverseViewProjection = projection.fInverseProjectionViewMatrix;
    const int* viewport = projection.fViewport;
    const gml::Matrix4f toLight = gml::Inverse(LightMatrix(light));
    const bool attenuation = light.attenuationOn != 0;
    const gml::Vector4f small[3] = {Slot(scheme, kSmallSphereSlot), Slot(scheme, kSmallSphereSlot),
                                    Slot(scheme, kSmallSphereSlot)};
    const gml::Vector4f plane(
        renderState.lightingEffectsPlane[0], renderState.lightingEffectsPlane[1],
        renderState.lightingEffectsPlane[2], renderState.lightingEffectsPlane[3]);
    auto outer = std::make_unique<SphereOnPlane>();
    outer->meets = CalculatePlaneSphereIntersection(
        outer->positiveSide, outer->centre, outer->axisPoints, outer->circle, &light,
        attenuation ? light.attenuationOuter : kNoAttenuationRadius, plane);
    const bool inFront = outer->positiveSide;

    if (inFront && outer->meets && selected) {
        const gml::Vector4f& centreColour = Slot(scheme, kCentrePointSlot);
        // The pick handle is a plain control point of three times c, 48 pixels at a device scale
        // of 2 (3 x 8 x 2); the visible pass shows a textured pin instead. Both passes record the
        // same kind of centre state.
        if (picking)
            AddControlPoint(triangles, outer->centre, centreColour, viewProjection,
                            inverseViewProjection, toLight, viewport, kCentreHandleScale * c);
        else
            AddTexturedControlPoint(mDrawables, "nimbo_move", "HandlePin.png", outer->centre,
                                    viewProjection, inverseViewProjection, toLight, viewport, 0.0f,
                                    mPNGResources, deviceScale);
        Record(mProjectionState, KivCanvasControlType::PointPlaneCentre, centreColour, plane);
        AddCircleLines(lines, outer->circle, toLight, Slot(scheme, kOuterIntersectionSlot));
        Record(mProjectionState, KivCanvasControlType::PointPlaneOuterCircle,
               Slot(scheme, kOuterIntersectionSlot), plane);
    }
    // An unselected light gets no centre handle, so a small cage marks its place on the plane
    // while the tool is on.
    if (mLightingEffectsToolActive && !selected && !picking)
        AddSphereCage(lines, Translation(outer->centre), small, viewProjection,
                      inverseViewProjection, toLight, viewport, scheme.PixelRadius());
    if (inFront && attenuation) {
        auto inner = std::make_unique<SphereOnPlane>();
        inner->meets =
            CalculatePlaneSphereIntersection(inner->positiveSide, inner->centre, inner->axisPoints,
                                             inner->circle, &light, light.attenuationInner, plane);
        // The inner sphere can miss a plane that the outer one cuts: a light 40 above the plane
        // with distances 30 and 50 shows an outer circle of radius 30 (the root of 2500 - 1600)
        // and no inner one.
        if (inner->meets && selected) {
            AddCircleLines(lines, inner->circle, toLight, Slot(scheme, kInnerIntersectionSlot));
            Record(mProjectionState, KivCanvasControlType::PointPlaneInnerCircle,
                   Slot(scheme, kInnerIntersectionSlot), plane);
        }
    }
}

void KivPointLightWidget::DrawWidget(bool selected) {
    mLineCache.DrawLines(true);
    if (!selected) return;
    mTriangleCache.DrawTriangles(true);
    mDrawables.DrawElementCollection();
    DrawLocalAxisWidget();
}

void KivPointLightWidget::DrawWidgetFaceIDs(bool selected) {
    glLineWidth(kFaceIDLineWidth);
    mFaceIDLineCache.DrawLines(true);
    // Line width is GL state that later draws inherit, so it goes back to 1.
    glLineWidth(1.0f);
    // Drawn without a test of selected, unlike in DrawWidget: a picking prepare of an unselected
    // light leaves the cache it is given empty.
    mFaceIDTriangleCache.DrawTriangles(true);
    if (selected) DrawLocalAxisWidget();
}

void KivPointLightWidget::DrawLocalAxisWidget() {
    if (mLightingEffectsToolActive || !mHasPreparedLight || mOverlayRenderer == nullptr) return;
    glDepthMask(GL_TRUE);
    mOverlayRenderer->RenderAxisWidgetAsAPartOfOverlay(LightMatrix(mPreparedLight),
                                                       kLocalAxisHiddenHandles);
}
