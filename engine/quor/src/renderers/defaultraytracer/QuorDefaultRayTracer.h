#pragma once
// Quor::DefaultRayTracer ("DefaultRayTracer"), the ray tracer's renderer. One render call is
// one view of one progressive pass over a rectangular region: the scene prepares its camera
// for the image, every worker's render context is prepared, the film sets up its per-thread
// filters and rectangles, and the worker pool renders the region's 16 × 16 tiles, one index
// at a time, while the calling thread polls the progress callback. A cancel stops the handing
// out of tiles and raises every context's abort flag, so tiles in progress stop after their
// current quad; the render still answers true.
//
// Parameters (in this order): "max number of threads" (int, the processor count; values
// outside 1 … processors are clamped when a render starts), "force tree rebuild" (bool,
// false, stored only), "show adaptive tiling" (bool, false), "adaptive tiling threshold"
// (float, 1.0) and "use stack for recursion" (bool, false: true picks the primitive
// collection's recursive walks). From the threshold t: noise threshold min(1, t) and sample
// limit max(1, trunc(8192 / max(0.25, t)²)); every context gets the noise threshold / 25.6.
//
// All per-thread state (one render context per processor, five progressive integrators of 64
// samples) is made at construction; a render allocates nothing per tile or pixel. One render
// at a time per process: the worker pool is process-wide.

#include <cstdint>
#include <memory>

#include "engine/quor/src/Core/QuorOnAbortFunction.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderer.h"

namespace Quor {

class ProgressiveIntegrator2D;
class RenderContext;

class DefaultRayTracer : public Renderer, public OnAbortFunction {
  public:
    struct type_t : ConcreteAssetType<DefaultRayTracer, Renderer, "DefaultRayTracer"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr int kIntegratorSamples = 64;
    static constexpr int kPoolPriority = 2;
    // Each context's noise threshold is the renderer's divided by this.
    static constexpr float kNoiseThresholdScale = 25.6f;

    // Parameter indices.
    static constexpr int kMaxThreadsParam = 0;
    static constexpr int kForceTreeRebuildParam = 1;
    static constexpr int kShowAdaptiveTilingParam = 2;
    static constexpr int kAdaptiveThresholdParam = 3;
    static constexpr int kUseStackForRecursionParam = 4;

    // Throws std::bad_alloc without memory for its contexts or integrators.
    DefaultRayTracer();
    ~DefaultRayTracer() override;

    // Nothing to free.
    void clearTemporaryMemory() override {}
    // Recomputes the derived values, whatever the index.
    void onParamChange(int index) override;
    // Raises the abort flag of every context a render may use.
    void OnAbort() override;

    // Sets "adaptive tiling threshold" without the parameter table and recomputes.
    void setNoiseThreshold(float threshold);
    float getNoiseThreshold() const { return mNoiseThreshold; }
    int getMaxSamples() const { return mMaxSamples; }
    // The number of contexts a render uses: "max number of threads" clamped to 1 … contexts.
    int getThreadCount() const;
    int getNumberOfRenderContexts() const { return mnRenderContexts; }
    // Null outside 0 … getNumberOfRenderContexts() − 1.
    RenderContext* getRenderContext(int i) const;
    // The derived values of a threshold t.
    static float NoiseThresholdFor(float t);
    static int MaxSamplesFor(float t);

  protected:
    bool renderPrivate(Scene* scene, int x, int y, int width, int height, int offsetX, int offsetY,
                       int fullWidth, int fullHeight, IProgressCallback* progress,
                       IRect2D* viewport, IRect2D* clip) override;

  private:
    void setUpIntegrators();
    void setUpRenderContexts();
    void computeDerivedValues();
    template <class CameraType>
    void renderView(int width, int height, const CameraType& camera);

    RenderContext* mpRenderContexts = nullptr;  // owned block of mnRenderContexts
    int32_t mnRenderContexts = 0;
    std::unique_ptr<ProgressiveIntegrator2D> mpIntegrators[5];
    bool mbForceTreeRebuild = false;
    int32_t mnMaxThreads = 1;
    bool mbShowAdaptiveTiling = false;
    bool mbUseStackForRecursion = false;
    float mfAdaptiveThreshold = 1.0f;
    float mNoiseThreshold = 1.0f;
    int32_t mMaxSamples = 8192;
};

}  // namespace Quor
