#pragma once
// Stand-ins for the ray tracer's renderer and frame-buffer statistics, for tests of what
// the bridge hands to them: the renderer records every render call and may paint the
// frame buffer it was given; the statistics frame buffer answers a tile map chosen by the
// test.

#include <functional>
#include <optional>
#include <vector>

#include "engine/quor/src/Core/QuorProgressCallback.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIRenderer.h"
#include "engine/quor/src/scene/QuorIScene.h"

struct RenderCall {
    int x, y, width, height, offsetX, offsetY, fullWidth, fullHeight;
    bool progress;
    std::optional<Quor::IRect2D> viewport;
    std::optional<Quor::IRect2D> clip;
};

class FakeQuorRenderer final : public Quor::IRenderer, public Quor::ParameterCollection {
  public:
    void setFilm(Quor::Ref<Quor::IFilm> film) override { mFilm = film; }
    Quor::Ref<Quor::IFilm> getFilm() const override { return mFilm; }
    void setFramebuffer(Quor::Ref<Quor::IFramebuffer> framebuffer) override {
        mFramebuffer = framebuffer;
    }
    Quor::Ref<Quor::IFramebuffer> getFramebuffer() const override { return mFramebuffer; }
    bool render(Quor::Ref<Quor::IScene>, int x, int y, int width, int height, int offsetX,
                int offsetY, int fullWidth, int fullHeight,
                Quor::Ref<Quor::IProgressCallback> progress, Quor::IRect2D* viewport,
                Quor::IRect2D* clip) override {
        RenderCall call{x,         y,          width,
                        height,    offsetX,    offsetY,
                        fullWidth, fullHeight, progress.get() != nullptr,
                        {},        {}};
        if (viewport != nullptr) call.viewport = *viewport;
        if (clip != nullptr) call.clip = *clip;
        calls.push_back(call);
        if (paint) paint(*mFramebuffer);
        return results.empty() ? true : results[(calls.size() - 1) % results.size()];
    }

    std::vector<RenderCall> calls;
    std::vector<bool> results;  // answers in turn; empty: always true
    std::function<void(Quor::IFramebuffer&)> paint;

  private:
    Quor::Ref<Quor::IFilm> mFilm;
    Quor::Ref<Quor::IFramebuffer> mFramebuffer;
};

// A frame buffer whose tile statistics are the test's.
class FakeStatsFramebuffer final : public Quor::Framebuffer {
  public:
    FakeStatsFramebuffer(int across, int down, std::vector<bool> active)
        : mAcross(across), mDown(down), mActive(std::move(active)) {}
    int getTilesAcross() const override { return mAcross; }
    int getTilesDown() const override { return mDown; }
    bool getTileActive(int tx, int ty) const override {
        return mActive[static_cast<size_t>(ty) * mAcross + tx];
    }
    float getPercentDone() override { return 42.0f; }
    float getSecondsRemaining() override { return 3.0f; }
    float getTotalTileTime() override { return 7.0f; }
    float getEstimatedTotalTime() override { return 10.0f; }

  private:
    int mAcross;
    int mDown;
    std::vector<bool> mActive;
};
