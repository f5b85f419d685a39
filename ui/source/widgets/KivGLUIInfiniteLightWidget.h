#pragma once
// The widgets of lights without a place of their own on screen.
//
// KivInfiniteLightWidget shows the selected infinite (directional) light as a small scene of
// the host's (a widget scene whose meshes include one named like "Sphere"), turned by the
// light's orientation as seen from the view, rendered by a private scene renderer into the
// engine's reusable extra colour buffer and laid over the whole view. For picking it draws
// nothing and records one canvas-control state of type 24 whose plane slot holds the window
// rectangle (x min, x max, y min, y max) of the sphere's projected square.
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

#include <memory>
#include <vector>

#include "scene/source/KivLight.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"
#include "ui/source/widgets/KivIWidgetSceneServices.h"

struct InfiniteLightWidgetColorScheme;
struct KivDisplayList;
struct KivSSEFrustum;
struct KivScene;
struct RenderState;

// Where the widget scene's sphere stands: found once, in the scene's own coordinates.
struct InfiniteLightWidgetGeometricProperties {
    static constexpr float kSphereRadius = 150.0f;

    // False without scene or list, or when no mesh placement's mesh is named with "Sphere"
    // (the walk goes depth first from the root). Otherwise the centre becomes the scene's
    // box centre, the radius 150, and analysed true.
    bool AnalyzeInfiniteLightWidget(const KivScene* scene, const KivDisplayList* displayList);

    bool analysed = false;
    float centre[3] = {};
    float radius = 0.0f;
};

class KivInfiniteLightWidget : public KivOnCanvasWidget {
  public:
    // The private renderer and cache go without a GL release.
    ~KivInfiniteLightWidget() override = default;
    // The private renderer and cache, then the base's GL objects.
    virtual void ReleaseGPUResources();

    // The visible pass draws the turned widget scene over the view; the face-ID pass draws
    // nothing and records the type-24 state. Nothing without a widget display list with a
    // root, a widget scene, a projection state and scene services, or before a "Sphere" mesh
    // has been found (the search is retried on every call).
    void DrawLightWidget(bool faceIDPass, RenderState* renderState);
    void DrawLightWidgetFaceIDs(RenderState* renderState) { DrawLightWidget(true, renderState); }

    KivScene* mWidgetScene = nullptr;                         // the host's; borrowed
    KivDisplayList* mWidgetDisplayList = nullptr;             // the host's; borrowed
    std::unique_ptr<KivIWidgetSceneRenderer> mSceneRenderer;  // the private renderer and cache
    const KivLight* mLight = nullptr;                         // borrowed
    InfiniteLightWidgetGeometricProperties mProperties;
    KivIWidgetSceneServices* mSceneServices = nullptr;  // the engine's; borrowed

  private:
    // The extra buffer's texture over the whole view at full opacity.
    void CompositeOverTheView(uint32_t texture, int32_t width, int32_t height);
};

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

  private:
    // Where the ray from the frustum's centre along onScreen leaves the frustum, turned away
    // from the icons placed before; the icon's window position joins the placement list.
    gml::Vector4f PlaceIcon(const KivSSEFrustum& frustum, const gml::Vector4f& centre,
                            gml::Vector4f onScreen, float s);
    // The icon's square of s pixels at hit, its hover outline, and its image outside the
    // face-ID style.
    void AddIcon(GLTriangleCache& triangles, const gml::Vector4f& hit,
                 const InfiniteLightWidgetColorScheme& scheme, const RenderState* renderState,
                 bool hovered, float s);
};

// The drawable element's name and the image of the icon of a light kind and colour; null
// names for a kind without an icon.
struct KivLightIconImage {
    const char* element = nullptr;
    const char* image = nullptr;
};
KivLightIconImage KivLightIconImageFor(const KivLight& light);
