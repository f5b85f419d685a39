// The engine under a host that refuses one allocation: a frame of the demo scene, on a fresh
// engine, is rendered once with each of the frame's allocations failing in turn. Every
// failure must reach the host as out of memory, the engine must give back all it took, and
// the next frame on the same engine must show what a fresh engine shows.
//
// The sweep is cut into shards, each its own test, so that the test runner spreads it over
// the processors; shard s fails the requests whose index is s modulo the shard count.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostProgress.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"

namespace {

using namespace marvane_host;

constexpr int kShards = 8;
constexpr int16_t kHostOutOfMemory = -108;

// The record's allocation hook: the host's own, except that the request with the given
// index (from 0, counted from the last Restart) is refused. The engine calls it under its
// allocator lock, from any of its threads.
class FailingHook {
  public:
    static constexpr int64_t kNever = -1;

    static void Restart(int64_t failing) {
        sRequests.store(0);
        sFailing.store(failing);
        sFailed.store(false);
    }
    static int64_t Requests() { return sRequests.load(); }
    static bool Failed() { return sFailed.load(); }

    static void* Allocate(uint64_t size, const char* file, int32_t line, bool throwFlag) {
        if (sRequests.fetch_add(1) == sFailing.load()) {
            sFailed.store(true);
            return nullptr;
        }
        return HostAllocate(size, file, line, throwFlag);
    }

  private:
    static inline std::atomic<int64_t> sRequests{0};
    static inline std::atomic<int64_t> sFailing{kNever};
    static inline std::atomic<bool> sFailed{false};
};

// A small picture, with enough passes that two renders of it differ by sampling noise only.
RenderOptions SmallDemoFrame() {
    RenderOptions options;
    options.width = 32;
    options.height = 24;
    options.passes = 8;
    options.camera = DemoCamera();
    return options;
}

// The largest difference of the mean of a channel over a block of 8 × 8 pixels. Sampling
// noise averages out over a block; a lost mesh, light or texture does not.
double LargestBlockDifference(const RgbaImage& a, const RgbaImage& b) {
    constexpr int kBlock = 8;
    double largest = 0.0;
    for (int top = 0; top < a.height; top += kBlock)
        for (int left = 0; left < a.width; left += kBlock)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                int count = 0;
                for (int y = top; y < std::min(top + kBlock, a.height); ++y)
                    for (int x = left; x < std::min(left + kBlock, a.width); ++x, ++count)
                        sum += double(a.At(x, y)[c]) - double(b.At(x, y)[c]);
                largest = std::max(largest, std::abs(sum) / count);
            }
    return largest;
}

class AllocationFailureSweep : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        ResetCancel();
        std::string error;
        mPlugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        ASSERT_NE(mPlugin, nullptr) << error;
        ASSERT_TRUE(AddDemoScene(mScene, mTextures, error)) << error;
        ASSERT_TRUE(mScene.Finish(error)) << error;
    }

    std::unique_ptr<HostLayer> FreshLayer() {
        auto layer = std::make_unique<HostLayer>(*mPlugin, true);
        layer->Record().allocationHook = &FailingHook::Allocate;
        return layer;
    }

    RenderOutcome Render(HostLayer& layer) {
        return RenderFrame(layer, mScene, mTextures, SmallDemoFrame());
    }

    const ScopedHostMemoryHooks mHooks;
    std::unique_ptr<MarvanePlugin> mPlugin;
    HostScene mScene;
    HostTextureStore mTextures;
};

// Two fresh engines' frames differ by noise alone; the sweep's tolerance sits well above it
// and well below a missing ball, floor texture or light.
constexpr double kNoiseTolerance = 48.0;

TEST_P(AllocationFailureSweep, EveryRefusedAllocationIsReportedAndTheNextFrameIsWhole) {
    RgbaImage reference;
    int64_t requests = 0;
    {
        const std::unique_ptr<HostLayer> layer = FreshLayer();
        FailingHook::Restart(FailingHook::kNever);
        const RenderOutcome outcome = Render(*layer);
        requests = FailingHook::Requests();
        ASSERT_TRUE(outcome.succeeded) << outcome.error;
        reference = outcome.picture;
    }
    ASSERT_GT(requests, 100) << "the frame is expected to build the engine's whole scene";

    int swept = 0;
    for (int64_t failing = GetParam(); failing < requests; failing += kShards) {
        const HostMemoryCounts before = HostMemoryCountsNow();
        {
            const std::unique_ptr<HostLayer> layer = FreshLayer();
            FailingHook::Restart(failing);
            const RenderOutcome failed = Render(*layer);
            // The worker threads may order their requests differently from the counting run;
            // a run that never reached the index is a clean frame.
            if (FailingHook::Failed()) {
                ++swept;
                EXPECT_FALSE(failed.succeeded) << "request " << failing << " refused unnoticed";
                EXPECT_EQ(failed.engineResult, kHostOutOfMemory)
                    << "request " << failing << ": " << failed.error;
            }
            FailingHook::Restart(FailingHook::kNever);
            const RenderOutcome again = Render(*layer);
            ASSERT_TRUE(again.succeeded) << "after request " << failing << ": " << again.error;
            EXPECT_LT(LargestBlockDifference(again.picture, reference), kNoiseTolerance)
                << "the frame after request " << failing << " was refused";
        }
        const HostMemoryCounts after = HostMemoryCountsNow();
        EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "after request " << failing;
    }
    EXPECT_GT(swept, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, AllocationFailureSweep, testing::Range(0, kShards));

}  // namespace
