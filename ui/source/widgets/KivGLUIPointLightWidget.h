#pragma once
// KivPointLightWidget: a point light on the canvas. A small sphere cage of fixed screen size
// around every point light; for a selected light with attenuation also the cages of the inner
// and outer attenuation spheres and the light's local axis widget. While the host's
// lighting-effects tool is on, or when the overlay asks for plane intersections, it also
// shows where the attenuation spheres cut the lighting-effects plane: the two circles and a
// centre handle, each leaving a canvas-control state for the host to drag.
//
// Geometry lies in the light's own frame: world points enter the caches through the inverse
// of the light's matrix, and the overlay renderer draws the caches with the light's matrix on
// the model-view stack. Colours and the small cage's pixel radius come from the scheme.
//
// The overlay renderer prepares and draws the widget for every point light in the visible
// pass, and for selected lights again with face-ID colours for picking. Host thread only, GL
// context current.

#include "scene/source/KivLight.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"

struct PointLightWidgetColorScheme;
struct RenderState;

class KivPointLightWidget : public KivOnCanvasWidget {
  public:
    // Hidden handles of the light's local axis widget.
    static constexpr unsigned kLocalAxisHiddenHandles = 1754;

    // No light prepared.
    KivPointLightWidget();

    // Empties both caches, fills them for light, records the canvas-control states and
    // uploads both caches. Nothing is drawn for a null light, for an unselected light in the
    // picking pass, or for a light that cannot be drawn: an attenuation switch other than 0
    // or 1, a matrix entry that is not finite, an attenuation distance that is not finite, or
    // with attenuation on a negative distance or an inner distance beyond the outer one. Such
    // a light also leaves no handles and no axis widget of an earlier light behind.
    // hoveredType is accepted and not used: the caller puts the hover colours into the scheme.
    void PreparePointLightWidget(GLLineCache& lines, GLTriangleCache& triangles,
                                 const KivLight* light, const PointLightWidgetColorScheme& scheme,
                                 RenderState* renderState, int hoveredType, bool selected,
                                 bool picking);
    // The visible caches: the lines; when selected also the triangles, the textured handles
    // and, unless the tool is on, the local axis widget.
    void DrawWidget(bool selected);
    // The face-ID caches (lines 2 pixels wide); when selected and the tool is off, the local
    // axis widget.
    void DrawWidgetFaceIDs(bool selected);
    // The axis widget at the prepared light, unless the tool is on or no light is prepared.
    void DrawLocalAxisWidget();

    KivLight mPreparedLight;  // its matrix places the local axis widget

  private:
    bool mHasPreparedLight = false;
    // Where the light's outer (and inner) attenuation sphere meets the render state's
    // lighting-effects plane: the centre handle and the circles of a selected light, and the
    // small sphere at the centre while the tool is on. c is the control-point size in pixels.
    void PreparePlanePart(GLLineCache& lines, GLTriangleCache& triangles, const KivLight& light,
                          const PointLightWidgetColorScheme& scheme, const RenderState& renderState,
                          bool selected, bool picking, float c);
};
