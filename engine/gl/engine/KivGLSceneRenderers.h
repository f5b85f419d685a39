#pragma once
// The GL scene renderers of one engine and what the engine binds into them each frame: the GL
// scene renderer with its three render passes and companion drawing parts, the GPU resource
// cache it draws from, the texture-space (UV), planar-reflection and volume renderers, the
// rasterizer of reverse-projection painting, the image interpolator of the background edits,
// the display list's ground plane and the transparent triangles' re-sort mark.
//
// Ownership: every renderer is owned here and lent to the others as a raw pointer; the scene
// renderer borrows the cache, the reflection renderer borrows the scene renderer, and the
// scene renderer lets go of the cache before the cache goes. The passes and the answers to the
// renderers (KivIGLRendererEngine, given at construction) live as long as the stage; the other
// renderers are made by the engine's GL paths on first use and stay null until then. The
// ground plane mesh is the display list's, borrowed for one frame. The frame context
// (KivGLFrameContext.h) is passed into every call that binds it and never kept, except the
// interpolator's view of the bound render state, which the context holds at a fixed address.
//
// Threads: the host's calling thread only, one call at a time, with the engine's GL context
// current for every call that touches GL objects (the binds, the releases, the makes).
//
// Errors: makes throw std::bad_alloc and what the renderers' constructors throw, except those
// that say they leave the renderer null; a release swallows nothing, so ExceptionOGL reaches
// the engine's release, which logs it.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/gl/engine/KivOwnedComponent.h"
#include "engine/gl/engine/KivRenderPass.h"
#include "engine/gl/renderer/KivGLScenePassParts.h"
#include "engine/gl/renderer/KivRenderMode.h"

class KivAcceleratedUVRenderer;
class KivGLCacher;
class KivGLPlanarReflectionRenderer;
class KivGLRenderer;
class KivGLVolumeRenderer;
class KivIGLRendererEngine;
class KivIGLCacheEngine;
class KivImageInterpolator;
class KivMasterRenderer;
class KivSimpleRasterizer;
class TulISceneDataSource;
struct KivDisplayList;
struct KivGLFrameContext;
struct KivHardwareSupportFlags;
struct KivMesh;
struct RenderDrawBuffer;
struct RenderRecord;
struct RenderState;
struct MultiViewState;

class KivGLSceneRenderers {
  public:
    // Makes the three passes; services answer the renderers' questions to the engine.
    explicit KivGLSceneRenderers(std::unique_ptr<KivIGLRendererEngine> services);
    ~KivGLSceneRenderers();
    KivGLSceneRenderers(const KivGLSceneRenderers&) = delete;
    KivGLSceneRenderers& operator=(const KivGLSceneRenderers&) = delete;

    // ----- What the stage holds, borrowed (null until made) ----------------------------------
    KivGLRenderer* GL() const { return fOpenGLRenderer.get(); }
    KivGLCacher* Cacher() const { return fShaderTextureCacher.get(); }
    KivGLVolumeRenderer* Volume() const { return fVolumeRenderer.get(); }
    const boost::shared_ptr<KivAcceleratedUVRenderer>& UV() const { return fUVRenderer; }
    KivGLPlanarReflectionRenderer* PlanarReflection() const {
        return fPlanarReflectionGLRenderer.get();
    }
    KivSimpleRasterizer* PaintRasterizer() const { return fPaintRasterizer.get(); }
    KivIGLRendererEngine* Services() const { return fRendererServices.get(); }
    const KivGLRenderPasses& Passes() const { return fRenderPasses; }
    // The interpolator when one was made; GetInterpolator makes it.
    KivImageInterpolator* ExistingInterpolator() const { return fMainImageInterpolator.get(); }
    // The GL name of the active light cacher's image-based-light texture, and of the scene
    // renderer's current background texture; kInvalidGLName for none.
    uint32_t CachedIBLTextureID() const;
    uint32_t BackgroundTextureID() const;
    // The display list's ground plane taken for this frame; null without one.
    KivMesh* GroundPlaneMesh() const { return fGroundPlaneMesh; }
    void TakeGroundPlane(KivDisplayList* displayList);
    // Set when the transparent triangles were rebuilt or the camera moved; the scene renderer
    // holds its address, sorts them again while it is set and then clears it.
    uint8_t& TransparencyStateChanged() { return fTransparencyStateChanged; }

    // ----- Making -----------------------------------------------------------------------------
    // The scene renderer, made when absent. Throws std::bad_alloc.
    KivGLRenderer& MakeGLRendererIfAbsent();
    // As above, with the renderer left null when it cannot be made.
    bool TryMakeGLRenderer();
    // The UV renderer made for record when absent (left null when it cannot be made), then
    // bound to record.
    void MakeUVRendererFor(RenderRecord* record);
    // The planar-reflection renderer over the scene renderer, when absent.
    void MakePlanarReflectionRendererIfAbsent();
    // The cache made, or kept with its material cache marked uninitialised.
    KivGLCacher& RenewCacher();
    // The cache bound to the engine, the frame and its supports; the scene renderer bound to
    // the cache, the services and the pass parts, with vertex buffer objects unless disabled.
    void BindCacherAndRenderer(KivIGLCacheEngine& engine, const KivGLFrameContext& frame,
                               const boost::weak_ptr<TulISceneDataSource>& scene,
                               const KivHardwareSupportFlags* supports, bool useVertexBuffers);
    // The cache goes (a failed GL initialisation); the scene renderer lets go of it first.
    void DropCacher();
    // A ready volume renderer registered with the scene renderer, or none when the card
    // cannot draw volumes or the renderer fails to initialise.
    void PrepareVolumeRenderer(const KivGLFrameContext& frame,
                               const KivHardwareSupportFlags* supports);
    // The reverse-projection painter, made when absent, drawing into buffer.
    void BindPaintRasterizer(RenderDrawBuffer* buffer);
    // The interpolator, made on first use over the frame's render state, its GPU blend asking
    // masterSource for the multi-pass renderer; published process-wide (null when it cannot
    // be made).
    KivImageInterpolator* GetInterpolator(
        const KivGLFrameContext& frame,
        const std::function<KivMasterRenderer*()>& masterSource) const;

    // ----- Binding ----------------------------------------------------------------------------
    // The renderers and the cache re-bound to the frame after a texture update or a new
    // frame: record, cameras, state, supports, the UV and paint renderers, the cross section.
    void Synchronize(const KivGLFrameContext& frame,
                     const boost::weak_ptr<TulISceneDataSource>& scene,
                     const KivHardwareSupportFlags* supports);
    // The frame's inputs bound into the scene renderer before a frame's views are drawn.
    void BindFrameInputs(const KivGLFrameContext& frame,
                         const boost::shared_ptr<MultiViewState>& multiView,
                         KivImageInterpolator* interpolator);
    // The frame's cross section bound into the scene renderer, when there is one.
    void BindCrossSection(const KivGLFrameContext& frame);
    // The scene renderer re-sorts the transparent triangles while the stage's mark is set.
    void BindVisibilitySortMark();
    // The transparent-triangle list rebuilt when the cache marked it dirty, outside picture
    // in picture and texture-space passes.
    void RebuildTransparencyIfDirty(const KivGLFrameContext& frame);
    // Every pass reset; then the pass that draws kind (null for another kind).
    void ResetPasses();
    KivRenderPass* PassFor(KivRenderModeKind kind);
    // The passes bound into the scene renderer, filled, wireframe, point.
    void BindPassSequence();

    // ----- Release ----------------------------------------------------------------------------
    // The GL objects of the scene renderer; of the volume renderer; of the interpolator and
    // the reflection renderer; of the cache: each in the current context, the objects stay.
    // The engine's release runs them in its own order, between its other components.
    void ReleaseSceneRendererGLObjects();
    void ReleaseVolumeGLObjects();
    void ReleaseInterpolatorAndReflectionGLObjects();
    void ReleaseCacherGLObjects();
    // The UV renderer's GL objects and the cache's shaders and textures.
    void ReleaseShadersAndTextures();
    // The engine's end, each step logged: the UV renderer, then the scene renderer let go of
    // the cache, the cache, the scene renderer and the rasterizer; the volume renderer; the
    // reflection renderer (its destructor does not touch the scene renderer it borrowed); the
    // passes. The interpolator stays until DropInterpolator.
    void ShutDownSceneRenderer();
    void DeleteVolumeRenderer();
    void DeletePlanarReflectionRenderer();
    void DeleteRenderPasses();
    void DropInterpolator();

  private:
    KivGLRenderPasses fRenderPasses;
    std::unique_ptr<KivIGLRendererEngine> fRendererServices;
    KivGLScenePassParts fScenePassParts;
    std::unique_ptr<KivGLRenderer> fOpenGLRenderer;
    std::unique_ptr<KivGLCacher> fShaderTextureCacher;
    boost::shared_ptr<KivAcceleratedUVRenderer> fUVRenderer;
    std::unique_ptr<KivGLPlanarReflectionRenderer> fPlanarReflectionGLRenderer;
    std::unique_ptr<KivGLVolumeRenderer> fVolumeRenderer;
    KivOwnedComponent<KivSimpleRasterizer> fPaintRasterizer = KivNoComponent<KivSimpleRasterizer>();
    mutable std::unique_ptr<KivImageInterpolator> fMainImageInterpolator;
    KivMesh* fGroundPlaneMesh = nullptr;
    uint8_t fTransparencyStateChanged = 0;
};
