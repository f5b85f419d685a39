#pragma once
// A host scene drawn by the GL scene renderer as the engine draws it: the host's texture store
// behind the engine's texture provider, and the GPU resource cacher's per-frame sequence over
// the scene's display list. The renderer tests that compare GL with the ray tracer build their
// scenes through the bridge's host scene kit, so that both renderers see one scene.

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <cmath>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "host/HostTextures.h"
#include "state/source/RenderRecord.h"
#include "tests/engine/gl/cache/CacherTestKit.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace rendertest {

// A sphere of `radius` at `centre`, `rings` x `segments` quads, faces outwards.
inline BridgeSceneKit::MeshShape SphereShape(float radius, BridgeSceneKit::Float3 centre, int rings,
                                             int segments) {
    BridgeSceneKit::MeshShape shape;
    for (int r = 0; r <= rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2.0 * M_PI * s / segments;
            shape.positions.push_back(
                {centre[0] + radius * static_cast<float>(std::sin(theta) * std::cos(phi)),
                 centre[1] + radius * static_cast<float>(std::cos(theta)),
                 centre[2] + radius * static_cast<float>(std::sin(theta) * std::sin(phi))});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
            shape.triangles.push_back({a, c, b});
            shape.triangles.push_back({b, c, d});
        }
    return shape;
}

// The render state asks the store for its textures.
inline void UseTextureStore(RenderState& state, marvane_host::HostTextureStore& store) {
    state.textureRequestFlag = 1;
    state.textureContext = store.Context();
    state.textureSizeCallback = &marvane_host::HostTextureStore::SizeCallback;
    state.texturePixelsCallback = &marvane_host::HostTextureStore::PixelsCallback;
}

// Points the engine's texture provider at a render state's callbacks for the scope.
class ScopedTextureProvider {
  public:
    explicit ScopedTextureProvider(const RenderState& state)
        : mSaved(gTexProvider), mSavedPointer(gHostTextureProvider) {
        KivBindHostTextureProvider(state);
    }
    ~ScopedTextureProvider() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    ScopedTextureProvider(const ScopedTextureProvider&) = delete;
    ScopedTextureProvider& operator=(const ScopedTextureProvider&) = delete;

  private:
    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer;
};

// The GPU resource cacher's per-frame sequence over a host scene, as the engine runs it, with
// every shader compiled afresh. Recompiling releases the textures cached before it, the
// background's too; they are cached again at the end, as the next frame's caching would.
inline void CacheHostFrame(KivGLCacher& cacher, BridgeSceneKit::HostScene& scene,
                           RenderRecord& record, kivtest::CacherEngine& engine) {
    engine.record = &record;
    engine.displayList = scene.List();
    record.displayList = scene.List();
    cacher.fHardwareFlags = &engine.flags;
    cacher.BindEngine(&engine);
    cacher.BindRenderState(&record.state);
    cacher.UpdateGeometryPreviewMaterialListIfNeeded(true);
    cacher.UpdateMeshesInTileList();
    if (KivGLCachedBackground* background = cacher.CachedBackground())
        background->CacheBackgroundImages();
    cacher.WalkDisplayListAndCache(false);
    const auto source = boost::const_pointer_cast<TulISceneDataSource>(scene.Source());
    cacher.BindScene(scene.List(), boost::weak_ptr<TulISceneDataSource>(source));
    cacher.fRecompileAllShaders = true;
    cacher.MainSynchronizeTexturesAndShaders();
    cacher.AnalyzeModelMaterials();
    if (KivGLCachedBackground* background = cacher.CachedBackground())
        background->CacheBackgroundImages();
}

// The camera of a square view of `pixels` that frames the host scene at the given field of
// view (degrees), as the bridge's camera frames it for the ray-traced comparison.
inline boost::shared_ptr<TulCamera> HostSceneCamera(const BridgeSceneKit::HostScene& scene,
                                                    int pixels, float fieldOfView) {
    auto camera = boost::make_shared<TulCamera>();
    camera->AdjustBase3DLayerSize(KivVPoint{pixels, pixels});
    camera->AdjustTileRect(KivVRect{0, 0, pixels, pixels});
    float stereoOffset = 0.0f;
    camera->UpdateCamera(scene.Source()->SceneGeometries(), scene.Box(),
                         KivPosition{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f, fieldOfView,
                         stereoOffset, 1.0f, false);
    return camera;
}

}  // namespace rendertest
