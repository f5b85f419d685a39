#pragma once
// The application's view of a renderer: the object that renders a scene into a frame buffer
// through a film. The application creates it by type name (IContext::createRenderer with
// "DefaultRayTracer"), configures it through named parameters, gives it a film (optional: a
// one-sample box film is there from the start) and a frame buffer, then calls render once per
// view and progressive pass, on its own thread.
//
// render's integers: (x, y, width, height) is the region to render in frame-buffer pixels;
// (offsetX, offsetY) is where that region lies in the full image of fullWidth × fullHeight
// pixels. Width 0 renders the whole frame buffer as one image. The viewport and clipping
// rectangles (image pixels, either may be null for the whole image) bound what the film
// samples and writes, so side-by-side views rendered one after the other keep to their parts.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IFilm;
class IFramebuffer;
class IProgressCallback;
class IRect2D;
class IScene;

class IRenderer : public virtual IParameterCollection {
  public:
    ~IRenderer() override = default;

    virtual void setFilm(Ref<IFilm> film) = 0;
    virtual Ref<IFilm> getFilm() const = 0;
    virtual void setFramebuffer(Ref<IFramebuffer> framebuffer) = 0;
    virtual Ref<IFramebuffer> getFramebuffer() const = 0;
    // True when a view was rendered, a cancelled one included.
    virtual bool render(Ref<IScene> scene, int x, int y, int width, int height, int offsetX,
                        int offsetY, int fullWidth, int fullHeight, Ref<IProgressCallback> progress,
                        IRect2D* viewport, IRect2D* clip) = 0;
};

}  // namespace Quor
