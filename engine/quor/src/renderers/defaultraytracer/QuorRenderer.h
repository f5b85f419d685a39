#pragma once
// Quor::Renderer: the abstract base of the renderers. It holds the film and the frame buffer
// a render writes through, checks a render request, fills in its defaults and hands it to the
// derived renderer's renderPrivate. A new renderer has a fresh one-sample box film
// ("FilmBoxFilter1x1") and no frame buffer.
//
// A request is refused (false, nothing touched) without a scene of the scene class, without a
// film, without a frame buffer with pixels of 8-bit or float channels, for an empty or
// negative size, or when the region does not overlap the frame buffer. A region that sticks
// out of the frame buffer is cut to it (its image offset moved along), so no write lands
// outside the buffer.
//
// Films and frame buffers are set on the application's thread between renders.

#include <cstdint>

#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIRenderer.h"

namespace Quor {

class Film;
class Framebuffer;
class Scene;

class Renderer : public Asset,
                 public ParameterCollection,
                 public TimeStampedObject,
                 public virtual IRenderer {
  public:
    struct type_t : AbstractAssetType<Renderer, Asset, "Renderer"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ~Renderer() override;

    // Keep the object when it is of the concrete class, else clear the slot.
    void setFramebuffer(Ref<IFramebuffer> framebuffer) override;
    Ref<IFramebuffer> getFramebuffer() const override;
    void setFilm(Ref<IFilm> film) override;
    Ref<IFilm> getFilm() const override;
    bool render(Ref<IScene> scene, int x, int y, int width, int height, int offsetX, int offsetY,
                int fullWidth, int fullHeight, Ref<IProgressCallback> progress, IRect2D* viewport,
                IRect2D* clip) override;
    virtual void clearTemporaryMemory() = 0;

    Film* getFilmPtr() const { return mpFilm.get(); }
    Framebuffer* getFramebufferPtr() const { return mpFramebuffer.get(); }
    // The processor clock when the last view was finished; 0 before.
    int64_t getLastRenderTime() const { return mnLastRenderTime; }

  protected:
    // Throws std::bad_alloc when the default film cannot be made.
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Renders a checked request: scene, film and frame buffer present, the region non-empty
    // and inside the frame buffer.
    virtual bool renderPrivate(Scene* scene, int x, int y, int width, int height, int offsetX,
                               int offsetY, int fullWidth, int fullHeight,
                               IProgressCallback* progress, IRect2D* viewport, IRect2D* clip) = 0;

    int64_t mnLastRenderTime = 0;
    Ref<Film> mpFilm;
    Ref<Framebuffer> mpFramebuffer;
};

}  // namespace Quor
