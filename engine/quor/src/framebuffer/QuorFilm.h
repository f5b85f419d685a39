#pragma once
// The film base and the filter-owning film template. A film holds the parameters shared by all
// film types ("Zoom Factor", "Blending", "Blend Iteration"), a viewport and a clipping
// rectangle, and one reconstruction filter per render thread (QuorFilmFilter.h). The renderer
// prepares the film before every render and then hands filter t to worker thread t.
//
// The viewport and clipping rectangles, whenever they are set, reach every filter at once (the
// incremental filter refreshes its scales from the viewport), so each region of a multi-region
// render samples and writes only its own part. prepare resets all of them to the full frame.
//
// Filters live until the thread count changes or the film goes; nothing per tile is allocated.
// Everything here runs on the application's or renderer's thread between renders.

#include <cstdint>
#include <new>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/framebuffer/QuorFilmFilter.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"

namespace Quor {

class Film : public Asset, public ParameterCollection, public virtual IFilm {
  public:
    struct type_t : AbstractAssetType<Film, Asset, "Film"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr int kMaxZoomFactor = 6;

    ~Film() override;

    void setBlendRender(bool on) override { mbBlending = on; }
    void setBlendIteration(int iteration) override { mnBlendIteration = iteration; }
    int getMaxZoomFactor() const override { return kMaxZoomFactor; }
    int setZoomFactor(int zoom) override;
    int getZoomFactor() const override { return mnZoomFactor; }
    void setViewportRect(int left, int top, int right, int bottom) override;
    void setClippingRect(int left, int top, int right, int bottom) override;

    // One filter per thread for a render of width × height image pixels with the camera's
    // views; all rectangles become the full frame. False when the filters cannot be made, and
    // the film then has none.
    virtual bool prepare(int threadCount, int width, int height, int viewCount,
                         bool sideBySide) = 0;
    // The filter of thread t of the last prepare; null outside 0 … getNumberOfFilters() − 1.
    virtual FilmFilter* getFilter(int thread) = 0;
    virtual int getNumberOfFilters() const = 0;

    bool getBlendRender() const { return mbBlending; }
    int getBlendIteration() const { return mnBlendIteration; }
    const IRect2D& getViewportRect() const { return mViewportRect; }
    const IRect2D& getClippingRect() const { return mClippingRect; }

  protected:
    Film();
    Film(const Film&) = delete;
    Film& operator=(const Film&) = delete;

    int32_t mnBlendIteration = 0;
    int32_t mnZoomFactor = 1;
    bool mbBlending = false;
    IRect2D mViewportRect;
    IRect2D mClippingRect;
};

// A film whose filters are of class Filter. Derived films hook into prepare before and after
// each filter's initialize.
template <class Filter>
class FilterFilm : public Film {
  public:
    ~FilterFilm() override { destroyFilters(); }

    bool prepare(int threadCount, int width, int height, int viewCount, bool sideBySide) override {
        mViewportRect = IRect2D(0, 0, width, height);
        mClippingRect = IRect2D(0, 0, width, height);
        if (threadCount != mnNumFilters && !makeFilters(threadCount)) return false;
        for (int t = 0; t < mnNumFilters; ++t) {
            Filter& filter = mpFilters[t];
            beforeInitialize(filter, t);
            filter.initialize(width, height, viewCount, sideBySide);
            filter.setClip(mClippingRect);
            filter.setViewport(mViewportRect);
        }
        for (int t = 0; t < mnNumFilters; ++t)
            afterInitialize(mpFilters[t], t);
        return true;
    }

    FilmFilter* getFilter(int thread) override { return typedFilter(thread); }
    int getNumberOfFilters() const override { return mnNumFilters; }

    Filter* typedFilter(int thread) {
        return thread >= 0 && thread < mnNumFilters ? &mpFilters[thread] : nullptr;
    }

  protected:
    FilterFilm() = default;

    // The film's own hand-over to the filter of thread t, around its initialize.
    virtual void beforeInitialize(Filter&, int /*thread*/) {}
    virtual void afterInitialize(Filter&, int /*thread*/) {}

    int32_t mnNumFilters = 0;
    Filter* mpFilters = nullptr;

  private:
    // A filter that finds no memory for its buffers throws std::bad_alloc; the film then keeps
    // no filters at all.
    bool makeFilters(int count) {
        destroyFilters();
        if (count <= 0) return count == 0;
        void* block = GlobalPlaceAligned(sizeof(Filter) * static_cast<std::size_t>(count),
                                         alignof(Filter) > 16 ? alignof(Filter) : 16);
        if (block == nullptr) return false;
        Filter* filters = static_cast<Filter*>(block);
        int made = 0;
        try {
            for (; made < count; ++made)
                new (&filters[made]) Filter();
        } catch (const std::bad_alloc&) {
            while (made > 0)
                filters[--made].~Filter();
            GlobalReleaseAligned(block);
            return false;
        }
        mpFilters = filters;
        mnNumFilters = count;
        return true;
    }

    void destroyFilters() {
        for (int t = mnNumFilters; t > 0; --t)
            mpFilters[t - 1].~Filter();
        GlobalReleaseAligned(mpFilters);
        mpFilters = nullptr;
        mnNumFilters = 0;
    }
};

}  // namespace Quor
