/*
 * Draws the small scenes of the two light widgets with a renderer and cache of their own, kept in
 * a slot the caller owns. Each draw function fetches or remakes that pair, binds the camera,
 * render state and scene, brings the cache up to date and walks the display list. The infinite
 * light's scene is cached once and reused, while the image-based light's scene is synchronized on
 * every draw. Failures are caught and logged here, so they do not reach the engine's own drawing.
 */
#include "engine/gl/renderer/KivGLWidgetSceneRenderer.h"

#include <GL/glew.h>

#include <boost/pointer_cast.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/renderer/KivRenderMode.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLGlobalState.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/KivRenderStyle.h"

namespace {

// The part of the image-based light widget that wears the environment.
constexpr const char* kEnvironmentPart = "outer_sphere";

// The one mode a widget scene is drawn in: lit solid faces, a single mode.
KivRenderMode WidgetSceneMode() {
    KivRenderMode mode;
    mode.fKind = KivRenderModeKind::Faces;
    mode.fStyle = KivRenderStyle::Smooth;
    mode.fLit = true;
    mode.fLineWidth = 1.0f;
    mode.fSingleMode = true;
    return mode;
}

// The renderer in slot, made anew (with its cache) when there is none or stale says so.
template <typename Stale>
KivGLWidgetSceneRenderer& RendererIn(std::unique_ptr<KivIWidgetSceneRenderer>& slot, bool& made,
                                     Stale stale) {
    // An empty slot and a renderer of another class both give null here and are replaced alike.
    auto* own = dynamic_cast<KivGLWidgetSceneRenderer*>(slot.get());
    // The null test must stay first, because stale is handed the renderer by reference.
    made = own == nullptr || stale(*own);
    if (made) {
        slot.reset();  // the old renderer and cache go before the new ones are made
        auto fresh = std::make_unique<KivGLWidgetSceneRenderer>();
        own = fresh.get();
        slot = std::move(fresh);
    }
    return *own;
}

void ZeroCachedImageBasedLight(KivGLCacher& cacher) {
    // The cached light is held weakly, so it may be gone even when there is a light cacher; then
    // there is nothing to zero.
    const auto& lights = cacher.ActiveLightCacher();
    if (lights == nullptr) return;
    if (const auto imageBased = lights->GetCachedIBL().lock()) imageBased->ZeroIBLOut();
}

// Sets the matrix of each light node below the root to the identity. The walk uses its own stack
// instead of recursion, and the order of visits does not matter because each node is changed
// independently.
void ResetLightPlacements(KivDisplayList& displayList) {
    std::vector<KivDisplayListNode*> stack;
    if (displayList.root != nullptr) stack.push_back(displayList.root);
    while (!stack.empty()) {
        KivDisplayListNode* node = stack.back();
        stack.pop_back();
        if (node->kind == KivNodeKind::Light)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    node->matrix[r][c] = r == c ? 1.0f : 0.0f;
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            stack.push_back(child);
    }
}

// The environment on the part named kEnvironmentPart, and the engine's image-based light in
// the reflections, for as long as it lives.
class ScopedEnvironmentOverride {
  public:
    // Filled in before the walk, since the renderer reads these fields while drawing; the renderer
    // must outlive this object.
    ScopedEnvironmentOverride(KivGLRenderer& renderer, const KivWidgetSceneEngine& engine)
        : mRenderer(renderer) {
        renderer.fWidgetShading.imageBasedLightName = kEnvironmentPart;
        renderer.fWidgetShading.imageBasedLightTexture = engine.imageBasedLightTexture;
        renderer.fWidgetShading.imageBasedLight = engine.imageBasedLight;
    }
    // The fields are emptied, not put back to earlier values, so two of these must not be nested
    // on one renderer. Dropping the light here also keeps the renderer from holding on to it
    // between draws.
    ~ScopedEnvironmentOverride() {
        mRenderer.fWidgetShading.imageBasedLightName.clear();
        mRenderer.fWidgetShading.imageBasedLightTexture = kKivRendererNoTexture;
        mRenderer.fWidgetShading.imageBasedLight.reset();
    }
    ScopedEnvironmentOverride(const ScopedEnvironmentOverride&) = delete;
    ScopedEnvironmentOverride& operator=(const ScopedEnvironmentOverride&) = delete;

  private:
    KivGLRenderer& mRenderer;
};

// The engine may have left any state behind, so the widget sets everything its opaque pass depends
// on.
void OpaqueDepthTestedState() {
    RCONTEXT()->DisableBlending();
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->DisableFaceCull();
}

// The shadows switch of the engine, or a stand-in when it lent none.
bool& ShadowsSwitch(const KivWidgetSceneEngine& engine, bool& standIn) {
    // The result may refer to the caller's standIn, which therefore has to outlive whatever holds
    // the reference.
    return engine.disableShadows != nullptr ? *engine.disableShadows : standIn;
}

// The walks' three passes: opaque, then far and near sides of the transparent meshes.
void DrawInfiniteLightWidgetPasses(KivGLRenderer& renderer, KivDisplayListNode* root) {
    // Opaque meshes go first so that their depth is in place when the transparent ones are tested
    // against it.
    renderer.InfiniteLightWidgetWalkDisplayListTree(root, false);
    RCONTEXT()->AlphaBlendAddOpacities();
    {
        // The far sides are blended before the near ones, which lie over them. The blocks end each
        // flag before the next is set, so the two are never on together.
        const KivScopedValue<bool> farSides(renderer.fWidgetShading.farSidePass, true);
        renderer.InfiniteLightWidgetWalkDisplayListTree(root, true);
    }
    {
        const KivScopedValue<bool> nearSides(renderer.fWidgetShading.nearSidePass, true);
        renderer.InfiniteLightWidgetWalkDisplayListTree(root, true);
    }
    // The side passes can leave face culling on, which the drawing that follows should not
    // inherit.
    RCONTEXT()->DisableFaceCull();
}

}  // namespace

bool KivGLWidgetSceneRenderer::IsBoundToLiveScene() const {
    // The scene is held weakly, so this turns false by itself once its owner lets it go.
    return mRenderer.GetGLCamera() != nullptr && !mRenderer.fSceneDataSource.expired();
}

void KivGLWidgetSceneRenderer::ReleaseGPUResources() {
    mRenderer.ReleaseGPUResources();
    mCacher.ReleaseGPUResources();
}

void KivDrawInfiniteLightWidgetScene(const KivWidgetSceneEngine& engine,
                                     std::unique_ptr<KivIWidgetSceneRenderer>& slot,
                                     const boost::shared_ptr<TulCamera>& camera, RenderState& state,
                                     KivDisplayList* displayList,
                                     const boost::shared_ptr<TulISceneDataSource>& scene) {
    if (displayList == nullptr || displayList->root == nullptr || camera == nullptr) return;
    bool standIn = false;
    const KivScopedValue<bool> noShadows(ShadowsSwitch(engine, standIn), true);
    try {
        bool made = false;
        // A renderer counts as stale here when it has no camera, that is, before its first
        // binding.
        KivGLWidgetSceneRenderer& own = RendererIn(
            slot, made,
            [](const KivGLWidgetSceneRenderer& r) { return r.mRenderer.GetGLCamera() == nullptr; });
        KivGLRenderer& renderer = own.mRenderer;
        KivGLCacher& cacher = own.mCacher;
        // Walking the list and building textures and shaders happens only for a new renderer;
        // later draws reuse the result.
        if (made) {
            // This comes before the cache walks the list, so the lights are cached with the
            // identity matrix.
            ResetLightPlacements(*displayList);
            const StShadowsAndTexturesDisabled plain(true);
            renderer.BindEngineInfo(camera, &state, engine.supports);
            renderer.BindShaderTextureCacher(&cacher);
            cacher.BindEngine(engine.cacheEngine);
            cacher.fHardwareFlags = engine.supports;
            cacher.BindScene(displayList, scene);
            cacher.WalkDisplayListAndCache(false);
            cacher.BindRenderState(&state);
            cacher.MainSynchronizeTexturesAndShaders();
            ZeroCachedImageBasedLight(cacher);
            renderer.SetUseVertexBufferObjects(true);
            renderer.CurrentRenderMode() = WidgetSceneMode();
        } else {
            renderer.BindEngineInfo(camera, &state, engine.supports);
            // The state lives for one draw: the cache must not keep the last one's.
            cacher.BindRenderState(&state);
        }
        // The renderer keeps a pointer to the matrix, so it is stored beside the renderer rather
        // than in a local.
        own.extraModel = camera->GetExtraGlobalSceneTransformationSSE();
        renderer.fReflection.extraCameraMatrix = &own.extraModel;
        OpaqueDepthTestedState();
        ZeroCachedImageBasedLight(cacher);
        // A data source of another class casts to null, and IsBoundToLiveScene then gives false.
        renderer.fSceneDataSource =
            boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(scene);
        DrawInfiniteLightWidgetPasses(renderer, displayList->root);
    } catch (...) {
        writelog("Skipping the infinite light widget's scene: its cache failed.\n");
    }
}

void KivDrawImageBasedLightWidgetScene(const KivWidgetSceneEngine& engine,
                                       std::unique_ptr<KivIWidgetSceneRenderer>& slot,
                                       const boost::shared_ptr<TulCamera>& camera,
                                       const gml::Matrix4f& extraModel, KivDisplayList* displayList,
                                       const boost::shared_ptr<TulISceneDataSource>& scene) {
    // Unlike the infinite light's widget, this one draws with the engine's own render state and
    // cannot go on without it.
    if (displayList == nullptr || displayList->root == nullptr || camera == nullptr ||
        engine.engineRenderState == nullptr)
        return;
    bool standIn = false;
    // Optional so that it can be ended by hand before the drawing, ahead of the end of the
    // function.
    std::optional<KivScopedValue<bool>> noShadows;
    noShadows.emplace(ShadowsSwitch(engine, standIn), true);
    try {
        bool made = false;
        // Here a renderer is stale once the scene it last drew is gone, which is also the case for
        // one that has never drawn.
        KivGLWidgetSceneRenderer& own =
            RendererIn(slot, made, [](const KivGLWidgetSceneRenderer& r) {
                return r.mRenderer.fSceneDataSource.expired();
            });
        KivGLRenderer& renderer = own.mRenderer;
        KivGLCacher& cacher = own.mCacher;
        own.extraModel = extraModel;
        renderer.fReflection.extraCameraMatrix = &own.extraModel;
        const uint32_t texture = engine.imageBasedLightTexture;
        // The name must be nonzero and known to GL; the two failures are told apart further down
        // only for the log.
        const bool showsEnvironment =
            texture != kKivRendererNoTexture && glIsTexture(texture) == GL_TRUE;
        // The part's shaders sample the environment only when there is one to bind.
        cacher.fWidgetSettings.rendererSuppliedDiffuseMap =
            showsEnvironment ? kEnvironmentPart : "";
        {
            // Simple environment mapping applies to the synchronization in this block and ends
            // before the walk.
            const StSimpleEnvironmentMapping simple(true);
            renderer.BindEngineInfo(camera, engine.engineRenderState, engine.supports);
            renderer.BindShaderTextureCacher(&cacher);
            cacher.fHardwareFlags = engine.supports;
            cacher.BindScene(displayList, scene);
            cacher.BindRenderState(engine.engineRenderState);
            cacher.BindEngine(engine.cacheEngine);
            if (const auto& lights = cacher.ActiveLightCacher())
                if (const auto imageBased = lights->GetCachedIBL().lock())
                    imageBased->SetEngine(engine.cacheEngine);
            // Whether there is an environment to sample can change from one draw to the next, and
            // the shaders depend on it, so none are reused.
            cacher.fRecompileAllShaders = true;
            cacher.MainSynchronizeTexturesAndShaders();
            renderer.SetUseVertexBufferObjects(true);
            renderer.CurrentRenderMode() = WidgetSceneMode();
        }
        renderer.BindEngineInfo(camera, engine.engineRenderState, engine.supports);

        // Stays empty without a valid texture; the widget is still drawn, just without the
        // environment on its outer part.
        std::optional<ScopedEnvironmentOverride> environment;
        if (texture == kKivRendererNoTexture)
            writelog(
                "NOTE: No IBL texture - no need to texture the widget. widget should not be "
                "drawn at all, actually...\n");
        else if (!showsEnvironment)
            writelog("ERROR: Cached IBL texture ID is not a proper GL Texture!\n");
        else
            environment.emplace(renderer, engine);
        // Shadows are disabled only while the cache is synchronized; from here on the engine's
        // switch is no longer held.
        noShadows.reset();
        OpaqueDepthTestedState();
        renderer.fSceneDataSource =
            boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(scene);
        // Only the opaque walk is made, so no blending or side passes are needed.
        renderer.InfiniteLightWidgetWalkDisplayListTree(displayList->root, false);
        // Ends the override as soon as the walk is done; if the walk throws, unwinding does the
        // same.
        environment.reset();
        RCONTEXT()->DisableFaceCull();
    } catch (...) {
        writelog("Skipping the image-based light widget's scene: its cache failed.\n");
    }
}
