#include <gtest/gtest.h>

#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

TEST(KivGLEngineImageInterpolator, MadeOnceOnFirstUsePublishedAndGoneWithTheEngine) {
    gImageInterpolator = nullptr;
    {
        BoundEngine bound;
        EXPECT_EQ(gImageInterpolator, nullptr) << "made on first use, not with the engine";
        KivImageInterpolator* interpolator = bound.engine->GetImageInterpolator();
        ASSERT_NE(interpolator, nullptr);
        EXPECT_EQ(gImageInterpolator, interpolator);
        gImageInterpolator = nullptr;
        EXPECT_EQ(bound.engine->GetImageInterpolator(), interpolator);
        EXPECT_EQ(gImageInterpolator, interpolator) << "every call publishes it again";
        EXPECT_TRUE(interpolator->SourceSequence().empty());
    }
    EXPECT_EQ(gImageInterpolator, nullptr);
}

}  // namespace
