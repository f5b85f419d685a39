#include "ui/source/widgets/KivGLUISpotLightWidget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "base/math/KivPlanes.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "scene/source/KivLightOutlines.h"
#include "scene/source/KivSpotLightFalloff.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivIOverlayRenderer.h"
#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivWidgetColorSchemes.h"

namespace {

// Scheme slots (SpotLightWidgetColorScheme, counted from 0).
enum SpotSlot : int {
    kFalloffMainEdgeSlot = 1,  // to 4
    kSourceCoilSlot = 6,
    kFalloffSilhouetteSlot = 7,  // and 8
    kInnerCoilSlot = 11,
    kOuterCoilSlot = 12,
    kHotspotMainEdgeSlot = 13,      // to 16
    kHotspotSilhouetteSlot = 19,    // and 20
    kHotspotControlPointSlot = 23,  // to 26
    kFalloffControlPointSlot = 27,  // to 30
    kIntersectionSlot = 31,
    kHotspotIntersectionSlot = 32,
    kIntersectionCentreSlot = 33,
    kLongAxisSlot = 34,
    kShortAxisSlot = 35,
    kSkirtSlot = 36,
    kCentreLineSlot = 37,
};

// Face-ID types of the parts the host hovers (the overlay's numbering).
constexpr int kHoveredInnerCoil = 9;
constexpr int kHoveredOuterCoil = 10;

constexpr float kControlPointPixelDiameter = 8.0f;
constexpr int kCoilStepDegrees = 5;
constexpr float kSmallestNormalSquared = 1e-6f;
// Below this |cos| between a side line's drag plane and the view direction the plane is seen
// nearly edge-on, and the host drags in the plane facing the eye instead.
constexpr float kEdgeOnPlaneCosine = 0.45f;
constexpr float kBandInset = 8.0f;    // the face-ID band inside the outline, world units
constexpr float kSkirtWidth = 10.0f;  // world units
constexpr float kAxisHandleLift = 0.01f;
constexpr float kHotspotOutlineLift = 0.1f;
constexpr float kSkirtPickScale = 2.0f;
constexpr float kAxisHandleScale = 3.0f;
constexpr float kFaceIDLineWidth = 6.0f;

const gml::Vector4f& Slot(const SpotLightWidgetColorScheme& scheme, int slot) {
    return scheme.mColors[slot];
}

gml::Matrix4f LightMatrix(const KivLight& light) {
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, light.orientation);
    return m;
}

float HalfAngleTangent(float fullAngleDegrees) {
    return std::tan(fullAngleDegrees * kKivDegreesToRadians / 2.0f);
}

float FarthestCoil(const SpotlightCoil* coils, int count) {
    float farthest = -10000.0f;
    for (int i = 0; i < count; ++i)
        farthest = std::max(farthest, coils[i].distance);
    return farthest;
}

gml::Vector4f Normalized3(const gml::Vector4f& v) {
    const gml::Vector4f d = gml::Direction(v[0], v[1], v[2]);
    const float squared = gml::Dot3(d, d);
    if (squared < kSmallestNormalSquared) return gml::Vector4f{};
    return d / std::sqrt(squared);
}

gml::Matrix4f TranslationScale(float tz, float sx, float sy) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 3) = tz;
    return m;
}

// p moved along the line from centre by delta (toward the centre when negative).
gml::Vector4f AlongRadius(const gml::Vector4f& p, const gml::Vector4f& centre, float delta) {
    const gml::Vector4f r = p - centre;
    const float length = std::sqrt(gml::Dot3(r, r));
    if (!(length > 0.0f)) return p;
    gml::Vector4f moved = centre + r * ((length + delta) / length);
    moved[3] = 1.0f;
    return moved;
}

// The canvas-control recording of the widget: plane only, or plane and anchor.
void Record(KivOverlayProjectionState* state, KivCanvasControlType type,
            const gml::Vector4f& colour, const gml::Vector4f& plane,
            const gml::Vector4f* anchor = nullptr) {
    if (state != nullptr)
        state->AddCanvasControlState(type, colour, plane, anchor, nullptr, nullptr);
}

struct PlaneOutline {
    bool meets = false;
    bool closed = false;  // the cone reaches the plane all round: an ellipse
    gml::Vector4f centre;
    gml::Vector4f longAxis[2];
    gml::Vector4f shortAxis[2];
    bool valid[kKivOutlinePointCount] = {};
    gml::Vector4f points[kKivOutlinePointCount];
};

void IntersectConeWithPlane(PlaneOutline& out, const KivLight& light, const RenderState& state) {
    const gml::Vector4f plane(state.lightingEffectsPlane[0], state.lightingEffectsPlane[1],
                              state.lightingEffectsPlane[2], state.lightingEffectsPlane[3]);
    out.meets = CalculatePlaneConeIntersection(out.closed, out.centre, out.longAxis, out.shortAxis,
                                               out.valid, out.points, false,
                                               state.lightingEffectsReferencePoint, &light, plane);
    if (!out.meets) std::fill(std::begin(out.valid), std::end(out.valid), false);
}

}  // namespace

KivSpotLightWidget::KivSpotLightWidget() {
    std::memset(static_cast<void*>(&mPreparedLight), 0, sizeof(mPreparedLight));
    std::memset(static_cast<void*>(mFalloffCone), 0, sizeof(mFalloffCone));
    std::memset(static_cast<void*>(mHotspotCone), 0, sizeof(mHotspotCone));
}

void KivSpotLightWidget::ConstructLightCone(ConeEdge* edges, float angleX, float angleY,
                                            float length) {
    const float tx = HalfAngleTangent(angleX);
    const float ty = HalfAngleTangent(angleY);
    for (int i = 0; i < kKivConeEdgeCount; ++i) {
        const float a = static_cast<float>(i) * kKivDegreesToRadians;
        edges[i].apex = gml::Point(0.0f, 0.0f, 0.0f);
        edges[i].rim = gml::Point(std::sin(a) * tx * length, std::cos(a) * ty * length, -length);
    }
    // Both edges leave the apex, so their directions are the rim points.
    for (int i = 0; i < kKivConeEdgeCount; ++i) {
        const gml::Vector4f& a = edges[i].rim;
        const gml::Vector4f& b = edges[(i + 1) % kKivConeEdgeCount].rim;
        edges[i].normal = Normalized3(gml::Cross(a, b));
    }
}

int KivSpotLightWidget::CacheConeSilhouetteEdges(GLLineCache& lines, ConeEdge* silhouettes,
                                                 const KivLight* light, const gml::Vector4f& eye,
                                                 const SpotLightWidgetColorScheme& scheme,
                                                 const ConeEdge* cone, bool hotspot) {
    const gml::Matrix4f toWorld = LightMatrix(*light);
    const gml::Matrix4f toLight = gml::Inverse(toWorld);
    const uint8_t tag = hotspot ? kKivSpotTagHotspotSilhouettes : kKivSpotTagFalloffSilhouettes;
    const int firstSlot = hotspot ? kHotspotSilhouetteSlot : kFalloffSilhouetteSlot;
    int found = 0;
    for (int i = 0; i < kKivConeEdgeCount; ++i) {
        const ConeEdge& edge = cone[i];
        const gml::Vector4f middle = (edge.apex + edge.rim) * 0.5f;
        const gml::Vector4f view = toLight * (toWorld * middle - eye);
        // Edge i is shared by facets i − 1 and i: it outlines the cone when one of them faces
        // the eye and the other does not.
        const gml::Vector4f& before = cone[(i + kKivConeEdgeCount - 1) % kKivConeEdgeCount].normal;
        if (gml::Dot4(view, before) * gml::Dot4(view, edge.normal) > 0.0f) continue;
        if (found == 2) return 0;
        silhouettes[found] = edge;
        const gml::Vector4f& colour = Slot(scheme, firstSlot + found);
        lines.AddEdge(edge.apex, colour, edge.rim, colour, tag);
        ++found;
    }
    return found;
}

void KivSpotLightWidget::CacheCoilsAndMainEdges(GLLineCache& lines, GLTriangleCache& triangles,
                                                float angleX, float angleY,
                                                const gml::Vector4f* colours,
                                                const SpotlightCoil* coils, int count, bool hotspot,
                                                bool mainEdges) {
    if (!KivSpotlightGlyphDrawable(angleX, angleY, count)) return;
    const float reach = FarthestCoil(coils, count);
    const float tx = HalfAngleTangent(angleX);
    const float ty = HalfAngleTangent(angleY);
    const uint8_t tag = hotspot ? kKivSpotTagHotspotMainEdges : kKivSpotTagFalloffMainEdges;
    if (mainEdges) {
        const gml::Vector4f apex = gml::Point(0.0f, 0.0f, 0.0f);
        const gml::Vector4f ends[4] = {
            gml::Point(reach * tx, 0.0f, -reach), gml::Point(-reach * tx, 0.0f, -reach),
            gml::Point(0.0f, reach * ty, -reach), gml::Point(0.0f, -reach * ty, -reach)};
        for (int k = 0; k < 4; ++k)
            lines.AddEdge(apex, colours[k], ends[k], colours[k], tag);
    }
    for (int i = 0; i < count; ++i) {
        const float d = coils[i].distance;
        const gml::Matrix4f across = TranslationScale(-d, tx * d, ty * d);
        if (coils[i].filled)
            triangles.AddSolidUnitCircleWithMatrix(across, kCoilStepDegrees, coils[i].colour, 0);
        else
            lines.AddUnitCircleWithMatrix(across, kCoilStepDegrees, coils[i].colour,
                                          kKivSpotTagCoils);
    }
}

namespace {

// The drag plane of a side line of the cone: through the light's position, the axis point at
// the line's length and the line's world rim point.
struct SideLine {
    gml::Vector4f position;
    gml::Vector4f axisPoint;
    gml::Vector4f worldRim;
    gml::Vector4f plane;
};

SideLine SideLineInWorld(const gml::Matrix4f& toWorld, const gml::Vector4f& apex,
                         const gml::Vector4f& rim) {
    SideLine line;
    const gml::Vector4f along = rim - apex;
    const float length = std::sqrt(gml::Dot3(along, along));
    line.position = toWorld * gml::Point(0.0f, 0.0f, 0.0f);
    line.axisPoint = toWorld * gml::Point(0.0f, 0.0f, -length);
    line.worldRim = toWorld * rim;
    KivPlaneThreePointsToABCD(line.plane, line.position, line.axisPoint, line.worldRim);
    return line;
}

}  // namespace

void KivSpotLightWidget::PrepareLightWidget(GLLineCache& lines, GLTriangleCache& triangles,
                                            const KivLight* light, float length,
                                            float sourceCoilDistance,
                                            const SpotLightWidgetColorScheme& scheme,
                                            RenderState* renderState, int hoveredType,
                                            bool picking) {
    KivOverlayProjectionState& projection = *mProjectionState;
    const float deviceScale = projection.fOverlaySettings.deviceScale;
    const float c = kControlPointPixelDiameter * deviceScale;
    mLightingEffectsToolActive = renderState->lightingEffectsToolActive != 0;
    mPreparedLight = *light;
    const gml::Matrix4f& viewProjection = projection.fProjectionViewMatrix;
    const gml::Matrix4f& inverseViewProjection = projection.fInverseProjectionViewMatrix;
    const int* viewport = projection.fViewport;
    const gml::Vector4f eye = projection.fInverseViewMatrix * gml::Point(0.0f, 0.0f, 0.0f);
    mConeLength = length;
    mSourceCoilDistance = sourceCoilDistance;

    const bool faceIDStyle = renderState->settings.faceStyle == KivFaceStyle::FaceIDs;
    SpotlightCoil coils[3];
    int coilCount = 0;
    coils[coilCount++] = {sourceCoilDistance, Slot(scheme, kSourceCoilSlot), false};
    if (light->attenuationOn != 0) {
        coils[coilCount++] = {light->attenuationInner, Slot(scheme, kInnerCoilSlot),
                              hoveredType == kHoveredInnerCoil || faceIDStyle};
        coils[coilCount++] = {light->attenuationOuter, Slot(scheme, kOuterCoilSlot),
                              hoveredType == kHoveredOuterCoil || faceIDStyle};
    } else {
        coils[coilCount++] = {length, Slot(scheme, kSourceCoilSlot), false};
    }
    const float reach = FarthestCoil(coils, coilCount);

    // One widget serves every light: nothing of an earlier light may show for this one, its
    // drag handles included.
    lines.mVertexCount = 0;
    triangles.mVertexCount = 0;
    mDrawables.ReleaseGPUResources();
    ConstructLightCone(mFalloffCone, light->coneAngle, light->coneAngle, reach);
    ConstructLightCone(mHotspotCone, light->hotspotAngle, light->hotspotAngle, reach);
    const gml::Matrix4f toWorld = LightMatrix(*light);
    const gml::Matrix4f toLight = gml::Inverse(toWorld);

    if (!mLightingEffectsToolActive) {
        struct Cone {
            const ConeEdge* edges;
            float angle;
            bool hotspot;
            KivCanvasControlType type;
            int silhouetteSlot, controlSlot, mainEdgeSlot;
        };
        const Cone cones[2] = {
            {mFalloffCone, light->coneAngle, false, KivCanvasControlType::SpotFalloffCone,
             kFalloffSilhouetteSlot, kFalloffControlPointSlot, kFalloffMainEdgeSlot},
            {mHotspotCone, light->hotspotAngle, true, KivCanvasControlType::SpotHotspotCone,
             kHotspotSilhouetteSlot, kHotspotControlPointSlot, kHotspotMainEdgeSlot}};
        for (const Cone& cone : cones) {
            ConeEdge silhouettes[2];
            const int n = CacheConeSilhouetteEdges(lines, silhouettes, light, eye, scheme,
                                                   cone.edges, cone.hotspot);
            if (n == 2) {
                for (int k = 0; k < 2; ++k) {
                    const SideLine side =
                        SideLineInWorld(toWorld, silhouettes[k].apex, silhouettes[k].rim);
                    Record(mProjectionState, cone.type, Slot(scheme, cone.silhouetteSlot + k),
                           side.plane);
                    AddControlPoint(triangles, side.worldRim, Slot(scheme, cone.controlSlot + k),
                                    viewProjection, inverseViewProjection, toLight, viewport, c);
                    Record(mProjectionState, cone.type, Slot(scheme, cone.controlSlot + k),
                           side.plane);
                }
            }
            CacheCoilsAndMainEdges(lines, triangles, cone.angle, cone.angle,
                                   &Slot(scheme, cone.mainEdgeSlot), coils, coilCount, cone.hotspot,
                                   n <= 0);
        }

        const gml::Vector4f& centreColour = Slot(scheme, kCentreLineSlot);
        lines.AddEdge(gml::Point(0.0f, 0.0f, 0.0f), centreColour, gml::Point(0.0f, 0.0f, -reach),
                      centreColour, kKivSpotTagCoils);

        // The main edges, when drawn, carry their own drag planes and control points.
        for (const Cone& cone : {cones[1], cones[0]}) {
            const uint8_t tag =
                cone.hotspot ? kKivSpotTagHotspotMainEdges : kKivSpotTagFalloffMainEdges;
            for (int k = 0; k < 4; ++k) {
                gml::Vector4f apex, rim;
                if (!lines.GetEdge(apex, rim, k, tag)) continue;
                SideLine side = SideLineInWorld(toWorld, apex, rim);
                gml::Vector4f middle = (side.position + side.axisPoint) * 0.5f;
                middle[3] = 1.0f;
                const gml::Vector4f towardEye = Normalized3(eye - middle);
                if (std::fabs(gml::Dot3(side.plane, towardEye)) < kEdgeOnPlaneCosine)
                    KivPlanePointAndNormalToABCD(side.plane, middle, towardEye);
                Record(mProjectionState, cone.type, Slot(scheme, cone.mainEdgeSlot + k),
                       side.plane);
                AddControlPoint(triangles, side.worldRim, Slot(scheme, cone.controlSlot + k),
                                viewProjection, inverseViewProjection, toLight, viewport, c);
                Record(mProjectionState, cone.type, Slot(scheme, cone.controlSlot + k), side.plane);
            }
        }

        if (light->attenuationOn != 0) {
            const gml::Vector4f inner = toWorld * gml::Point(0.0f, 0.0f, -light->attenuationInner);
            const gml::Vector4f outer = toWorld * gml::Point(0.0f, 0.0f, -light->attenuationOuter);
            const gml::Vector4f axis = toWorld * gml::Direction(0.0f, 0.0f, 1.0f);
            gml::Vector4f plane;
            KivPlanePointAndNormalToABCD(plane, inner, axis);
            gml::Vector4f anchor = Normalized3(eye - inner);
            Record(mProjectionState, KivCanvasControlType::SpotInnerCoil,
                   Slot(scheme, kInnerCoilSlot), plane, &anchor);
            KivPlanePointAndNormalToABCD(plane, outer, axis);
            anchor = Normalized3(eye - outer);
            Record(mProjectionState, KivCanvasControlType::SpotOuterCoil,
                   Slot(scheme, kOuterCoilSlot), plane, &anchor);
        }
    }

    if (projection.fOverlaySettings.planeIntersections != 0 || mLightingEffectsToolActive)
        PreparePlanePart(lines, triangles, *light, scheme, *renderState, picking, c);

    writelog("Pushing line cache onto the GPU...\n");
    lines.PushOntoGPU();
    writelog("Pushing triangle cache onto the GPU...\n");
    triangles.PushOntoGPU();
}

void KivSpotLightWidget::PreparePlanePart(GLLineCache& lines, GLTriangleCache& triangles,
                                          const KivLight& light,
                                          const SpotLightWidgetColorScheme& scheme,
                                          const RenderState& renderState, bool picking, float c) {
    KivOverlayProjectionState& projection = *mProjectionState;
    const gml::Matrix4f& viewProjection = projection.fProjectionViewMatrix;
    const gml::Matrix4f& inverseViewProjection = projection.fInverseProjectionViewMatrix;
    const int* viewport = projection.fViewport;
    const float deviceScale = projection.fOverlaySettings.deviceScale;
    const gml::Matrix4f toLight = gml::Inverse(LightMatrix(light));
    const gml::Vector4f plane(
        renderState.lightingEffectsPlane[0], renderState.lightingEffectsPlane[1],
        renderState.lightingEffectsPlane[2], renderState.lightingEffectsPlane[3]);

    auto outline = std::make_unique<PlaneOutline>();
    IntersectConeWithPlane(*outline, light, renderState);
    const PlaneOutline& o = *outline;
    const bool inFront = o.closed;
    const auto segmentValid = [&o](int i) {
        return o.valid[i] && o.valid[(i + 1) % kKivOutlinePointCount];
    };
    const auto local = [&toLight](const gml::Vector4f& world) { return toLight * world; };

    // The outline: a band just inside it to pick, a line to see.
    const gml::Vector4f& outlineColour = Slot(scheme, kIntersectionSlot);
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        if (!segmentValid(i)) continue;
        const gml::Vector4f& p0 = o.points[i];
        const gml::Vector4f& p1 = o.points[(i + 1) % kKivOutlinePointCount];
        if (picking) {
            triangles.AddQuad(local(p0), local(p1), local(AlongRadius(p1, o.centre, -kBandInset)),
                              local(AlongRadius(p0, o.centre, -kBandInset)), outlineColour,
                              kKivSpotTagFalloffMainEdges, 0.0f);
        } else {
            lines.AddEdge(local(p0), outlineColour, local(p1), outlineColour,
                          kKivSpotTagFalloffMainEdges);
        }
    }
    if (picking)
        Record(mProjectionState, KivCanvasControlType::SpotPlaneOutline, outlineColour, plane);

    const gml::Vector4f& centreColour = Slot(scheme, kIntersectionCentreSlot);
    AddControlPoint(triangles, o.centre, centreColour, viewProjection, inverseViewProjection,
                    toLight, viewport, c);
    if (picking) {
        triangles.AddTriangleFan(toLight, o.centre, o.points, o.valid, kKivOutlinePointCount,
                                 centreColour);
        AddControlPoint(triangles, o.centre, centreColour, viewProjection, inverseViewProjection,
                        toLight, viewport, kSkirtPickScale * c);
    } else {
        AddTexturedControlPoint(mDrawables, "nimbo_move", "HandlePin.png", o.centre, viewProjection,
                                inverseViewProjection, toLight, viewport, 0.0f, mPNGResources,
                                deviceScale);
    }
    Record(mProjectionState, KivCanvasControlType::SpotPlaneCentre, centreColour, plane);

    if (inFront) {
        const gml::Vector4f& skirtColour = Slot(scheme, kSkirtSlot);
        for (int i = 0; i < kKivOutlinePointCount; ++i) {
            if (!segmentValid(i)) continue;
            const gml::Vector4f& p0 = o.points[i];
            const gml::Vector4f& p1 = o.points[(i + 1) % kKivOutlinePointCount];
            triangles.AddQuad(local(p0), local(AlongRadius(p0, o.centre, kSkirtWidth)),
                              local(AlongRadius(p1, o.centre, kSkirtWidth)), local(p1), skirtColour,
                              kKivSpotTagFalloffMainEdges, 0.0f);
        }
        Record(mProjectionState, KivCanvasControlType::SpotPlaneSkirt, skirtColour, plane);
    }

    if (mLightingEffectsToolActive && inFront) {
        if (picking) {
            const struct {
                const gml::Vector4f* ends;
                int slot;
                KivCanvasControlType type;
            } axes[2] = {{o.longAxis, kLongAxisSlot, KivCanvasControlType::SpotPlaneLongAxis},
                         {o.shortAxis, kShortAxisSlot, KivCanvasControlType::SpotPlaneShortAxis}};
            for (const auto& axis : axes) {
                for (int k = 0; k < 2; ++k) {
                    gml::Vector4f end = axis.ends[k];
                    end[2] = kAxisHandleLift;
                    AddControlPoint(triangles, end, Slot(scheme, axis.slot), viewProjection,
                                    inverseViewProjection, toLight, viewport, kAxisHandleScale * c);
                }
                Record(mProjectionState, axis.type, Slot(scheme, axis.slot), plane);
            }
        } else {
            const struct {
                const char* name;
                const gml::Vector4f& point;
            } handles[4] = {{"nimbo_long_axis_0", o.longAxis[0]},
                            {"nimbo_long_axis_1", o.longAxis[1]},
                            {"nimbo_short_axis_0", o.shortAxis[0]},
                            {"nimbo_short_axis_1", o.shortAxis[1]}};
            for (const auto& handle : handles)
                AddTexturedControlPoint(mDrawables, handle.name, "HandleSmall.png", handle.point,
                                        viewProjection, inverseViewProjection, toLight, viewport,
                                        0.0f, mPNGResources, deviceScale);
        }
    }

    // The hotspot outline: the cone the angular falloff leaves at full strength.
    KivLight hotspot = light;
    hotspot.coneAngle =
        light.coneAngle * (AngularFalloffPowerToNimboUI(light.falloffPower) + 100.0f) / 200.0f;
    hotspot.hotspotAngle = 0.0f;
    IntersectConeWithPlane(*outline, hotspot, renderState);
    const gml::Vector4f& hotspotColour = Slot(scheme, kHotspotIntersectionSlot);
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        if (!segmentValid(i)) continue;
        gml::Vector4f p0 = o.points[i];
        gml::Vector4f p1 = o.points[(i + 1) % kKivOutlinePointCount];
        p0[2] = kHotspotOutlineLift;
        p1[2] = kHotspotOutlineLift;
        lines.AddEdge(local(p0), hotspotColour, local(p1), hotspotColour,
                      kKivSpotTagFalloffMainEdges);
    }
    Record(mProjectionState, KivCanvasControlType::SpotPlaneHotspot, hotspotColour, plane);
}

void KivSpotLightWidget::DrawLightWidget(bool linesOnly) {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    mLineCache.DrawLines(true);
    glDisable(GL_LINE_SMOOTH);
    if (linesOnly) return;
    mTriangleCache.DrawTriangles(true);
    mDrawables.DrawElementCollection();
    DrawLocalAxisWidget();
}

void KivSpotLightWidget::DrawLightWidgetFaceIDs() {
    // Face IDs are exact codes: smoothing would blend them at the line edges.
    const float deviceScale =
        mProjectionState != nullptr ? mProjectionState->fOverlaySettings.deviceScale : 1.0f;
    glLineWidth(kFaceIDLineWidth * deviceScale);
    glDisable(GL_LINE_SMOOTH);
    mFaceIDLineCache.DrawLines(true);
    glLineWidth(1.0f);
    mFaceIDTriangleCache.DrawTriangles(true);
    DrawLocalAxisWidget();
}

void KivSpotLightWidget::DrawLocalAxisWidget() {
    if (mLightingEffectsToolActive || !HasPreparedLight() || mOverlayRenderer == nullptr) return;
    glDepthMask(GL_TRUE);
    mOverlayRenderer->RenderAxisWidgetAsAPartOfOverlay(LightMatrix(mPreparedLight),
                                                       kLocalAxisHiddenHandles);
}

float ApproximateWorldSizeFromPixelSizeAtWorldPoint(const gml::Vector4f& point,
                                                    const KivOverlayProjectionState& state,
                                                    float pixels) {
    const gml::Vector4f clip = state.fProjectionViewMatrix * point;
    if (!(clip[3] > 0.0f)) return 0.0f;
    if (!(clip[2] / clip[3] > -1.0f)) return 0.0f;
    return KivWorldSizeAtPointForPixels(point, state.fProjectionViewMatrix,
                                        state.fInverseProjectionViewMatrix, state.fViewport,
                                        pixels);
}
