#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivImageType.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/engine/shared/RampTextureHost.h"

namespace {

// The ramp host's image: two source views side by side, each kViewWidth wide.
constexpr int32_t kViewWidth = 64;
constexpr int32_t kImageWidth = 2 * kViewWidth;
constexpr int32_t kImageHeight = 48;

float RampRed(int32_t column) {
    return static_cast<float>(column) / static_cast<float>(kImageWidth - 1);
}
float RampGreen(int32_t row) {
    return static_cast<float>(row) / static_cast<float>(kImageHeight - 1);
}

// The n views of the ramp image as the ray tracer's backgrounds name them.
KivInterpolatedTextureKey Views(size_t n, float offset) {
    KivInterpolatedTextureKey key(n);
    for (size_t i = 0; i < n; ++i) {
        KivMarvaneTextureKey view = BridgeSceneKit::BackdropKey();
        const float step = 1.0f / static_cast<float>(n);
        SetSubRect(view, gml::Vector4f(step * static_cast<float>(i),
                                       step * static_cast<float>(i + 1), 0.0f, 1.0f));
        *key.fViews[i] = TulAbstractTextureKey(view);
    }
    key.fOffset = offset;
    return key;
}
KivInterpolatedTextureKey TwoViews(float offset) {
    return Views(2, offset);
}

RenderDrawBuffer Tile(KivVRect rect, int32_t rows = kImageHeight) {
    RenderDrawBuffer tile{};
    tile.bitsPerChannel = 32;
    tile.imageHeight = rows;
    tile.imageWidth = kViewWidth;
    tile.tileRect = rect;
    return tile;
}

const float* Texel(const RenderDrawBuffer& tile, int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(tile.pixels + static_cast<ptrdiff_t>(y) * tile.rowBytes) +
           4 * x;
}

class KivImageInterpolatorTest : public ::testing::Test {
  protected:
    KivImageInterpolatorTest() { mState->backgroundImageCount = 2; }
    // Host loads since the test began (the ramp host counts for the whole program).
    int Loads() const { return RampTextureHost::Requests() - mLoadsBefore; }

    int mLoadsBefore = RampTextureHost::Requests();

    RampTextureHost mHost{kImageWidth, kImageHeight};
    std::unique_ptr<RenderState> mState = std::make_unique<RenderState>();
    RenderState* mCurrent = mState.get();
    KivImageInterpolator mInterpolator{&mCurrent};
};

TEST_F(KivImageInterpolatorTest, ExactViewRequestsReturnThatViewsPixels) {
    struct Case {
        float offset;
        int32_t firstColumn;  // of the view, in the host image
    };
    // Within 1/1025 of a view's offset is that view.
    const Case cases[] = {
        {0.0f, 0}, {1.0f, kViewWidth}, {0.0009f, 0}, {1.0f - 0.0009f, kViewWidth}};
    const KivVRect rect{10, 5, 20, 21};  // top, left, bottom, right inside the view
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const KivInterpolatedTextureKey key = TwoViews(c.offset);
        RenderDrawBuffer tile = Tile(rect);
        ASSERT_TRUE(mInterpolator.RequestInterpolatedPixels(&key, &tile));
        ASSERT_NE(tile.pixels, nullptr);
        EXPECT_EQ(tile.rowBytes, 16 * 16);
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const float* texel = Texel(tile, x, y);
                EXPECT_FLOAT_EQ(texel[0], RampRed(c.firstColumn + rect.left + x)) << x << "," << y;
                EXPECT_FLOAT_EQ(texel[1], RampGreen(rect.top + y)) << x << "," << y;
                EXPECT_FLOAT_EQ(texel[3], 1.0f);
            }
        }
    }
    // Both views were loaded once, and each offset near a view reused that view's result.
    EXPECT_EQ(Loads(), 2);
    EXPECT_EQ(mInterpolator.SourceSequence().size(), 2u);
    EXPECT_EQ(mInterpolator.ResultsCache().size(), 2u);
    EXPECT_FLOAT_EQ(mInterpolator.MinimumOffset(), 0.0f);
    EXPECT_FLOAT_EQ(mInterpolator.MaximumOffset(), 1.0f);
}

TEST_F(KivImageInterpolatorTest, AnOffsetOutsideTheViewsOrALevelOutOfRangeAnswersFalse) {
    const KivInterpolatedTextureKey key = TwoViews(1.5f);
    RenderDrawBuffer tile = Tile({0, 0, 16, 16});
    EXPECT_FALSE(mInterpolator.RequestInterpolatedPixels(&key, &tile));
    EXPECT_EQ(tile.pixels, nullptr);  // a failed request leaves the tile as it was
    // The views themselves were loaded, and still serve their own offsets.
    ASSERT_EQ(mInterpolator.SourceSequence().size(), 2u);
    KivIISourceImage view(nullptr);
    for (const float offset : {-0.01f, 1.01f})
        EXPECT_FALSE(mInterpolator.InterpolateBetweenImages(view, offset, 32, 0)) << offset;
    for (const int level : {-1, 12})
        EXPECT_FALSE(mInterpolator.InterpolateBetweenImages(view, 0.0f, 32, level)) << level;
    EXPECT_FALSE(mInterpolator.InterpolateBetweenImages(view, 0.0f, 8, 0));  // not loaded at 8
    EXPECT_TRUE(mInterpolator.InterpolateBetweenImages(view, 0.0f, 32, 0));
    EXPECT_EQ(view.Width(), kViewWidth);
    EXPECT_EQ(view.Height(), kImageHeight);
}

// The ray tracer's tiles of an in-between view come from a worker thread without a GL
// context and reassemble the view the solver made; the rows of the ramp, alike in both
// views, stay where they are; a repeated request asks neither the host nor the solver.
TEST_F(KivImageInterpolatorTest, InBetweenViewIsSynthesisedAndItsTilesReassembleOnAWorker) {
    const KivInterpolatedTextureKey key = TwoViews(0.5f);
    constexpr int32_t kSide = 16;
    std::vector<float> assembled(static_cast<size_t>(kViewWidth) * kImageHeight * 4, -1.0f);
    bool allServed = true;
    std::thread worker([&] {
        for (int32_t top = 0; top < kImageHeight; top += kSide)
            for (int32_t left = 0; left < kViewWidth; left += kSide) {
                RenderDrawBuffer tile = Tile({top, left, top + kSide, left + kSide});
                if (!mInterpolator.RequestInterpolatedPixels(&key, &tile)) {
                    allServed = false;
                    continue;
                }
                for (int32_t y = 0; y < kSide; ++y)
                    std::memcpy(&assembled[(static_cast<size_t>(top + y) * kViewWidth + left) * 4],
                                Texel(tile, 0, y), sizeof(float) * 4 * kSide);
            }
    });
    worker.join();
    ASSERT_TRUE(allServed);
    const int loads = Loads();
    const size_t results = mInterpolator.ResultsCache().size();
    KivIISourceImage view(nullptr);
    ASSERT_TRUE(mInterpolator.InterpolateBetweenImages(view, 0.5f + 1.0f / 2000.0f, 32, 0));
    EXPECT_EQ(Loads(), loads);
    EXPECT_EQ(mInterpolator.ResultsCache().size(), results);
    ASSERT_EQ(view.Width(), kViewWidth);
    const float* pixels = reinterpret_cast<const float*>(view.fDrawBuffer.pixels);
    EXPECT_EQ(std::memcmp(pixels, assembled.data(), assembled.size() * sizeof(float)), 0);
    EXPECT_EQ(view.fTexture, KivIISourceImage::kNoTexture);  // float results get none
    for (int32_t y = 0; y < kImageHeight; ++y)
        EXPECT_NEAR(pixels[(static_cast<size_t>(y) * kViewWidth + kViewWidth / 2) * 4 + 1],
                    RampGreen(y), 0.02f)
            << y;
}

TEST_F(KivImageInterpolatorTest, ATileOfAnotherHeightOrDepthIsRefused) {
    const KivInterpolatedTextureKey key = TwoViews(0.0f);
    RenderDrawBuffer coarser = Tile({0, 0, 8, 8}, kImageHeight / 2);
    EXPECT_FALSE(mInterpolator.RequestInterpolatedPixels(&key, &coarser));
    EXPECT_EQ(coarser.pixels, nullptr);
}

TEST_F(KivImageInterpolatorTest, ARectanglePastTheViewsEdgeReadsNothingOutsideIt) {
    const KivInterpolatedTextureKey key = TwoViews(1.0f);
    // Eight columns past the right edge and four rows past the bottom.
    RenderDrawBuffer tile =
        Tile({kImageHeight - 4, kViewWidth - 8, kImageHeight + 4, kViewWidth + 8});
    ASSERT_TRUE(mInterpolator.RequestInterpolatedPixels(&key, &tile));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x < 8 && y < 4;
            const float* texel = Texel(tile, x, y);
            EXPECT_FLOAT_EQ(texel[0], inside ? RampRed(2 * kViewWidth - 8 + x) : 0.0f);
            EXPECT_FLOAT_EQ(texel[3], inside ? 1.0f : 0.0f);
        }
    }
}

TEST_F(KivImageInterpolatorTest, ANewSequenceInTheRenderStateReloadsTheViews) {
    const KivInterpolatedTextureKey key = TwoViews(0.0f);
    RenderDrawBuffer tile = Tile({0, 0, 4, 4});
    ASSERT_TRUE(mInterpolator.RequestInterpolatedPixels(&key, &tile));
    ASSERT_EQ(Loads(), 2);
    mState->settings.viewOffsetPercent += 0.5e-5f;  // within the tolerance: kept
    ASSERT_TRUE(mInterpolator.RequestInterpolatedPixels(&key, &tile));
    EXPECT_EQ(Loads(), 2);
    mState->settings.viewOffsetPercent += 1.0f;
    ASSERT_TRUE(mInterpolator.RequestInterpolatedPixels(&key, &tile));
    EXPECT_EQ(Loads(), 4);
    mState->backgroundImageType = static_cast<int32_t>(KivImageType::Regular) + 1;
    ASSERT_TRUE(mInterpolator.RequestInterpolatedPixels(&key, &tile));
    EXPECT_EQ(Loads(), 6);
    // Everything dropped goes back to the pool: only the views, one result and the tile
    // buffer of the last load are held.
    EXPECT_EQ(mInterpolator.Pool().LiveChunkCount(), 4u);
    mInterpolator.SourceImagesChanged();
    EXPECT_EQ(mInterpolator.Pool().LiveChunkCount(), 0u);
    EXPECT_TRUE(mInterpolator.SourceSequence().empty());
    EXPECT_GT(mInterpolator.MinimumOffset(), mInterpolator.MaximumOffset());
}

// Views loaded by a later call are fitted to the width of those already held, so that a
// solver never reads past the narrower of a pair; a view of another height is refused.
TEST(KivImageInterpolatorLoadTest, LaterLoadsTakeTheHeldViewsWidthAndRefuseAnotherHeight) {
    RenderState state;
    state.backgroundImageCount = 2;
    RenderState* current = &state;
    KivImageInterpolator interpolator(&current);
    {
        RampTextureHost host(128, 8);
        const KivInterpolatedTextureKey two = TwoViews(0.0f);
        ASSERT_TRUE(interpolator.RecacheSourceImagesIfNeeded(&two, 32));
        const KivInterpolatedTextureKey four = Views(4, 0.0f);  // 32 columns each
        ASSERT_TRUE(interpolator.RecacheSourceImagesIfNeeded(&four, 32));
        ASSERT_EQ(interpolator.SourceSequence().size(), 6u);
        for (const KivIISourceImage& view : interpolator.SourceSequence())
            EXPECT_EQ(view.Width(), 64);
    }
    RampTextureHost taller(128, 10);
    const KivInterpolatedTextureKey three = Views(3, 0.0f);
    EXPECT_FALSE(interpolator.RecacheSourceImagesIfNeeded(&three, 32));
    EXPECT_EQ(interpolator.SourceSequence().size(), 6u);
}

// An odd image width splits into views one column apart: every view takes the width of the
// first one loaded, a narrower view repeating its last column, a wider one losing it.
TEST(KivImageInterpolatorLoadTest, ViewsOfUnequalWidthTakeTheFirstViewsWidth) {
    constexpr int32_t kOddWidth = 129;
    RampTextureHost host(kOddWidth, 8);
    RenderState state;
    state.backgroundImageCount = 2;
    RenderState* current = &state;
    KivImageInterpolator interpolator(&current);
    const KivInterpolatedTextureKey key = TwoViews(1.0f);
    ASSERT_TRUE(interpolator.RecacheSourceImagesIfNeeded(&key, 32));
    KivIISourceImage first(nullptr);
    KivIISourceImage second(nullptr);
    ASSERT_TRUE(interpolator.InterpolateBetweenImages(first, 0.0f, 32, 0));
    ASSERT_TRUE(interpolator.InterpolateBetweenImages(second, 1.0f, 32, 0));
    const int32_t width = first.Width();
    ASSERT_EQ(second.Width(), width);
    ASSERT_EQ(second.fDrawBuffer.rowBytes, width * 16);
    const auto column = [&](const KivIISourceImage& view, int32_t x) {
        const float red = reinterpret_cast<const float*>(view.fDrawBuffer.pixels)[4 * x];
        return static_cast<int32_t>(std::lround(red * (kOddWidth - 1)));
    };
    const int32_t secondLeft = column(second, 0);
    const int32_t secondHostWidth = kOddWidth - secondLeft;
    ASSERT_NE(secondHostWidth, width) << "the split should be uneven";
    for (int32_t x = 0; x < width; ++x) {
        EXPECT_EQ(column(first, x), x);
        EXPECT_EQ(column(second, x), secondLeft + std::min(x, secondHostWidth - 1)) << x;
    }
}

TEST(KivImageInterpolatorMemoryTest, ViewsAndScratchReuseTheirBlocksOnlyWhenLargeEnough) {
    KivMasterImageInterpolationResourcePool pool;
    KivIISourceImage view(&pool);
    RenderDrawBuffer empty{};
    empty.bitsPerChannel = 32;
    empty.imageWidth = 4;
    EXPECT_FALSE(view.AllocateForCopyOf(empty, false));  // 0 rows
    EXPECT_EQ(pool.ChunkSlotCount(), 0u);

    float pixels[8 * 4 * 4];
    for (size_t i = 0; i < std::size(pixels); ++i)
        pixels[i] = static_cast<float>(i);
    RenderDrawBuffer large = empty;
    large.imageHeight = 4;
    large.imageWidth = 8;
    large.pixels = reinterpret_cast<uint8_t*>(pixels);
    ASSERT_TRUE(view.AllocateForCopyOf(large, true));
    uint8_t* block = view.fDrawBuffer.pixels;
    RenderDrawBuffer small = large;
    small.imageWidth = 2;
    ASSERT_TRUE(view.AllocateForCopyOf(small, true));
    EXPECT_EQ(view.fDrawBuffer.pixels, block);
    EXPECT_EQ(view.fAllocatedBytes, 8u * 4 * 16);
    EXPECT_EQ(std::memcmp(view.fDrawBuffer.pixels, pixels, 2 * 4 * 16), 0);

    KivImageInterpolationCustomScratchBuffer scratch(&pool);
    void* first = scratch.GetScratchSpacePointerForSize(2000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(scratch.GetScratchSpacePointerForSize(1000), first);
    scratch.GetScratchSpacePointerForSize(2000);  // not larger than asked: a new block
    EXPECT_EQ(pool.LiveChunkCount(), 2u);
    EXPECT_EQ(pool.ChunkSlotCount(), 3u);

    KivIISourceImage near(nullptr);
    near.fOffset = 0.5f;
    EXPECT_TRUE(near.SameHorizontalOffsetf(0.5009f));
    EXPECT_FALSE(near.SameHorizontalOffsetf(0.501f));
}

// A whole mono pass over a flat background of two side-by-side source views: the eye sees
// the first view (offset 0) stretched over the canvas, through the engine's interpolator.
TEST(KivImageInterpolatorPassTest, AMonoPassShowsTheFirstOfTwoBackgroundViews) {
    RampTextureHost host(kImageWidth, kImageHeight);
    BridgeSceneKit::HostScene scene;
    const int32_t ground = scene.AddMaterial("ground");
    BridgeSceneKit::MakeBackdropGround(*scene.Material(ground));
    scene.AddMesh(BridgeSceneKit::Quad(0.2f, 0.2f, -5.0f), scene.AddMaterial("grey"));
    scene.Finish();
    BridgeSceneKit::HostFrame frame(kViewWidth, kImageHeight);
    frame.state->backgroundImageCount = 2;
    frame.state->backgroundImageType = static_cast<int32_t>(KivImageType::Regular);
    frame.state->sceneRect = {0, 0, kImageHeight, kViewWidth};
    frame.state->textureSizeCallback = &BridgeSceneKit::HostHasSizes;
    frame.state->texturePixelsCallback = &BridgeSceneKit::HostHasSizes;

    RenderState* current = frame.state.get();
    KivImageInterpolator interpolator(&current);
    KivPublishImageInterpolator(&interpolator);
    KivRayTracer bridge{KivRayTracerViewServices()};
    const bool rendered = frame.Pass(bridge, scene);
    KivPublishImageInterpolator(nullptr);
    ASSERT_TRUE(rendered);
    // The view came through the interpolator, at offset 0.
    ASSERT_EQ(interpolator.ResultsCache().size(), 1u);
    EXPECT_EQ(interpolator.ResultsCache()[0].fOffset, 0.0f);
    frame.Keep("two-view-background.png");

    int checked = 0;
    for (int y = 2; y < kImageHeight; y += 7) {
        for (int x = 2; x < kViewWidth; x += 7) {
            if (std::abs(x - 32) < 8 && std::abs(y - 24) < 8) continue;  // the quad
            const float* pixel = frame.Pixel(x, y);
            // The first view's column x, not black and not the second view.
            EXPECT_NEAR(pixel[0], RampRed(x), 0.03f) << x << ", " << y;
            EXPECT_NEAR(pixel[1], RampGreen(y), 0.05f) << x << ", " << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

}  // namespace
