// Multi-view layout: the slice of each view, the in-between offsets of image
// interpolation, rectangles mapped between the output and a view, and the count of active
// ray-tracer tiles in a host tile.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "state/source/KivActiveQuorTiles.h"
#include "state/source/KivRenderStateMultiView.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

namespace {

// Horizontal extent of one view in output pixels; right minus left is its width.
struct Slice {
    int left, right;
};

Slice ViewSlice(int index, int count, int left, int right, float gap) {
    auto state = std::make_unique<RenderState>();
    state->settings.sideBySideGap = gap;
    RenderDrawBuffer buffer;
    // The rectangle is ordered top, left, bottom, right, so the varied numbers are the second and
    // the fourth.
    buffer.documentRect = {0, left, 100, right};
    // An unlikely starting value makes an output that was never written stand out.
    int out[2] = {-12345, -12345};
    CalculateViewportForMultiView(index, count, false, state.get(), &buffer, out);
    return {out[0], out[1]};
}

}  // namespace

TEST(KivRenderStateMultiView, ViewsSplitTheOutputWithRoundedWidthsAndGaps) {
    // Half the gap is taken off the width, then width and gap are rounded separately before they
    // are multiplied by the index. For view 2 of 4 over 400 with gap 10, the width is 95 and the
    // left edge 2 · (95 + 10) = 210. Because of the rounding the last view need not end at the
    // output's edge: 10 to 111 in two views gives a width of 51 and a right edge of 112.
    const struct {
        int index, count, left, right;
        float gap;
        Slice expected;
    } cases[] = {
        {2, 4, 0, 400, 0.0f, {200, 300}},
        {2, 4, 0, 400, 10.0f, {210, 305}},  // width 100 − 5, gap 10
        {0, 4, 0, 400, 10.0f, {0, 95}},
        {-3, 4, 50, 450, 0.0f, {50, 150}},  // negative indices start at the left
        {1, 2, 10, 111, 0.0f, {61, 112}},   // 50.5 rounds away from zero
        {1, 3, 0, 100, 0.0f, {33, 66}},
        {1, 2, 0, 100, 2.5f, {52, 101}},    // width 50 − 1.25 → 49, gap 2.5 → 3
        {1, 2, 0, 100, -10.0f, {50, 100}},  // a negative gap counts as none
        {3, 8, -400, 400, 0.0f, {-100, 0}},
        {0, 1, 0, 400, 0.0f, {0, 400}},
    };
    for (const auto& c : cases) {
        const Slice slice = ViewSlice(c.index, c.count, c.left, c.right, c.gap);
        EXPECT_EQ(slice.left, c.expected.left) << c.index << "/" << c.count << " gap " << c.gap;
        EXPECT_EQ(slice.right, c.expected.right) << c.index << "/" << c.count << " gap " << c.gap;
    }
}

TEST(KivRenderStateMultiView, NoViewsGiveAnEmptyView) {
    for (int count : {0, -1, -4}) {
        // The view collapses to zero width at the output's left edge; the index of 2 and the gap
        // of 10 must not shift it.
        const Slice slice = ViewSlice(2, count, 30, 400, 10.0f);
        EXPECT_EQ(slice.left, 30) << count;
        EXPECT_EQ(slice.right, 30) << count;
    }
    int out[2] = {7, 7};
    // With neither state nor buffer the function returns without touching the output, so the
    // caller's values survive.
    CalculateViewportForMultiView(0, 2, false, nullptr, nullptr, out);
    EXPECT_EQ(out[0], 7);
}

TEST(KivRenderStateMultiView, SecondFormTakesTheRectangleAndSettings) {
    KivRenderSettings settings;
    settings.sideBySideGap = 10.0f;
    int out[2] = {};
    // Same split as the view 2 of 4 case with gap 10 above, and the result agrees although the
    // flag is true here and false there.
    CalculateViewportForMultiView(2, 4, true, KivVRect{0, 0, 10, 400}, settings, out);
    EXPECT_EQ(out[0], 210);
    EXPECT_EQ(out[1], 305);
}

TEST(KivRenderStateMultiView, InterpolationOffsetsSpreadAroundTheMiddle) {
    auto state = std::make_unique<RenderState>();
    // The offset is 0.5 plus the view's distance from the middle, scaled by the percentage. At 50
    // percent, view 0 of 5 gives 0.5 + (0 − 0.5) · 0.5 = 0.25, and at 0 percent the view sits at
    // 0.5. A single view, which would divide by count − 1 = 0, and an index equal to the count
    // both give 0.
    const struct {
        float amount;
        int index, count;
        float expected;
    } cases[] = {
        {100.0f, 0, 5, 0.0f}, {100.0f, 4, 5, 1.0f}, {100.0f, 2, 5, 0.5f},
        {50.0f, 0, 5, 0.25f}, {50.0f, 4, 5, 0.75f}, {100.0f, 0, 1, 0.0f},
        {100.0f, 5, 5, 0.0f}, {100.0f, 1, 2, 1.0f}, {0.0f, 0, 3, 0.5f},
    };
    for (const auto& c : cases) {
        state->settings.interpolationPercent = c.amount;
        EXPECT_FLOAT_EQ(
            CalculateNormalizedOffsetForImageInterpolation(state.get(), c.index, c.count),
            c.expected)
            << c.amount << " " << c.index << "/" << c.count;
    }
    EXPECT_EQ(CalculateNormalizedOffsetForImageInterpolation(nullptr, 0, 5), 0.0f);
}

TEST(KivRenderStateMultiView, MultiViewParametersMapTheOverlapIntoTheView) {
    const KivVRect a{100, 200, 300, 600};  // top, left, bottom, right: 400 × 200
    const KivVRect b{0, 0, 100, 200};      // half the size
    const KivVRect c{150, 100, 400, 400};
    KivVRect local{}, mapped{};
    // The overlap of a and c is first made relative to a's corner, so top is 150 − 100 = 50, and
    // then scaled by b's size over a's, here one half in both directions, giving 25. Since b
    // starts at the origin, this case does not show how an offset in b is treated.
    ASSERT_TRUE(KivCalculateMultiViewParameters(a, b, c, local, mapped));
    // Overlap: top 150, left 200, bottom 300, right 400.
    EXPECT_EQ(local.top, 50);
    EXPECT_EQ(local.left, 0);
    EXPECT_EQ(local.bottom, 200);
    EXPECT_EQ(local.right, 200);
    EXPECT_EQ(mapped.top, 25);
    EXPECT_EQ(mapped.left, 0);
    EXPECT_EQ(mapped.bottom, 100);
    EXPECT_EQ(mapped.right, 100);

    // The third rectangle starts at row 400, below a's bottom at 300, so there is no overlap to
    // map.
    EXPECT_FALSE(KivCalculateMultiViewParameters(a, b, KivVRect{400, 0, 500, 100}, local, mapped));
}

TEST(KivActiveQuorTiles, CountsActiveTilesWhollyInsideTheHostTile) {
    std::vector<uint8_t> map(16, 1);
    KivQuorInternalTileStats stats;
    stats.tileSize = 16;
    stats.tilesAcross = 4;
    stats.tilesDown = 4;
    // The statistics hold a bare pointer into the vector, which must outlive them and must not be
    // resized; changing its elements later is seen by the next call.
    stats.activeTiles = map.data();
    const KivVRect origin{0, 0, 64, 64};
    EXPECT_EQ(GetNumberOfActiveQuorTilesInMarvaneTile(KivVRect{0, 0, 32, 32}, origin, stats), 4);
    // At 24 rows only the first row of 16-pixel tiles fits completely, leaving 2 of the 4 tiles.
    EXPECT_EQ(GetNumberOfActiveQuorTilesInMarvaneTile(KivVRect{0, 0, 32, 24}, origin, stats), 2)
        << "a host tile that cuts tiles in half does not count them";
    EXPECT_EQ(GetNumberOfActiveQuorTilesInMarvaneTile(KivVRect{0, 0, 64, 64}, origin, stats), 16);
    // Host coordinates are taken relative to the origin's top-left corner.
    EXPECT_EQ(GetNumberOfActiveQuorTilesInMarvaneTile(KivVRect{116, 232, 148, 264},
                                                      KivVRect{100, 200, 164, 264}, stats),
              4);
    // The map is stored row by row, four to a row, so the 2 × 2 block uses entries 0, 1, 4 and 5;
    // clearing 0 and 5 leaves two.
    map[0] = 0;
    map[5] = 0;
    EXPECT_EQ(GetNumberOfActiveQuorTilesInMarvaneTile(KivVRect{0, 0, 32, 32}, origin, stats), 2);

    stats.tilesDown = 0;
    EXPECT_EQ(GetNumberOfActiveQuorTilesInMarvaneTile(KivVRect{0, 0, 32, 32}, origin, stats), 0);
    // A null map answers -1, distinct from a count of zero, and it does so even while tilesDown is
    // still 0.
    stats.activeTiles = nullptr;
    EXPECT_EQ(GetNumberOfActiveQuorTilesInMarvaneTile(KivVRect{0, 0, 32, 32}, origin, stats), -1);
}
