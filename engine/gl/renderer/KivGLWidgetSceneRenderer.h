#pragma once
// The private scene renderer of a light widget (the infinite and the image-based light
// widgets): a GL scene renderer with a resource cache of its own that draws the widget's
// small host scene into whatever target is bound, and the two draws the widgets ask of the
// engine through their scene services. The engine's services implementation forwards to
// KivDrawInfiniteLightWidgetScene and KivDrawImageBasedLightWidgetScene with what it lends
// (KivWidgetSceneEngine).
//
// A widget owns its renderer through the KivIWidgetSceneRenderer slot; the draws make it on
// first use and anew when it went stale. The camera, render states, display list and scene
// are borrowed for one draw. A failure inside the private cache (which throws) draws nothing
// and is logged; every process-wide switch and the engine's shadows switch are put back on
// every path. Host thread only, the engine's GL context current.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "ui/source/widgets/KivIWidgetSceneServices.h"

class KivGLCachedImageBasedLight;
class KivIGLCacheEngine;
class TulCamera;
class TulISceneDataSource;
struct KivDisplayList;
struct KivHardwareSupportFlags;
struct RenderState;

// What the engine lends a widget scene draw; every pointer may be null but disableShadows
// and engineRenderState for the image-based light.
struct KivWidgetSceneEngine {
    RenderState* engineRenderState = nullptr;
    const KivHardwareSupportFlags* supports = nullptr;
    KivIGLCacheEngine* cacheEngine = nullptr;
    // The engine's switch that keeps shadow maps off; set for the length of a draw.
    bool* disableShadows = nullptr;
    // The engine's cached image-based-light texture (KivGetCachedIBLTextureID), 47789 without.
    uint32_t imageBasedLightTexture = kKivRendererNoTexture;
    // The engine's cached image-based light: the image-based light widget's inner sphere
    // reflects its environment.
    boost::weak_ptr<KivGLCachedImageBasedLight> imageBasedLight;
};

class KivGLWidgetSceneRenderer final : public KivIWidgetSceneRenderer {
  public:
    // The private cache leaves the engine's registered scenes alone when it goes.
    KivGLWidgetSceneRenderer() { mCacher.fWidgetSettings.releasesEngineScenes = false; }

    // A renderer with a camera whose scene is still alive.
    bool IsBoundToLiveScene() const override;
    void ReleaseGPUResources() override;

    // Destroyed in member order reversed: the renderer before the cache it borrows.
    KivGLCacher mCacher;
    KivGLRenderer mRenderer;
    // The renderer's extra model matrix, multiplied into the model-view.
    alignas(16) gml::Matrix4f extraModel = gml::Matrix4f::Identity();
};

// The infinite light widget's scene under camera with the widget's own render state: the
// opaque meshes, then the transparent ones far sides first and near sides second, blended
// by adding opacities; shadows and textures off while the cache is made.
void KivDrawInfiniteLightWidgetScene(const KivWidgetSceneEngine& engine,
                                     std::unique_ptr<KivIWidgetSceneRenderer>& slot,
                                     const boost::shared_ptr<TulCamera>& camera, RenderState& state,
                                     KivDisplayList* displayList,
                                     const boost::shared_ptr<TulISceneDataSource>& scene);
// The image-based light widget's scene under camera with the engine's render state: solid,
// lit, simple environment mapping, the spheres turned by extraModel, and, when the engine's
// image-based-light texture is a GL texture, that texture on the material whose diffuse map is
// named "outer_sphere" and the engine's image-based light reflected by the other materials.
void KivDrawImageBasedLightWidgetScene(const KivWidgetSceneEngine& engine,
                                       std::unique_ptr<KivIWidgetSceneRenderer>& slot,
                                       const boost::shared_ptr<TulCamera>& camera,
                                       const gml::Matrix4f& extraModel, KivDisplayList* displayList,
                                       const boost::shared_ptr<TulISceneDataSource>& scene);
