/*
 * Owns the objects of a small sample and draws one frame with them. Initialize builds them in
 * dependency order, and Render passes the scene's mesh list first to the geometry cacher, then to
 * the camera, before the renderer walks the geometry. The state lives in file-level shared
 * pointers, so there is one example per process.
 */
#include "engine/rendercore/example/hello_world/TulHelloWorldExample.h"

#include <boost/make_shared.hpp>

#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherExternalResourceCache.h"
#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherShaderCache.h"
#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherSimple.h"
#include "engine/rendercore/example/resources/TulExampleResourceCache.h"
#include "engine/rendercore/example/scene/TulExampleScene.h"
#include "engine/rendercore/example/texture_adapters/TulExampleTextureHost.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "log/TulLog.h"
#include "opengl_core/KivGLErrors.h"
#include "state/source/RenderDrawBuffer.h"

namespace {

// The example's objects, made by Initialize in this order and emptied by ReleaseResources.
boost::shared_ptr<TulExampleScene> gMainScene;
boost::shared_ptr<TulCamera> gMainCamera;
boost::shared_ptr<TulExampleMaterialSwitcherSimple> gShaderSwitcherSimple;
boost::shared_ptr<TulExampleMaterialSwitcherShaderCache> gShaderSwitcherShaderCache;
boost::shared_ptr<TulExampleResourceCache> gResourceCache;
boost::shared_ptr<TulExampleMaterialSwitcherExternalResourceCache>
    gShaderSwitcherTexturedExternalResourceCache;
boost::shared_ptr<TulGeometryCacher> gGeometryCacher;
boost::shared_ptr<TulSceneRenderer> gRenderer;
// Not reset by ReleaseResources: the entry points stay loaded.
bool gGLFunctionsLoaded = false;

// The camera: orthographic, 4 units high, from (0, 0, 2) down −Z.
constexpr float kCameraDistance = 2.0f;
// Over 256 pixels this gives 256 / 4 = 64 pixels per unit, so the triangle's 64-pixel vertical leg
// is one unit long.
constexpr float kOrthographicHeight = 4.0f;
constexpr float kFieldOfView = 30.0f;
constexpr float kWidthScale = 1.0f;
// The pass the renderer draws: smooth shading.
constexpr unsigned long long kSmoothRenderMode = 4;

void LoadGLFunctionsOnce() {
    if (gGLFunctionsLoaded) return;
    tulLog("TulHelloWorldExample::Initialize() : GL Extension initialization!\n");
    // Set before the call, so the load is attempted once per process, however often Initialize
    // runs.
    gGLFunctionsLoaded = true;
    LoadGLFunctions();
    tulLog("TulHelloWorldExample::Initialize() : GL Extension initialization done\n");
}

RenderDrawBuffer ViewBuffer() {
    RenderDrawBuffer buffer{};
    buffer.imageWidth = kTulHelloWorldViewSize;
    buffer.imageHeight = kTulHelloWorldViewSize;
    const KivVRect view{0, 0, kTulHelloWorldViewSize, kTulHelloWorldViewSize};
    // Tile and document are the same rectangle, so the view is the whole image and not a part of a
    // larger one.
    buffer.tileRect = view;
    buffer.documentRect = view;
    return buffer;
}

}  // namespace

TulHelloWorldObjects TulHelloWorldExample::Objects() {
    // These are owning copies. A caller that keeps the struct past ReleaseResources keeps the
    // objects alive, and with them their GL objects, so drop it while the context is still
    // current.
    return {gMainScene,
            gMainCamera,
            gShaderSwitcherSimple,
            gShaderSwitcherShaderCache,
            gResourceCache,
            gShaderSwitcherTexturedExternalResourceCache,
            gGeometryCacher,
            gRenderer};
}

void TulHelloWorldExample::Initialize() {
    // Entry points come first because the texture host and the objects below may need GL.
    LoadGLFunctionsOnce();
    ExampleTextureHostInitialize();
    gMainScene = boost::make_shared<TulExampleScene>();
    gMainCamera = boost::make_shared<TulCamera>();
    // The camera has to exist by now: each switcher is given the pointer's current value and would
    // not notice a camera assigned to gMainCamera later.
    gShaderSwitcherSimple = boost::make_shared<TulExampleMaterialSwitcherSimple>(gMainCamera);
    gShaderSwitcherShaderCache =
        boost::make_shared<TulExampleMaterialSwitcherShaderCache>(gMainCamera);
    // Created before the textured switcher, which refers to the cache only weakly; this global is
    // what keeps it alive.
    gResourceCache = boost::make_shared<TulExampleResourceCache>();
    gShaderSwitcherTexturedExternalResourceCache =
        boost::make_shared<TulExampleMaterialSwitcherExternalResourceCache>(gMainCamera,
                                                                            gResourceCache);
    gGeometryCacher = boost::make_shared<TulGeometryCacher>();
    // The renderer gets the textured switcher; the other two are built and exposed through
    // Objects() but take no part in Render.
    gRenderer = boost::make_shared<TulSceneRenderer>(gGeometryCacher,
                                                     gShaderSwitcherTexturedExternalResourceCache);
}

void TulHelloWorldExample::Render() {
    // Makes Render a no-op while the objects it uses directly are missing, as before Initialize.
    if (gMainScene == nullptr || gMainCamera == nullptr || gGeometryCacher == nullptr ||
        gRenderer == nullptr)
        return;
    // The mesh data is brought up to date before the list is fetched, so the cacher and the camera
    // work from the current geometry.
    gMainScene->CreateOrUpdateMeshData();
    const boost::shared_ptr<const TulITransformedMeshDataSourceList> meshes =
        gMainScene->SceneGeometries();
    gGeometryCacher->CacheSceneGeometry(meshes);

    const RenderDrawBuffer view = ViewBuffer();
    gMainCamera->SetViewParameters(&view, false, 1, false, false, nullptr);
    KivPosition position;
    position.z = kCameraDistance;
    float stereoOffset = 0.0f;
    // The scene's bounding box goes in along with the position, so this call has to follow the
    // scene update and be repeated when the geometry changes.
    gMainCamera->UpdateCamera(meshes, meshes->mSceneBoundingBox, position, true,
                              kOrthographicHeight, kFieldOfView, stereoOffset, kWidthScale, false);

    gRenderer->WalkDisplayListTreeStreamGeometry(false, kSmoothRenderMode, nullptr);
}

void TulHelloWorldExample::ReleaseResources() {
    // Each reset gives up this file's reference only; an object that another one still holds is
    // destroyed with its last holder. Calling this twice is harmless to the pointers, since
    // resetting an empty one does nothing.
    gMainScene.reset();
    gShaderSwitcherSimple.reset();
    gShaderSwitcherShaderCache.reset();
    gShaderSwitcherTexturedExternalResourceCache.reset();
    gResourceCache.reset();
    gMainCamera.reset();
    gGeometryCacher.reset();
    gRenderer.reset();
    ExampleTextureHostDestroy();
}
