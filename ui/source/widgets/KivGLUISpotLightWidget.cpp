/*
 * Builds and draws the cone glyph of a spot light and the figure its cone cuts out of the
 * lighting-effects plane. PrepareLightWidget empties the caches, gathers the coils, builds both
 * cones out to the farthest coil, adds silhouettes or main edges with coils and control points,
 * lets PreparePlanePart append the plane figure, and uploads. Draggable parts are recorded as
 * canvas-control states with their colour and drag plane. Geometry lies in the light's frame, apex
 * at the origin and beam along negative z. Both passes share mDrawables and mPreparedLight, so
 * draw before the next prepare.
 */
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
    // Slots marked with a range are read as first slot plus index, and the main-edge slots also by
    // address, so each range must stay in one piece and in order.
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
// Scales the larger pick point at the outline's centre in AddPlaneCentre; the skirt itself does
// not use it.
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

// Takes the full opening angle: 90 degrees gives tan 45 = 1, a cone whose radius equals its depth.
// The result grows without bound as the angle nears 180 degrees.
float HalfAngleTangent(float fullAngleDegrees) {
    return std::tan(fullAngleDegrees * kKivDegreesToRadians / 2.0f);
}

// The search starts at -10000, which is also the result for an empty list.
float FarthestCoil(const SpotlightCoil* coils, int count) {
    float farthest = -10000.0f;
    for (int i = 0; i < count; ++i)
        farthest = std::max(farthest, coils[i].distance);
    return farthest;
}

// Unit vector of the xyz part. Below a length of 0.001 (squared, 1e-6) it gives the zero vector
// instead of dividing by almost nothing, and any dot product with that result is 0.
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
    // With p 10 away from the centre and delta -8 the factor is (10 - 8) / 10 = 0.2, which leaves
    // the point 2 from the centre on the same ray.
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

// valid[i] tells whether points[i] may be used, as an open outline can have gaps. PreparePlanePart
// fills one instance twice, first for the falloff cone and then for the hotspot.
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
    // The instance may still hold an earlier outline, so a miss clears its flags; otherwise
    // OutlineSegmentValid would let the old points be drawn.
    if (!out.meets) std::fill(std::begin(out.valid), std::end(out.valid), false);
}

}  // namespace

KivSpotLightWidget::KivSpotLightWidget() {
    std::memset(static_cast<void*>(&mPreparedLight), 0, sizeof(mPreparedLight));
    std::memset(static_cast<void*>(mFalloffCone), 0, sizeof(mFalloffCone));
    std::memset(static_cast<void*>(mHotspotCone), 0, sizeof(mHotspotCone));
}

// Sets out the rim one degree per edge, starting at +y and turning toward +x, with tx and ty as
// the half widths per unit of length. For angles of 90 degrees and length 10, edge 0 ends at (0,
// 10, -10) and edge 90 at (10, 0, -10).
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
        // A second loop, because facet i needs the rim of edge i + 1, wrapping to edge 0 at the
        // end. Whether the normals point into or out of the cone does not matter to
        // CacheConeSilhouetteEdges, which multiplies the results of two neighbours; facets too
        // small to have a direction get a zero normal.
        const gml::Vector4f& a = edges[i].rim;
        const gml::Vector4f& b = edges[(i + 1) % kKivConeEdgeCount].rim;
        edges[i].normal = Normalized3(gml::Cross(a, b));
    }
}

// Returns the number of silhouette edges and writes at most two of them to silhouettes. Zero makes
// PrepareConeSilhouettes draw the main edges instead. It is the result when the eye is on the same
// side of all facets, as when looking along the axis from inside the cone, and when more than two
// edges qualify.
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
        // The eye is a world point, so the edge's midpoint goes to world space first, and the
        // difference comes back as a direction (w is 1 - 1 = 0) into the frame of the normals.
        // With w 0 there, Dot4 below amounts to a three-component product.
        const gml::Vector4f view = toLight * (toWorld * middle - eye);
        // Edge i is shared by facets i − 1 and i: it outlines the cone when one of them faces
        // the eye and the other does not.
        const gml::Vector4f& before = cone[(i + kKivConeEdgeCount - 1) % kKivConeEdgeCount].normal;
        // Equal signs mean both facets are seen from the same side. A product of exactly 0 counts
        // as an outline edge, so a cone of angle 0, whose normals are all zero, matches at every
        // edge and ends at the return 0 below.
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
    // Nothing is added when KivSpotlightGlyphDrawable rejects the angles or the count. The main
    // edges run to the farthest coil's depth and so end on that coil's circle.
    if (!KivSpotlightGlyphDrawable(angleX, angleY, count)) return;
    const float reach = FarthestCoil(coils, count);
    const float tx = HalfAngleTangent(angleX);
    const float ty = HalfAngleTangent(angleY);
    const uint8_t tag = hotspot ? kKivSpotTagHotspotMainEdges : kKivSpotTagFalloffMainEdges;
    if (mainEdges) {
        const gml::Vector4f apex = gml::Point(0.0f, 0.0f, 0.0f);
        // In the order +x, -x, +y, -y: the colours here and the slots in RecordMainEdgeControls
        // are indexed by the same k.
        const gml::Vector4f ends[4] = {
            gml::Point(reach * tx, 0.0f, -reach), gml::Point(-reach * tx, 0.0f, -reach),
            gml::Point(0.0f, reach * ty, -reach), gml::Point(0.0f, -reach * ty, -reach)};
        for (int k = 0; k < 4; ++k)
            lines.AddEdge(apex, colours[k], ends[k], colours[k], tag);
    }
    for (int i = 0; i < count; ++i) {
        const float d = coils[i].distance;
        // Carries the unit circle to depth d with the cone's radius there: at 60 degrees and d =
        // 100 that is 100 x tan 30, about 57.7, at z = -100.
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
    // This is the slant length of the line, not its depth: for a rim at (10, 0, -10) the axis
    // point is (0, 0, -14.14). The three points still span the plane that holds both the axis and
    // the line.
    const float length = std::sqrt(gml::Dot3(along, along));
    line.position = toWorld * gml::Point(0.0f, 0.0f, 0.0f);
    line.axisPoint = toWorld * gml::Point(0.0f, 0.0f, -length);
    line.worldRim = toWorld * rim;
    KivPlaneThreePointsToABCD(line.plane, line.position, line.axisPoint, line.worldRim);
    return line;
}

// The view and the light's placement that the preparation steps share.
struct SpotView {
    // The matrices and the viewport are borrowed from the projection state, so a SpotView is good
    // only while that state lives unchanged; the light's two matrices are its own.
    const gml::Matrix4f& viewProjection;
    const gml::Matrix4f& inverseViewProjection;
    const int* viewport;
    gml::Vector4f eye;  // world
    gml::Matrix4f toWorld;
    gml::Matrix4f toLight;
    float controlPixels;  // control-point diameter
};

struct SpotCone {
    const ConeEdge* edges;
    float angle;
    bool hotspot;
    KivCanvasControlType type;
    // Each is the first slot of a range. The control slots serve either the two silhouettes (+0
    // and +1) or the four main edges (+0 to +3), whichever the cone shows.
    int silhouetteSlot, controlSlot, mainEdgeSlot;
};

// The source coil, then the two attenuation coils or one at the cone's length. Returns the count.
int GatherCoils(SpotlightCoil (&coils)[3], const KivLight& light, float length,
                float sourceCoilDistance, const SpotLightWidgetColorScheme& scheme, int hoveredType,
                bool faceIDStyle) {
    // With attenuation the list is source, inner, outer; without it, the source coil and a second
    // one at length in the same colour. It writes at most three entries, the size the array
    // parameter demands.
    int count = 0;
    coils[count++] = {sourceCoilDistance, Slot(scheme, kSourceCoilSlot), false};
    if (light.attenuationOn != 0) {
        coils[count++] = {light.attenuationInner, Slot(scheme, kInnerCoilSlot),
                          hoveredType == kHoveredInnerCoil || faceIDStyle};
        coils[count++] = {light.attenuationOuter, Slot(scheme, kOuterCoilSlot),
                          hoveredType == kHoveredOuterCoil || faceIDStyle};
    } else {
        coils[count++] = {length, Slot(scheme, kSourceCoilSlot), false};
    }
    return count;
}

// A cone's silhouettes with their drag planes and control points, then its coils, and its
// main edges when it shows no silhouette.
void PrepareConeSilhouettes(KivSpotLightWidget& widget, GLLineCache& lines,
                            GLTriangleCache& triangles, const KivLight& light,
                            const SpotLightWidgetColorScheme& scheme, const SpotCone& cone,
                            const SpotlightCoil* coils, int coilCount, const SpotView& view) {
    ConeEdge silhouettes[2];
    const int n = widget.CacheConeSilhouetteEdges(lines, silhouettes, &light, view.eye, scheme,
                                                  cone.edges, cone.hotspot);
    if (n == 2) {
        for (int k = 0; k < 2; ++k) {
            const SideLine side =
                SideLineInWorld(view.toWorld, silhouettes[k].apex, silhouettes[k].rim);
            // Line and control point are recorded separately under their own colours but with one
            // plane, so both carry the same drag plane whichever of the two is hit.
            Record(widget.mProjectionState, cone.type, Slot(scheme, cone.silhouetteSlot + k),
                   side.plane);
            AddControlPoint(triangles, side.worldRim, Slot(scheme, cone.controlSlot + k),
                            view.viewProjection, view.inverseViewProjection, view.toLight,
                            view.viewport, view.controlPixels);
            Record(widget.mProjectionState, cone.type, Slot(scheme, cone.controlSlot + k),
                   side.plane);
        }
    }
    // Runs once per cone with the same coils, so a distance gets one ring on the falloff cone and
    // another on the hotspot cone.
    widget.CacheCoilsAndMainEdges(lines, triangles, cone.angle, cone.angle,
                                  &Slot(scheme, cone.mainEdgeSlot), coils, coilCount, cone.hotspot,
                                  n <= 0);
}

// The main edges, when drawn, carry their own drag planes and control points.
void RecordMainEdgeControls(KivOverlayProjectionState* state, GLLineCache& lines,
                            GLTriangleCache& triangles, const SpotLightWidgetColorScheme& scheme,
                            const SpotCone& cone, const SpotView& view) {
    const uint8_t tag = cone.hotspot ? kKivSpotTagHotspotMainEdges : kKivSpotTagFalloffMainEdges;
    for (int k = 0; k < 4; ++k) {
        gml::Vector4f apex, rim;
        // The cone has edges under its main-edge tag only if it showed no silhouette; otherwise
        // the lookup fails and the controls recorded for the silhouettes are the only ones.
        if (!lines.GetEdge(apex, rim, k, tag)) continue;
        SideLine side = SideLineInWorld(view.toWorld, apex, rim);
        gml::Vector4f middle = (side.position + side.axisPoint) * 0.5f;
        middle[3] = 1.0f;
        const gml::Vector4f towardEye = Normalized3(view.eye - middle);
        // The plane through the axis and the edge counts as nearly edge-on when the view direction
        // lies within about 27 degrees of it (the arcsine of 0.45). The replacement passes through
        // the middle of the axis segment with its normal toward the eye.
        if (std::fabs(gml::Dot3(side.plane, towardEye)) < kEdgeOnPlaneCosine)
            KivPlanePointAndNormalToABCD(side.plane, middle, towardEye);
        Record(state, cone.type, Slot(scheme, cone.mainEdgeSlot + k), side.plane);
        AddControlPoint(triangles, side.worldRim, Slot(scheme, cone.controlSlot + k),
                        view.viewProjection, view.inverseViewProjection, view.toLight,
                        view.viewport, view.controlPixels);
        Record(state, cone.type, Slot(scheme, cone.controlSlot + k), side.plane);
    }
}

// The attenuation coils' drag planes, across the axis, anchored toward the eye.
void RecordAttenuationCoils(KivOverlayProjectionState* state, const KivLight& light,
                            const SpotLightWidgetColorScheme& scheme, const SpotView& view) {
    // The light shines along its negative z, so a coil at distance 50 is centred at (0, 0, -50)
    // before toWorld is applied.
    const gml::Vector4f inner = view.toWorld * gml::Point(0.0f, 0.0f, -light.attenuationInner);
    const gml::Vector4f outer = view.toWorld * gml::Point(0.0f, 0.0f, -light.attenuationOuter);
    const gml::Vector4f axis = view.toWorld * gml::Direction(0.0f, 0.0f, 1.0f);
    gml::Vector4f plane;
    KivPlanePointAndNormalToABCD(plane, inner, axis);
    // What is handed over as the anchor is the unit direction from the coil's centre to the eye,
    // not a point.
    gml::Vector4f anchor = Normalized3(view.eye - inner);
    Record(state, KivCanvasControlType::SpotInnerCoil, Slot(scheme, kInnerCoilSlot), plane,
           &anchor);
    KivPlanePointAndNormalToABCD(plane, outer, axis);
    anchor = Normalized3(view.eye - outer);
    Record(state, KivCanvasControlType::SpotOuterCoil, Slot(scheme, kOuterCoilSlot), plane,
           &anchor);
}

bool OutlineSegmentValid(const PlaneOutline& o, int i) {
    // A segment needs both its ends, and the last one ends at point 0. Gaps in an open outline
    // therefore stay open instead of being bridged by a chord.
    return o.valid[i] && o.valid[(i + 1) % kKivOutlinePointCount];
}

// The outline: a band just inside it to pick, a line to see.
void AddPlaneOutline(GLLineCache& lines, GLTriangleCache& triangles, const PlaneOutline& o,
                     const gml::Matrix4f& toLight, const gml::Vector4f& colour, bool picking) {
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        if (!OutlineSegmentValid(o, i)) continue;
        const gml::Vector4f& p0 = o.points[i];
        const gml::Vector4f& p1 = o.points[(i + 1) % kKivOutlinePointCount];
        if (picking) {
            // The corners go round the band, along the outline and back along the inset points.
            // The band takes the outline's colour, so the pointer has a strip 8 world units wide
            // to hit instead of a line.
            triangles.AddQuad(toLight * p0, toLight * p1,
                              toLight * AlongRadius(p1, o.centre, -kBandInset),
                              toLight * AlongRadius(p0, o.centre, -kBandInset), colour,
                              kKivSpotTagFalloffMainEdges, 0.0f);
        } else {
            lines.AddEdge(toLight * p0, colour, toLight * p1, colour, kKivSpotTagFalloffMainEdges);
        }
    }
}

// The skirt: a band kSkirtWidth wide outside the outline.
void AddPlaneSkirt(GLTriangleCache& triangles, const PlaneOutline& o, const gml::Matrix4f& toLight,
                   const gml::Vector4f& colour) {
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        if (!OutlineSegmentValid(o, i)) continue;
        const gml::Vector4f& p0 = o.points[i];
        const gml::Vector4f& p1 = o.points[(i + 1) % kKivOutlinePointCount];
        // The second and third corners move away from the centre, so the skirt begins at the
        // outline itself, while the pick band of AddPlaneOutline lies on the inner side.
        triangles.AddQuad(toLight * p0, toLight * AlongRadius(p0, o.centre, kSkirtWidth),
                          toLight * AlongRadius(p1, o.centre, kSkirtWidth), toLight * p1, colour,
                          kKivSpotTagFalloffMainEdges, 0.0f);
    }
}

// The outline of the hotspot, lifted off the plane.
void AddHotspotOutline(GLLineCache& lines, const PlaneOutline& o, const gml::Matrix4f& toLight,
                       const gml::Vector4f& colour) {
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        if (!OutlineSegmentValid(o, i)) continue;
        gml::Vector4f p0 = o.points[i];
        gml::Vector4f p1 = o.points[(i + 1) % kKivOutlinePointCount];
        p0[2] = kHotspotOutlineLift;
        p1[2] = kHotspotOutlineLift;
        lines.AddEdge(toLight * p0, colour, toLight * p1, colour, kKivSpotTagFalloffMainEdges);
    }
}

// The centre's control point, with a fan over the outline to pick, or its pin to see.
void AddPlaneCentre(KivSpotLightWidget& widget, GLTriangleCache& triangles, const PlaneOutline& o,
                    const gml::Vector4f& colour, const SpotView& view, bool picking,
                    float deviceScale) {
    AddControlPoint(triangles, o.centre, colour, view.viewProjection, view.inverseViewProjection,
                    view.toLight, view.viewport, view.controlPixels);
    if (picking) {
        // The fan spreads the centre's colour over the inside of the outline. The doubled control
        // point after it keeps a target of fixed screen size even when the outline is small: 32
        // pixels at a device scale of 2.
        triangles.AddTriangleFan(view.toLight, o.centre, o.points, o.valid, kKivOutlinePointCount,
                                 colour);
        AddControlPoint(triangles, o.centre, colour, view.viewProjection,
                        view.inverseViewProjection, view.toLight, view.viewport,
                        kSkirtPickScale * view.controlPixels);
    } else {
        AddTexturedControlPoint(widget.mDrawables, "nimbo_move", "HandlePin.png", o.centre,
                                view.viewProjection, view.inverseViewProjection, view.toLight,
                                view.viewport, 0.0f, widget.mPNGResources, deviceScale);
    }
}

// The ends of the outline's two axes: control points to pick, small handles to see.
void AddPlaneAxisHandles(KivSpotLightWidget& widget, GLTriangleCache& triangles,
                         const PlaneOutline& o, const SpotLightWidgetColorScheme& scheme,
                         const SpotView& view, const gml::Vector4f& plane, bool picking,
                         float deviceScale) {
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
                AddControlPoint(triangles, end, Slot(scheme, axis.slot), view.viewProjection,
                                view.inverseViewProjection, view.toLight, view.viewport,
                                kAxisHandleScale * view.controlPixels);
            }
            // Both ends of an axis carry the same colour, so one state per axis is enough.
            Record(widget.mProjectionState, axis.type, Slot(scheme, axis.slot), plane);
        }
        return;
    }
    const struct {
        const char* name;
        const gml::Vector4f& point;
    } handles[4] = {{"nimbo_long_axis_0", o.longAxis[0]},
                    {"nimbo_long_axis_1", o.longAxis[1]},
                    {"nimbo_short_axis_0", o.shortAxis[0]},
                    {"nimbo_short_axis_1", o.shortAxis[1]}};
    for (const auto& handle : handles)
        AddTexturedControlPoint(widget.mDrawables, handle.name, "HandleSmall.png", handle.point,
                                view.viewProjection, view.inverseViewProjection, view.toLight,
                                view.viewport, 0.0f, widget.mPNGResources, deviceScale);
}

}  // namespace

void KivSpotLightWidget::PrepareLightWidget(GLLineCache& lines, GLTriangleCache& triangles,
                                            const KivLight* light, float length,
                                            float sourceCoilDistance,
                                            const SpotLightWidgetColorScheme& scheme,
                                            RenderState* renderState, int hoveredType,
                                            bool picking) {
    // The projection state, the light and renderState are used without a null test, so the caller
    // must have set all three.
    KivOverlayProjectionState& projection = *mProjectionState;
    const float deviceScale = projection.fOverlaySettings.deviceScale;
    const float c = kControlPointPixelDiameter * deviceScale;
    mLightingEffectsToolActive = renderState->lightingEffectsToolActive != 0;
    mPreparedLight = *light;
    mConeLength = length;
    mSourceCoilDistance = sourceCoilDistance;

    // The fill of the attenuation coils follows the render state's face style, not the picking
    // argument.
    const bool faceIDStyle = renderState->settings.faceStyle == KivFaceStyle::FaceIDs;
    SpotlightCoil coils[3];
    const int coilCount =
        GatherCoils(coils, *light, length, sourceCoilDistance, scheme, hoveredType, faceIDStyle);
    // Both cones and the centre line end here. With length 300, no attenuation and the source coil
    // at 20, reach is 300.
    const float reach = FarthestCoil(coils, coilCount);

    // One widget serves every light: nothing of an earlier light may show for this one, its
    // drag handles included.
    lines.mVertexCount = 0;
    triangles.mVertexCount = 0;
    mDrawables.ReleaseGPUResources();
    // The cones are rebuilt even while the tool is on, so mFalloffCone and mHotspotCone belong to
    // the prepared light in either case.
    ConstructLightCone(mFalloffCone, light->coneAngle, light->coneAngle, reach);
    ConstructLightCone(mHotspotCone, light->hotspotAngle, light->hotspotAngle, reach);

    if (!mLightingEffectsToolActive) {
        const gml::Matrix4f toWorld = LightMatrix(*light);
        const SpotView view{projection.fProjectionViewMatrix,
                            projection.fInverseProjectionViewMatrix,
                            projection.fViewport,
                            projection.fInverseViewMatrix * gml::Point(0.0f, 0.0f, 0.0f),
                            toWorld,
                            gml::Inverse(toWorld),
                            c};
        const SpotCone cones[2] = {
            {mFalloffCone, light->coneAngle, false, KivCanvasControlType::SpotFalloffCone,
             kFalloffSilhouetteSlot, kFalloffControlPointSlot, kFalloffMainEdgeSlot},
            {mHotspotCone, light->hotspotAngle, true, KivCanvasControlType::SpotHotspotCone,
             kHotspotSilhouetteSlot, kHotspotControlPointSlot, kHotspotMainEdgeSlot}};
        for (const SpotCone& cone : cones)
            PrepareConeSilhouettes(*this, lines, triangles, *light, scheme, cone, coils, coilCount,
                                   view);
        const gml::Vector4f& centreColour = Slot(scheme, kCentreLineSlot);
        // The centre line carries the coil tag, which keeps it out of the main-edge lookup that
        // follows.
        lines.AddEdge(gml::Point(0.0f, 0.0f, 0.0f), centreColour, gml::Point(0.0f, 0.0f, -reach),
                      centreColour, kKivSpotTagCoils);
        // This reads back edges that the loop above put into lines. It also has to run before
        // PreparePlanePart, whose outline lines use the falloff main-edge tag and could otherwise
        // be taken for main edges.
        for (const SpotCone& cone : {cones[1], cones[0]})
            RecordMainEdgeControls(mProjectionState, lines, triangles, scheme, cone, view);
        if (light->attenuationOn != 0)
            RecordAttenuationCoils(mProjectionState, *light, scheme, view);
    }

    // While the tool is on, the plane figure is all that gets built; otherwise it joins the cone
    // glyph when the overlay settings ask for it.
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
    const float deviceScale = projection.fOverlaySettings.deviceScale;
    const gml::Matrix4f toWorld = LightMatrix(light);
    const SpotView view{projection.fProjectionViewMatrix,
                        projection.fInverseProjectionViewMatrix,
                        projection.fViewport,
                        projection.fInverseViewMatrix * gml::Point(0.0f, 0.0f, 0.0f),
                        toWorld,
                        gml::Inverse(toWorld),
                        c};
    const gml::Vector4f plane(
        renderState.lightingEffectsPlane[0], renderState.lightingEffectsPlane[1],
        renderState.lightingEffectsPlane[2], renderState.lightingEffectsPlane[3]);

    auto outline = std::make_unique<PlaneOutline>();
    IntersectConeWithPlane(*outline, light, renderState);
    // An open outline gets neither skirt nor axis handles, so both hang on this flag. It is taken
    // before the outline is refilled for the hotspot.
    const bool inFront = outline->closed;

    const gml::Vector4f& outlineColour = Slot(scheme, kIntersectionSlot);
    AddPlaneOutline(lines, triangles, *outline, view.toLight, outlineColour, picking);
    if (picking)
        Record(mProjectionState, KivCanvasControlType::SpotPlaneOutline, outlineColour, plane);

    const gml::Vector4f& centreColour = Slot(scheme, kIntersectionCentreSlot);
    AddPlaneCentre(*this, triangles, *outline, centreColour, view, picking, deviceScale);
    Record(mProjectionState, KivCanvasControlType::SpotPlaneCentre, centreColour, plane);

    if (inFront) {
        const gml::Vector4f& skirtColour = Slot(scheme, kSkirtSlot);
        AddPlaneSkirt(triangles, *outline, view.toLight, skirtColour);
        Record(mProjectionState, KivCanvasControlType::SpotPlaneSkirt, skirtColour, plane);
    }
    // The handles read their points from the falloff outline and so must be added before the
    // hotspot intersection below overwrites it.
    if (mLightingEffectsToolActive && inFront)
        AddPlaneAxisHandles(*this, triangles, *outline, scheme, view, plane, picking, deviceScale);

    // The hotspot outline: the cone the angular falloff leaves at full strength.
    KivLight hotspot = light;
    // The converted falloff scales the angle linearly: 100 keeps the full cone, 0 gives half of it
    // (60 degrees becomes 30) and -100 closes it. Only the local copy changes.
    hotspot.coneAngle =
        light.coneAngle * (AngularFalloffPowerToNimboUI(light.falloffPower) + 100.0f) / 200.0f;
    hotspot.hotspotAngle = 0.0f;
    IntersectConeWithPlane(*outline, hotspot, renderState);
    const gml::Vector4f& hotspotColour = Slot(scheme, kHotspotIntersectionSlot);
    AddHotspotOutline(lines, *outline, view.toLight, hotspotColour);
    Record(mProjectionState, KivCanvasControlType::SpotPlaneHotspot, hotspotColour, plane);
}

void KivSpotLightWidget::DrawLightWidget(bool linesOnly) {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    mLineCache.DrawLines(true);
    // Switched off before the early return, so smoothing does not leak into later draws in either
    // case.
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
    // The wide line enlarges what the pointer can hit: 6 pixels, or 12 at a device scale of 2. It
    // is set back to 1 after the lines because GL keeps the width for later draws.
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

// Gives 0 for a point at or behind the eye's plane, or not beyond the near plane, where a pixel
// size has no meaning; callers have to expect that 0. The tests are negated so that NaN ends there
// too.
float ApproximateWorldSizeFromPixelSizeAtWorldPoint(const gml::Vector4f& point,
                                                    const KivOverlayProjectionState& state,
                                                    float pixels) {
    const gml::Vector4f clip = state.fProjectionViewMatrix * point;
    if (!(clip[3] > 0.0f)) return 0.0f;
    // Normalised depth is -1 at the near plane, so a clip z of -3 with w 2 gives -1.5 and returns
    // 0. The test above ensures that w is positive before this division.
    if (!(clip[2] / clip[3] > -1.0f)) return 0.0f;
    return KivWorldSizeAtPointForPixels(point, state.fProjectionViewMatrix,
                                        state.fInverseProjectionViewMatrix, state.fViewport,
                                        pixels);
}
