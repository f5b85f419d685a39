/*
 * Drives one render call from parameter values to finished tiles. Construction makes the
 * integrators first and then a block of render contexts that hold raw pointers to them. A render
 * then prepares scene, contexts, worker pool and film in that order, and picks a tile body by
 * camera and film type for the pool to run. The pool outlives the call, so each pointer lent to it
 * is taken back before returning. The noise threshold and sample limit are derived from one
 * parameter and recomputed at each change of it.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorDefaultRayTracer.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>

#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTileRender.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"
#include "engine/quor/src/scene/QuorScene.h"

namespace Quor {

// Constant-initialized, so the type is usable from other static initializers whatever order they
// run in.
constinit const DefaultRayTracer::type_t DefaultRayTracer::mType;

namespace {

// The render contexts' block: its count first, the contexts on the next 64-byte boundary.
constexpr std::size_t kContextOffset = 64;

// Rounds up, so a partial tile at the edge counts as a whole one: with 16-pixel tiles, 16 pixels
// give 31 / 16 = 1, 17 give 32 / 16 = 2, and 0 give 0.
int TilesFor(int pixels) {
    return (pixels + RenderContext::kTileSize - 1) / RenderContext::kTileSize;
}

// The film's rectangle by its edges: the given rectangle, or the whole image.
void EdgesOf(const IRect2D* rect, int fullWidth, int fullHeight, int edges[4]) {
    if (rect == nullptr) {
        edges[0] = edges[1] = 0;
        edges[2] = fullWidth;
        edges[3] = fullHeight;
        return;
    }
    // Position plus size becomes left, top, right, bottom: a 100 × 50 rectangle at (10, 20) gives
    // 10, 20, 110, 70.
    edges[0] = rect->getX();
    edges[1] = rect->getY();
    edges[2] = rect->getX() + rect->getWidth();
    edges[3] = rect->getY() + rect->getHeight();
}

}  // namespace

// The order of registration fixes the parameter indices, which must agree with the k…Param
// constants in the header. The integrators must exist before the contexts, which are handed their
// raw pointers.
DefaultRayTracer::DefaultRayTracer() {
    registerParam("max number of threads", &mnMaxThreads, 1, INTERP_VALUES);
    registerParam("force tree rebuild", &mbForceTreeRebuild, 1, INTERP_VALUES);
    registerParam("show adaptive tiling", &mbShowAdaptiveTiling, 1, INTERP_VALUES);
    registerParam("adaptive tiling threshold", &mfAdaptiveThreshold, 1, INTERP_VALUES);
    registerParam("use stack for recursion", &mbUseStackForRecursion, 1, INTERP_VALUES);
    setUpIntegrators();
    setUpRenderContexts();
    computeDerivedValues();
}

// Contexts go in reverse order of construction. The integrators they point to are members,
// destroyed only after this body, so they outlive the contexts.
DefaultRayTracer::~DefaultRayTracer() {
    for (int i = mnRenderContexts; i > 0; --i)
        mpRenderContexts[i - 1].~RenderContext();
    // The contexts start kContextOffset bytes into the allocation, so the pointer steps back to
    // the block's start before it is released.
    if (mpRenderContexts != nullptr)
        GlobalReleaseAligned(reinterpret_cast<unsigned char*>(mpRenderContexts) - kContextOffset);
}

void DefaultRayTracer::setUpIntegrators() {
    for (std::unique_ptr<ProgressiveIntegrator2D>& integrator : mpIntegrators) {
        integrator.reset(new ProgressiveIntegrator2D);
        if (integrator == nullptr) throw std::bad_alloc();
        integrator->setNumberOfSamples(kIntegratorSamples);
    }
}

// Makes one context per pool thread, whatever thread limit is set later, so raising "max number of
// threads" between renders needs no allocation. The limit itself starts at the full count.
void DefaultRayTracer::setUpRenderContexts() {
    ThreadLoopGroup* pool = ThreadLoopGroup::create(kPoolPriority);
    const int n = std::max(1, pool->getNumThreads());
    mnMaxThreads = n;
    quorlog("\tQUORLOG: Allocating Render Contexts for %d threads...\n", n);
    // One allocation holds the count in its first 64 bytes and the contexts behind it; four
    // contexts take 64 + 4 × sizeof(RenderContext) bytes.
    void* block = GlobalPlaceAligned(kContextOffset + sizeof(RenderContext) * n, kContextOffset);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<int32_t*>(block) = n;
    auto* contexts =
        reinterpret_cast<RenderContext*>(static_cast<unsigned char*>(block) + kContextOffset);
    int made = 0;
    try {
        // made counts only the finished contexts, so when a constructor throws, the handler
        // destroys exactly those. The members are still unset then, and the destructor of a
        // half-constructed renderer does not run, so the block has to be released here.
        for (; made < n; ++made)
            new (&contexts[made]) RenderContext();
    } catch (...) {
        while (made > 0)
            contexts[--made].~RenderContext();
        GlobalReleaseAligned(block);
        throw;
    }
    mpRenderContexts = contexts;
    mnRenderContexts = n;
    for (int i = 0; i < n; ++i)
        contexts[i].initialize(mpIntegrators[0].get(), mpIntegrators[1].get(),
                               mpIntegrators[2].get(), mpIntegrators[3].get(),
                               mpIntegrators[4].get());
    quorlog("\tQUORLOG: Setup Render Contexts for %d threads complete.\n", n);
}

// Capped at 1 but with no lower bound: 0.5 stays 0.5 and 4 becomes 1.
float DefaultRayTracer::NoiseThresholdFor(float t) {
    return std::min(1.0f, t);
}

// The limit falls with the square of the threshold: t = 1 gives 8192, t = 2 gives 2048. The floor
// of 0.25 keeps the divisor from reaching zero and caps the result at 8192 / 0.0625 = 131072. A
// large t such as 100 truncates 0.8192 to 0, which the outer max lifts to 1.
int DefaultRayTracer::MaxSamplesFor(float t) {
    const float m = std::max(0.25f, t);
    const float squared = m * m;
    return std::max(1, static_cast<int>(8192.0 / static_cast<double>(squared)));
}

void DefaultRayTracer::computeDerivedValues() {
    mNoiseThreshold = NoiseThresholdFor(mfAdaptiveThreshold);
    mMaxSamples = MaxSamplesFor(mfAdaptiveThreshold);
}

void DefaultRayTracer::onParamChange(int /*index*/) {
    computeDerivedValues();
}

void DefaultRayTracer::setNoiseThreshold(float threshold) {
    mfAdaptiveThreshold = threshold;
    computeDerivedValues();
}

int DefaultRayTracer::getThreadCount() const {
    // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when its
    // bounds cross. With 8 contexts a setting of 0 gives 1 and 12 gives 8.
    return std::clamp(static_cast<int>(mnMaxThreads), 1, std::max(1, mnRenderContexts));
}

RenderContext* DefaultRayTracer::getRenderContext(int i) const {
    return i >= 0 && i < mnRenderContexts ? &mpRenderContexts[i] : nullptr;
}

// Reached through the pool, where renderPrivate registers this object for the length of a render.
// It covers all contexts, including those beyond the current thread count.
void DefaultRayTracer::OnAbort() {
    for (int i = 0; i < mnRenderContexts; ++i)
        mpRenderContexts[i].abort();
}

bool DefaultRayTracer::renderPrivate(Scene* scene, int x, int y, int width, int height, int offsetX,
                                     int offsetY, int fullWidth, int fullHeight,
                                     IProgressCallback* progress, IRect2D* viewport,
                                     IRect2D* clip) {
    Film* film = mpFilm.get();
    Framebuffer* framebuffer = mpFramebuffer.get();
    if (scene == nullptr || film == nullptr || framebuffer == nullptr) return false;
    // Must come before the camera is fetched and the contexts are prepared, because both use the
    // scene in its prepared state for this image size.
    if (!scene->prepareToRender(fullWidth, fullHeight)) return false;
    const Camera* camera = scene->getCameraPtr();
    if (camera == nullptr) return false;

    const int threads = getThreadCount();
    for (int t = 0; t < threads; ++t) {
        quorlog("\tQUORLOG: Preparing Thread %d...\n", t);
        // Each context gets the same region and settings. A failure returns before the pool has
        // been given any pointer, so nothing needs undoing. At the default threshold of 1 the
        // value passed is 1 / 25.6 = 0.0390625.
        if (!mpRenderContexts[t].prepareRender(
                x, y, width, height, offsetX, offsetY, fullWidth, fullHeight, scene, framebuffer,
                mbUseStackForRecursion, mbShowAdaptiveTiling,
                mNoiseThreshold / kNoiseThresholdScale, mMaxSamples)) {
            quorlog("\tQUORLOG: ERROR: Thread #%d Failed To Prepare Render, ABORTING!\n", t);
            return false;
        }
    }

    quorlog("\tQUORLOG: Preparing Loop Group of %d threads...\n", threads);
    ThreadLoopGroup* pool = ThreadLoopGroup::create();
    // Limits the pool to the contexts just prepared; a worker beyond that number would use a
    // context that was not set up for this render.
    pool->setMaxThreads(threads);
    pool->setProgressCallback(progress);
    pool->setOnAbortFunction(this);

    quorlog("\tQUORLOG: Initializing Film class for rendering...\n");
    if (!film->prepare(threads, fullWidth, fullHeight, camera->getNumberOfViews(),
                       camera->getHorizontalSideBySide())) {
        quorlog("\tQUORLOG: ERROR: the film could not make its filters.\n");
        // The pool is shared by the whole process and would otherwise keep pointers to this call's
        // callback and to this renderer.
        pool->setProgressCallback(nullptr);
        pool->setOnAbortFunction(nullptr);
        return false;
    }
    int edges[4];
    EdgesOf(viewport, fullWidth, fullHeight, edges);
    film->setViewportRect(edges[0], edges[1], edges[2], edges[3]);
    EdgesOf(clip, fullWidth, fullHeight, edges);
    film->setClippingRect(edges[0], edges[1], edges[2], edges[3]);
    quorlog("\tQUORLOG: Lenticular views - %d\n", camera->getNumberOfViews());

    // The concrete camera type selects the renderView instantiation, so the tile code is compiled
    // for that camera; other cameras go through the Camera base class.
    if (const auto* perspective = dynamic_cast<const PerspectiveCamera*>(camera)) {
        quorlog("\tQUORLOG: Rendering with Perspective Camera...\n");
        renderView(width, height, *perspective);
    } else if (const auto* orthographic = dynamic_cast<const OrthographicCamera*>(camera)) {
        quorlog("\tQUORLOG: Rendering with Orthographic Camera...\n");
        renderView(width, height, *orthographic);
    } else {
        renderView(width, height, *camera);
    }
    pool->setProgressCallback(nullptr);
    pool->setOnAbortFunction(nullptr);
    return true;
}

// Defined in this source file only, so the instantiations are limited to the camera types
// renderPrivate passes.
template <class CameraType>
void DefaultRayTracer::renderView(int width, int height, const CameraType& camera) {
    ThreadLoopGroup* pool = ThreadLoopGroup::create();
    Framebuffer* framebuffer = mpFramebuffer.get();
    Film* film = mpFilm.get();
    framebuffer->updateProgressSnapshot();
    const RenderContext& first = mpRenderContexts[0];
    quorlog("\tQUORLOG: Launching RENDER Threads (Backface culling - %d, Clipping - %d) ... \n",
            first.isBackfaceCulling() ? 1 : 0, first.getClipper() != nullptr ? 1 : 0);
    // The pool's loop index runs over these tiles: a 100 × 50 region has 7 × 4 = 28.
    const int tiles = TilesFor(width) * TilesFor(height);
    quorlog("\tQUORLOG: Tiles to process %d\n", tiles);

    // The 1 × 1 box film gets a body specialized for both camera and filter; any other film takes
    // the general body, where CameraType no longer matters.
    if (dynamic_cast<FilmBoxFilter1x1Inc*>(film) != nullptr) {
        TileRender<CameraType, BoxFilter1x1Inc> body(&camera, film, mpRenderContexts);
        // The body lives on this stack frame, so it is detached from the pool before the scope
        // ends.
        pool->setThreadFunction(&body);
        pool->run(0, tiles, false, 0);
        pool->setThreadFunction(nullptr);
    } else {
        DefaultTileRender body(&camera, film, mpRenderContexts);
        pool->setThreadFunction(&body);
        pool->run(0, tiles, false, 0);
        pool->setThreadFunction(nullptr);
    }
    quorlog("\tQUORLOG: Threads are done\n");
    updateTimeStamp();
    // In std::clock ticks, so it compares only with other std::clock values. A cancelled render
    // updates it too.
    mnLastRenderTime = static_cast<int64_t>(std::clock());
}

}  // namespace Quor
