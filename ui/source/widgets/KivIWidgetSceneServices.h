#pragma once
// What the light widgets that show a small scene of their own (the infinite and the
// image-based light widgets) ask of the GL engine, so that the widgets' layer never includes
// the engine, its scene renderer or its caches: the engine's reusable extra colour buffer
// to render into, the engine's render state and cached image-based-light texture, and a
// private scene renderer (with its own resource cache) that draws the widget scene.
//
// The engine implements the services; a widget owns its KivIWidgetSceneRenderer, made by the
// services on first use and released with the widget's GPU resources. Host thread only, the
// engine's GL context current.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "opengl_core/KivGLBufferLoan.h"

class TulCamera;
class TulISceneDataSource;
struct KivDisplayList;
struct KivScene;
struct RenderState;

// One private GL scene renderer and its resource cache.
class KivIWidgetSceneRenderer {
  public:
    virtual ~KivIWidgetSceneRenderer() = default;

    // Whether it is still bound to a live camera and scene (a renderer whose scene went away
    // is made anew together with its cache).
    virtual bool IsBoundToLiveScene() const = 0;
    virtual void ReleaseGPUResources() = 0;
};

// The services lend the reusable extra colour buffer (KivIGLBufferLender):
// ActivateTheReusableExtraBuffer binds it as the render target through framebuffer (made when
// it is 47789) and answers its texture, 47789 with the buffer left free when it cannot be
// lent; DeactivateTheReusableExtraBuffer puts back the target, the viewport and both
// matrices and frees the buffer. A widget pairs the two with a KivGLBufferLoan.
class KivIWidgetSceneServices : public KivIGLBufferLender {
  public:
    virtual ~KivIWidgetSceneServices() = default;

    // The extra buffer's size in pixels; false when there is none.
    virtual bool ReusableExtraBufferSize(int32_t& width, int32_t& height) const = 0;
    // The engine's cached image-based-light texture, 47789 without one.
    virtual uint32_t CachedIBLTextureID() const = 0;
    // The engine's render state of the frame (canvas rectangle, main camera).
    virtual const RenderState* EngineRenderState() const = 0;

    // Draws the infinite light widget's scene into the bound target under camera: the
    // opaque meshes, then the transparent ones in two blended passes, shadows off. renderer
    // is made (or made anew when stale) as needed; the camera's extra scene transformation
    // turns the scene.
    virtual void DrawInfiniteLightWidgetScene(
        std::unique_ptr<KivIWidgetSceneRenderer>& renderer,
        const boost::shared_ptr<TulCamera>& camera, RenderState& state, KivDisplayList* displayList,
        const boost::shared_ptr<TulISceneDataSource>& scene) = 0;
    // Draws the image-based light widget's scene: solid and lit, the environment texture on
    // the mesh part named "outer_sphere", the spheres turned by extraModel, shadows off.
    virtual void DrawImageBasedLightWidgetScene(
        std::unique_ptr<KivIWidgetSceneRenderer>& renderer,
        const boost::shared_ptr<TulCamera>& camera, const gml::Matrix4f& extraModel,
        KivDisplayList* displayList, const boost::shared_ptr<TulISceneDataSource>& scene) = 0;
};
