// The multi-view composition's own steps, without GL: the lenticular interlace against the
// lens groups worked out by hand, and the marks that a view and a kept eye leave.

#include "engine/gl/engine/KivGLMultiViewComposition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/source/KivErrorCodes.h"

namespace {

// View v's pixel in column c of the padded view: every channel 10 v + c.
void FillView(unsigned char* view, const KivLenticularViewPlace& place) {
    for (int y = 0; y < place.fHeight; ++y)
        for (int c = 0; c < place.fRendered; ++c)
            std::fill_n(view + (static_cast<size_t>(y) * place.fRendered + c) * 4, 4,
                        static_cast<unsigned char>(10 * place.fView + c));
}

}  // namespace

// Output column x lies at x + padLeft in the padded tile: lens group j = (x + padLeft) / n
// shows view (x + padLeft) mod n, the mean of the group's n columns; a group cut short by
// the tile's right edge repeats the last column rendered.
TEST(KivGLMultiViewComposition, InterlaceGivesEachColumnItsViewsLensGroupMean) {
    struct Case {
        int count, width, padLeft, rendered;
    };
    for (const Case& c : {Case{3, 7, 2, 9}, Case{4, 6, 1, 7}, Case{2, 5, 0, 5}}) {
        KivGLMultiViewComposition composition;
        const KivGLFrameContext frame;
        KivLenticularViewPlace place;
        place.fCount = c.count;
        place.fWidth = c.width;
        place.fHeight = 2;
        place.fRendered = c.rendered;
        place.fPadLeft = c.padLeft;
        std::vector<unsigned char> out(static_cast<size_t>(c.width) * place.fHeight * 4, 255);
        int error = kKivNoError;
        unsigned char* view =
            composition.ViewBuffer(error, static_cast<uint64_t>(c.rendered) * place.fHeight * 4);
        ASSERT_NE(view, nullptr);
        for (place.fView = 0; place.fView < c.count; ++place.fView) {
            FillView(view, place);
            composition.InterlaceLenticularView(frame, place, out.data());
        }
        int wrong = 0;
        for (int y = 0; y < place.fHeight; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int padded = x + c.padLeft;
                const int v = padded % c.count;
                const int group = padded / c.count;
                int sum = 0;
                for (int k = 0; k < c.count; ++k)
                    sum += 10 * v + std::min(group * c.count + k, c.rendered - 1);
                const unsigned char* p = &out[(static_cast<size_t>(y) * c.width + x) * 4];
                for (int channel = 0; channel < 4; ++channel)
                    wrong += p[channel] == sum / c.count ? 0 : 1;
            }
        EXPECT_EQ(wrong, 0) << c.count << " views, " << c.width << " wide, pad " << c.padLeft;
    }
}

// A view names itself in the shared state only while it is drawn, also when drawing throws;
// a kept eye is taken once per frame.
TEST(KivGLMultiViewComposition, ViewAndKeptEyeMarksLastTheirFrame) {
    KivGLMultiViewComposition composition;
    ASSERT_NE(composition.SharedState(), nullptr);
    try {
        const auto drawing = composition.DrawingView(3, 8);
        EXPECT_TRUE(composition.State()->fActive);
        EXPECT_EQ(composition.State()->fView, 3);
        EXPECT_EQ(composition.State()->fViewCount, 8);
        throw std::runtime_error("a view that fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(composition.State()->fActive);
    EXPECT_EQ(composition.State()->fView, 0);

    EXPECT_FALSE(composition.TakeKeptEye());
    composition.MarkEyeKept(true);
    EXPECT_TRUE(composition.TakeKeptEye());
    EXPECT_FALSE(composition.TakeKeptEye()) << "the readback combines the eyes once";
}
