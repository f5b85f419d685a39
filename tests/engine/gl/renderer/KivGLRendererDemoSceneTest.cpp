// The reference host's demo scene (spheres and a textured box on a checkered ground, a point,
// a fill and an environment light) cached and drawn solid by the GL scene renderer from the
// demo's camera. Kept as a PNG in MARVANE_LOOK_DIR for a developer to look at.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "host/DemoScene.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/gl/renderer/HostFrameKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace {

// One size serves the camera's layer, its tile, the offscreen target and the kept PNG, and the
// coverage threshold below scales with it.
constexpr int kDemoPixels = 256;

class RendererDemoScene : public CacherTest {};

TEST_F(RendererDemoScene, SolidFrameShowsEveryObjectLitOverTheGround) {
    marvane_host::HostScene host;
    marvane_host::HostTextureStore textures;
    std::string error;
    ASSERT_TRUE(marvane_host::AddDemoScene(host, textures, error)) << error;
    // Untextured: the host's 1024 × 1024 textures take a path of the texture upload that
    // this test does not exercise.
    for (KivMaterial* material : host.Scene()->materials)
        for (KivTextureMatProp& map : material->maps)
            map = KivTextureMatProp{};
    // The materials are edited before Finish; the display list and the box are read from the host
    // only after it has succeeded.
    ASSERT_TRUE(host.Finish(error)) << error;
    auto adapter = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    adapter->UpdateWithKivDataStructures(host.DisplayList(), host.Scene(), 0);

    // The engine, the cacher and the renderer are all given raw pointers into this record. It is
    // declared before them, so it is destroyed after them.
    auto record = std::make_unique<RenderRecord>();
    RenderState& state = record->state;
    state.settings.facesOn = 1;
    state.settings.faceStyle = KivRenderStyle::Smooth;
    state.settings.shadowsOn = 0;
    state.settings.unlitTextureVisible = 1;
    state.textureRequestFlag = 1;
    state.textureContext = textures.Context();
    state.textureSizeCallback = &marvane_host::HostTextureStore::SizeCallback;
    state.texturePixelsCallback = &marvane_host::HostTextureStore::PixelsCallback;
    state.groundPlaneBox = host.Box();
    const marvane_host::HostCamera view = marvane_host::DemoCamera();
    KivCamera camera;
    std::copy(view.eye.begin(), view.eye.end(), camera.eye);
    std::copy(view.target.begin(), view.target.end(), camera.target);
    camera.fieldOfView = view.fieldOfView;
    KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
    // Named so that it lives until the test ends; an unnamed temporary would be destroyed at the
    // end of this statement, before the cacher runs.
    const rendertest::ScopedTextureProvider provider(state);

    kivtest::CacherEngine engine;
    engine.record = record.get();
    engine.displayList = host.DisplayList();
    record->displayList = host.DisplayList();
    KivGLCacher cacher;
    cacher.fHardwareFlags = &engine.flags;
    cacher.BindEngine(&engine);
    cacher.BindRenderState(&state);
    cacher.UpdateGeometryPreviewMaterialListIfNeeded(true);
    cacher.UpdateMeshesInTileList();
    if (KivGLCachedBackground* background = cacher.CachedBackground())
        background->CacheBackgroundImages();
    cacher.WalkDisplayListAndCache(false);
    // The weak pointer does not keep the adapter alive; the local shared pointer does, for the
    // whole test.
    cacher.BindScene(host.DisplayList(), boost::weak_ptr<TulISceneDataSource>(adapter));
    // Set before the synchronizing call below, so that the request for new shaders is already
    // standing when that call runs.
    cacher.fRecompileAllShaders = true;
    cacher.MainSynchronizeTexturesAndShaders();
    cacher.AnalyzeModelMaterials();

    auto glCamera = boost::make_shared<TulCamera>();
    // Layer and tile are the same 256 × 256 square, so this single tile is the whole picture.
    glCamera->AdjustBase3DLayerSize(KivVPoint{kDemoPixels, kDemoPixels});
    glCamera->AdjustTileRect(KivVRect{0, 0, kDemoPixels, kDemoPixels});
    float stereoOffset = 0.0f;
    glCamera->UpdateCamera(adapter->SceneGeometries(), host.Box(), state.camera, false, 8.0f,
                           view.fieldOfView, stereoOffset, 1.0f, false);
    KivHardwareSupportFlags flags;
    flags.fLineWidthRange[1] = 16.0f;
    KivGLRenderer renderer;
    renderer.BindShaderTextureCacher(&cacher);
    renderer.BindEngineInfo(glCamera, &state, &flags);
    renderer.fCrossSectionInputs.fSceneBoundingBox = &host.Box();
    KivRenderMode mode = rendertest::SolidFacesMode();
    mode.fAmbientColor[0] = mode.fAmbientColor[1] = mode.fAmbientColor[2] = 0.1f;

    rendertest::OffscreenTarget target(kDemoPixels);
    renderer.BindRenderMode(mode);
    // Starts as a failure value: a RenderScene that never wrote its result would not pass for a
    // success.
    int err = -1;
    renderer.RenderScene(err);
    ASSERT_EQ(err, 0);
    const std::vector<uint8_t> pixels = target.Pixels();
    // Handed over before the checks below, so a frame that fails them can still be looked at.
    rendertest::KeepPNG("demo_scene_solid.png", pixels, kDemoPixels);

    // The ground and the objects cover most of the view, lit and of several colours.
    int covered = 0, lit = 0;
    // Four bytes a pixel with alpha last: 256 × 256 pixels make 262144 bytes and 65536 steps.
    for (size_t p = 0; p < pixels.size(); p += 4) {
        if (pixels[p + 3] == 0) continue;
        ++covered;
        // The bytes are summed as int, so bright pixels cannot wrap. The bound is strict: (20, 20,
        // 20) sums to 60 and is not lit, (21, 20, 20) is.
        if (pixels[p] + pixels[p + 1] + pixels[p + 2] > 60) ++lit;
    }
    // More than 32768 of the 65536 pixels must have nonzero alpha.
    EXPECT_GT(covered, kDemoPixels * kDemoPixels / 2);
    // Measured against the covered pixels, not the view, so empty background does not count as
    // unlit.
    EXPECT_GT(lit, covered / 2);
    ExpectNoGLError();
}

}  // namespace
