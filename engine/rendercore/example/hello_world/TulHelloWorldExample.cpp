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

TulHelloWorldObjects gExample;
// Not reset by ReleaseResources: the entry points stay loaded.
bool gGLFunctionsLoaded = false;

// The camera: orthographic, 4 units high, from (0, 0, 2) down −Z.
constexpr float kCameraDistance = 2.0f;
constexpr float kOrthographicHeight = 4.0f;
constexpr float kFieldOfView = 30.0f;
constexpr float kWidthScale = 1.0f;
// The pass the renderer draws: smooth shading.
constexpr unsigned long long kSmoothRenderMode = 4;

void LoadGLFunctionsOnce() {
    if (gGLFunctionsLoaded) return;
    tulLog("TulHelloWorldExample::Initialize() : GL Extension initialization!\n");
    gGLFunctionsLoaded = true;
    LoadGLFunctions();
    tulLog("TulHelloWorldExample::Initialize() : GL Extension initialization done\n");
}

RenderDrawBuffer ViewBuffer() {
    RenderDrawBuffer buffer{};
    buffer.imageWidth = kTulHelloWorldViewSize;
    buffer.imageHeight = kTulHelloWorldViewSize;
    const KivVRect view{0, 0, kTulHelloWorldViewSize, kTulHelloWorldViewSize};
    buffer.tileRect = view;
    buffer.documentRect = view;
    return buffer;
}

}  // namespace

const TulHelloWorldObjects& TulHelloWorldExample::Objects() {
    return gExample;
}

void TulHelloWorldExample::Initialize() {
    LoadGLFunctionsOnce();
    ExampleTextureHostInitialize();
    gExample.scene = boost::make_shared<TulExampleScene>();
    gExample.camera = boost::make_shared<TulCamera>();
    gExample.simpleSwitcher = boost::make_shared<TulExampleMaterialSwitcherSimple>(gExample.camera);
    gExample.shaderCacheSwitcher =
        boost::make_shared<TulExampleMaterialSwitcherShaderCache>(gExample.camera);
    gExample.resourceCache = boost::make_shared<TulExampleResourceCache>();
    gExample.texturedSwitcher = boost::make_shared<TulExampleMaterialSwitcherExternalResourceCache>(
        gExample.camera, gExample.resourceCache);
    gExample.geometryCacher = boost::make_shared<TulGeometryCacher>();
    gExample.renderer =
        boost::make_shared<TulSceneRenderer>(gExample.geometryCacher, gExample.texturedSwitcher);
}

void TulHelloWorldExample::Render() {
    if (gExample.scene == nullptr || gExample.camera == nullptr ||
        gExample.geometryCacher == nullptr || gExample.renderer == nullptr)
        return;
    gExample.scene->CreateOrUpdateMeshData();
    const boost::shared_ptr<const TulITransformedMeshDataSourceList> meshes =
        gExample.scene->SceneGeometries();
    gExample.geometryCacher->CacheSceneGeometry(meshes);

    const RenderDrawBuffer view = ViewBuffer();
    gExample.camera->SetViewParameters(&view, false, 1, false, false, nullptr);
    KivPosition position;
    position.z = kCameraDistance;
    float stereoOffset = 0.0f;
    gExample.camera->UpdateCamera(meshes, meshes->mSceneBoundingBox, position, true,
                                  kOrthographicHeight, kFieldOfView, stereoOffset, kWidthScale,
                                  false);

    gExample.renderer->WalkDisplayListTreeStreamGeometry(false, kSmoothRenderMode, nullptr);
}

void TulHelloWorldExample::ReleaseResources() {
    gExample.scene.reset();
    gExample.simpleSwitcher.reset();
    gExample.shaderCacheSwitcher.reset();
    gExample.texturedSwitcher.reset();
    gExample.resourceCache.reset();
    gExample.camera.reset();
    gExample.geometryCacher.reset();
    gExample.renderer.reset();
    ExampleTextureHostDestroy();
}
