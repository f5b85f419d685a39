#pragma once
// KivSpotLightWidget: a selected spot light on the canvas. Its falloff and hotspot cones
// (silhouette lines as seen from the eye, or the four main side lines when the silhouette
// cannot be told), coils across the cones at the light-source and attenuation distances, a
// centre line, screen-sized control points at the rim and the light's local axis widget;
// while the host's lighting-effects tool is on, where the cone meets the lighting-effects
// plane instead: the outline, its centre pin, axis handles, a translucent skirt and the
// hotspot outline. Every draggable part leaves a canvas-control state with the plane in which
// the host drags it.
//
// Geometry lies in the light's own frame: the cone opens along −z from the origin, world
// points enter the caches through the inverse of the light's matrix, and the overlay renderer
// draws the caches with the light's matrix on the model-view stack. Angles are full cone
// angles in degrees. Colours come from the scheme by slot number (see the .cpp).
//
// The overlay renderer prepares the widget twice per selected spot light per frame, once for
// the visible pass and once with face-ID colours for picking, and draws unselected spot
// lights with EmitCone. Host thread only, GL context current.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "scene/source/KivLight.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"
#include "ui/source/widgets/KivSpotLightGlyph.h"

struct KivOverlayProjectionState;
struct RenderState;
struct SpotLightWidgetColorScheme;

inline constexpr int kKivConeEdgeCount = 360;  // one edge per degree around the axis

// One edge of a cone from the apex to the rim, and the normal of the facet between this edge
// and the next.
struct ConeEdge {
    gml::Vector4f apex;    // the light's origin (0, 0, 0, 1)
    gml::Vector4f rim;     // a point with w = 1
    gml::Vector4f normal;  // w = 0; zero for a degenerate facet
};

// The line cache tags of the widget's edges.
enum KivSpotEdgeTag : uint8_t {
    kKivSpotTagCoils = 0,             // and the centre line
    kKivSpotTagFalloffMainEdges = 1,  // and every plane-intersection line
    kKivSpotTagFalloffSilhouettes = 2,
    kKivSpotTagHotspotMainEdges = 3,
    kKivSpotTagHotspotSilhouettes = 4,
};

class KivSpotLightWidget : public KivOnCanvasWidget {
  public:
    // Hidden handles of the light's local axis widget.
    static constexpr unsigned kLocalAxisHiddenHandles = 1170;

    // No light prepared: an empty prepared name, zero cones and distances.
    KivSpotLightWidget();

    // Empties both caches and fills them for light (not null): its cones reaching to the
    // farthest coil (length, or the attenuation distances), the coils, control points, the
    // plane part, the canvas-control states; then uploads both caches. length is the size
    // reference of the overlay, sourceCoilDistance its twentieth. hoveredType is the face-ID
    // type under the host's cursor (9 and 10 fill the attenuation coils). picking: the face-ID
    // pass, with a face-ID scheme and the face-ID caches.
    void PrepareLightWidget(GLLineCache& lines, GLTriangleCache& triangles, const KivLight* light,
                            float length, float sourceCoilDistance,
                            const SpotLightWidgetColorScheme& scheme, RenderState* renderState,
                            int hoveredType, bool picking);
    // The visible caches: smoothed lines; unless linesOnly also the triangles, the textured
    // handles and the local axis widget.
    void DrawLightWidget(bool linesOnly);
    // The face-ID caches, lines 6 device pixels wide without smoothing (face IDs must not
    // blend), then the local axis widget.
    void DrawLightWidgetFaceIDs();
    // The axis widget at the prepared light, unless the tool is on or nothing was prepared.
    void DrawLocalAxisWidget();

    // 360 edges of the cone of the two full angles (degrees) reaching to length along −z:
    // rim i = (sin i° · tx · length, cos i° · ty · length, −length), tx and ty the tangents of
    // the half angles, so edge 0 points along +y and edge 90 along +x.
    static void ConstructLightCone(ConeEdge* edges, float angleX, float angleY, float length);
    // Adds the cone's silhouette edges as seen from eye (a world point) to lines and copies
    // them into silhouettes (room for 2). Returns how many: 0, 1 or 2; a third candidate gives
    // 0 (the two already added stay in the cache).
    int CacheConeSilhouetteEdges(GLLineCache& lines, ConeEdge* silhouettes, const KivLight* light,
                                 const gml::Vector4f& eye, const SpotLightWidgetColorScheme& scheme,
                                 const ConeEdge* cone, bool hotspot);
    // With mainEdges the four side lines in colours[0..3] (the +x, −x, +y and −y sides) to
    // the farthest coil, and every coil across the cone: a disc of 5-degree wedges when
    // filled, else a circle of 5-degree steps. Nothing when an angle lies outside 0 to 180 or
    // count outside 1 to 8.
    void CacheCoilsAndMainEdges(GLLineCache& lines, GLTriangleCache& triangles, float angleX,
                                float angleY, const gml::Vector4f* colours,
                                const SpotlightCoil* coils, int count, bool hotspot,
                                bool mainEdges);

    KivLight mPreparedLight;  // its matrix places the local axis widget
    ConeEdge mFalloffCone[kKivConeEdgeCount];
    ConeEdge mHotspotCone[kKivConeEdgeCount];
    float mSourceCoilDistance = 0.0f;
    float mConeLength = 0.0f;

  private:
    bool HasPreparedLight() const { return mPreparedLight.list.name[0] != '\0'; }
    // Where the cone meets the render state's lighting-effects plane: the outline (a band to
    // pick), its centre, the skirt and axis handles when the cone reaches the plane all
    // round, and the outline of the hotspot the angular falloff leaves. c is the control-point
    // size in pixels.
    void PreparePlanePart(GLLineCache& lines, GLTriangleCache& triangles, const KivLight& light,
                          const SpotLightWidgetColorScheme& scheme, const RenderState& renderState,
                          bool picking, float c);
};

// The world length of half of pixels screen pixels measured horizontally at point; 0 when the
// point is at or behind the eye (clip w ≤ 0) or before the near plane (normalised z ≤ −1).
float ApproximateWorldSizeFromPixelSizeAtWorldPoint(const gml::Vector4f& point,
                                                    const KivOverlayProjectionState& state,
                                                    float pixels);
