#pragma once
// KivImageBasedLightWidget: a selected image-based light shown as a small scene of the host's
// (an outer sphere wearing the light's environment image and an inner mirror sphere that
// reflects it), turned as the light is turned relative to the view. A private scene renderer
// draws it into the engine's reusable extra colour buffer, which is then laid over the canvas
// at 0.75 opacity. It draws nothing for picking: the overlay renderer records the light's
// canvas-control state itself.
//
// The owner sets the base's pointers, the light, the widget scene and display list and the
// engine's scene services before each draw. The widget scene's materials are adjusted in
// place for the look (the host's records). Host thread only, GL context current.

#include <memory>

#include "base/math/GmlMatrix.h"
#include "base/math/KivValueTypes.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"
#include "ui/source/widgets/KivIWidgetSceneServices.h"

struct KivDisplayList;
struct KivLight;
struct KivScene;
struct RenderState;

class KivImageBasedLightWidget : public KivOnCanvasWidget {
  public:
    static constexpr float kOpacity = 0.75f;

    ~KivImageBasedLightWidget() override = default;
    // The private renderer and cache, then the base's GL objects.
    virtual void ReleaseGPUResources();

    // Renders and composites the widget. Nothing without a display list with a root, a scene,
    // scene services, an environment texture, an extra buffer, or a main camera whose
    // rotation cannot be inverted.
    void DrawLightWidget();
    void DrawLightWidgetFaceIDs() {}

    KivScene* mWidgetScene = nullptr;                         // the host's; borrowed
    KivDisplayList* mWidgetDisplayList = nullptr;             // the host's; borrowed
    std::unique_ptr<KivIWidgetSceneRenderer> mSceneRenderer;  // the private renderer and cache
    const KivLight* mLight = nullptr;                         // borrowed
    KivIWidgetSceneServices* mSceneServices = nullptr;        // the engine's; borrowed

  private:
    void CompositeOverTheCanvas(uint32_t texture, int32_t width, int32_t height);
};

// The look of the widget scene: its lights dark; a material named with "outer_sphere_mat"
// shows the environment (diffuse map "outer_sphere" unless it has one, no emission, full
// ambient), one named with "inner_sphere_mat" is a black mirror; every material opaque; with
// any material the scene's own ambient colour becomes white.
void KivPrepareImageBasedLightWidgetScene(KivScene& scene, KivDisplayList& displayList);
// The box the widget's camera frames: the first mesh named with "inner_sphere", else the
// scene's box.
KivBoundingBox KivImageBasedLightWidgetCameraBox(const KivScene& scene);
// The widget's turn: the view's rotation undone, then the light's (translations dropped),
// Pr⁻¹ · Lr. False when the main camera's rotation cannot be inverted (determinant within
// 1e-12 of 0).
bool KivImageBasedLightWidgetTurn(gml::Matrix4f& out, const KivPosition& mainCamera,
                                  const KivLight& light);
