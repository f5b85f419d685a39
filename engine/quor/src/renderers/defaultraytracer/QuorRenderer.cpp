/*
 * Turns a render request into the checked form that renderPrivate expects. render tests the scene,
 * film and frame buffer, replaces a zero width by the whole buffer and cuts the region to the
 * buffer before it hands over. The setters decide what it finds: an object of another class leaves
 * its slot null, so the next render answers false.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderer.h"

#include <new>

#include "engine/quor/src/Core/QuorProgressCallback.h"
#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/scene/QuorScene.h"

namespace Quor {

constinit const Renderer::type_t Renderer::mType;

namespace {

// Cuts [start, start + size) to [0, limit), moving the image offset along with the start.
void CutToBuffer(int& start, int& size, int& offset, int limit) {
    // Start -10, size 50 and offset 0 become start 0, size 40 and offset 10, so the remaining
    // pixels keep their place in the full image.
    if (start < 0) {
        size += start;
        offset -= start;
        start = 0;
    }
    // With limit 100, start 80 and size 50 give size 20; start 120 gives size -20, which render
    // refuses after the cut.
    if (start + size > limit) size = limit - start;
}

}  // namespace

Renderer::Renderer() : mpFilm(new FilmBoxFilter1x1) {
    if (!mpFilm) throw std::bad_alloc();
}

Renderer::~Renderer() = default;

void Renderer::setFramebuffer(Ref<IFramebuffer> framebuffer) {
    mpFramebuffer = DynamicRefCast<Framebuffer>(framebuffer);
}

Ref<IFramebuffer> Renderer::getFramebuffer() const {
    return Ref<IFramebuffer>(mpFramebuffer.get());
}

void Renderer::setFilm(Ref<IFilm> film) {
    mpFilm = DynamicRefCast<Film>(film);
}

Ref<IFilm> Renderer::getFilm() const {
    return Ref<IFilm>(mpFilm.get());
}

bool Renderer::render(Ref<IScene> scene, int x, int y, int width, int height, int offsetX,
                      int offsetY, int fullWidth, int fullHeight, Ref<IProgressCallback> progress,
                      IRect2D* viewport, IRect2D* clip) {
    if (!scene || !mpFilm) return false;
    Framebuffer* framebuffer = mpFramebuffer.get();
    if (framebuffer == nullptr || !framebuffer->hasStorage()) return false;
    if (framebuffer->getDataType() != UNSIGNED_BYTE && framebuffer->getDataType() != FLOAT)
        return false;
    // A zero width alone asks for the whole buffer; a zero height with a positive width is refused
    // below.
    if (width == 0) {
        x = y = 0;
        width = fullWidth = framebuffer->getWidth();
        height = fullHeight = framebuffer->getHeight();
    }
    if (width <= 0 || height <= 0 || fullWidth <= 0 || fullHeight <= 0) return false;
    CutToBuffer(x, width, offsetX, framebuffer->getWidth());
    CutToBuffer(y, height, offsetY, framebuffer->getHeight());
    if (width <= 0 || height <= 0) return false;

    const Ref<Scene> concrete = DynamicRefCast<Scene>(scene);
    if (!concrete) return false;
    // The references keep film and frame buffer alive for the whole call.
    const Ref<Film> film = mpFilm;
    const Ref<Framebuffer> target = mpFramebuffer;
    return renderPrivate(concrete.get(), x, y, width, height, offsetX, offsetY, fullWidth,
                         fullHeight, progress.get(), viewport, clip);
}

}  // namespace Quor
