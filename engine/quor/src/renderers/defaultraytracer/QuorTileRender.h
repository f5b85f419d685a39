#pragma once
// The renderer's loop bodies for the worker pool: index i is tile i of the region, rendered by
// worker t with render context t and the film's filter t. TileRender reaches the camera and
// the filter through their concrete classes, so that the progressive pass of the usual film
// and cameras calls them directly; DefaultTileRender serves any film and any camera through
// their base classes. Both live on the renderer's stack for one run; the contexts, film and
// camera they borrow outlive it.

#include "engine/quor/src/Core/QuorLoopThreadFunction.h"
#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmFilter.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderTile.h"

namespace Quor {

template <class CameraType, class Filter>
class TileRender : public LoopThreadFunction {
  public:
    TileRender(const CameraType* camera, Film* film, RenderContext* contexts)
        : mpCamera(camera), mpFilm(film), mpRenderContexts(contexts) {}

    void runIndex(int thread, int index) override {
        if (Filter* filter = dynamic_cast<Filter*>(mpFilm->getFilter(thread)))
            mpRenderContexts[thread].renderTile(index, *filter, *mpCamera);
    }

  private:
    const CameraType* mpCamera;
    Film* mpFilm;
    RenderContext* mpRenderContexts;
};

class DefaultTileRender : public LoopThreadFunction {
  public:
    DefaultTileRender(const Camera* camera, Film* film, RenderContext* contexts)
        : mpCamera(camera), mpFilm(film), mpRenderContexts(contexts) {}

    void runIndex(int thread, int index) override {
        if (FilmFilter* filter = mpFilm->getFilter(thread))
            mpRenderContexts[thread].renderTile(index, *filter, *mpCamera);
    }

  private:
    const Camera* mpCamera;
    Film* mpFilm;
    RenderContext* mpRenderContexts;
};

}  // namespace Quor
