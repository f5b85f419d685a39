/*
 * Follows one engine's image interpolator through the process-wide published pointer, from before
 * its creation until the engine's scope has closed.
 */
#include <gtest/gtest.h>

#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

TEST(KivGLEngineImageInterpolator, MadeOnceOnFirstUsePublishedAndGoneWithTheEngine) {
    // The pointer is shared state, so a value left by earlier code would fail the first null
    // check.
    KivPublishImageInterpolator(nullptr);
    {
        BoundEngine bound;
        EXPECT_EQ(KivPublishedImageInterpolator(), nullptr)
            << "made on first use, not with the engine";
        KivImageInterpolator* interpolator = bound.engine->GetImageInterpolator();
        ASSERT_NE(interpolator, nullptr);
        EXPECT_EQ(KivPublishedImageInterpolator(), interpolator);
        // Cleared by hand, since otherwise the first call's value would still satisfy the check
        // after the second call.
        KivPublishImageInterpolator(nullptr);
        EXPECT_EQ(bound.engine->GetImageInterpolator(), interpolator);
        EXPECT_EQ(KivPublishedImageInterpolator(), interpolator) << "every call publishes it again";
        EXPECT_TRUE(interpolator->SourceSequence().empty());
    }
    EXPECT_EQ(KivPublishedImageInterpolator(), nullptr);
}

}  // namespace
