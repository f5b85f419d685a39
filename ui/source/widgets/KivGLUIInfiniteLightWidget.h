#pragma once
// The widgets of lights without a place of their own on screen.
//
// KivUnselectedInfiniteLightWidget draws the icon of one light that is not selected (spot,
// point or infinite; image-based lights get none), pushed to the border of the view in the
// light's direction so that the user can find and pick lights outside the picture: an
// infinite light along its direction, a spot or point light outside the view towards where it
// stands (one inside the view gets no icon). Icons of one frame keep clear of each other by
// turning about the view axis. Each icon leaves a canvas-control state of type 23 that carries
// a copy of the light. The caches hold world geometry (no light frame).
//
// The overlay renderer owns one icon widget and the frame's placement list (window positions
// of the icons placed so far, emptied at the start of each light walk) and prepares and draws
// the widget once per light. Host thread only, GL context current.

#include <vector>

#include "scene/source/KivLight.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"

struct InfiniteLightWidgetColorScheme;
struct RenderState;

// A window position of the placement list.
struct ScreenPos {
    float x = 0.0f;
    float y = 0.0f;
};

class KivUnselectedInfiniteLightWidget : public KivOnCanvasWidget {
  public:
    // A largest colour component from this up shows the bright icon.
    static constexpr float kBrightIconThreshold = 0.4f;

    // One icon for light into the caches (the face-ID caches and a face-ID icon colour in the
    // picking pass) and the textured icon into the drawables outside it; the type-23 state
    // with the light's copy; the caches uploaded. Nothing for an image-based light, without a
    // placement list, for a spot or point light inside the view, or when the view has no
    // frustum. hovered draws the hover outline. hoveredType is accepted and not used.
    void PrepareUnselectedInfiniteLightWidget(GLLineCache& lines, GLTriangleCache& triangles,
                                              const KivLight* light,
                                              const InfiniteLightWidgetColorScheme& scheme,
                                              RenderState* renderState, int hoveredType,
                                              bool hovered);
    // The visible caches and icons, over everything (no depth test).
    void DrawLightWidget();
    void DrawLightWidgetFaceIDs();

    const KivLight* mLight = nullptr;                  // the light drawn last; borrowed
    std::vector<ScreenPos>* mPlacementList = nullptr;  // the owner's
};

// The drawable element's name and the image of the icon of a light kind and colour; null
// names for a kind without an icon.
struct KivLightIconImage {
    const char* element = nullptr;
    const char* image = nullptr;
};
KivLightIconImage KivLightIconImageFor(const KivLight& light);
