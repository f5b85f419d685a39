// The ray-trace stage's rule for progressive passes: a later pass of a final-quality render
// must render the image size of its first pass, and only such a first pass sets that size.

#include "engine/gl/engine/KivGLRaytraceStage.h"

#include <gtest/gtest.h>

#include <memory>

#include "state/source/RenderState.h"

TEST(KivGLRaytraceStage, LaterFinalPassesKeepTheFirstPassImageSize) {
    struct Step {
        const char* what;
        KivRenderQuality quality;
        int32_t pass;
        int32_t width;
        int32_t height;
        bool accepted;
    };
    const Step steps[] = {
        {"a later pass before any first one", KivRenderQuality::Final, 1, 10, 8, true},
        {"a first pass", KivRenderQuality::Final, 0, 10, 8, true},
        {"a later pass of the same size", KivRenderQuality::Final, 1, 10, 8, true},
        {"a wider later pass", KivRenderQuality::Final, 2, 12, 8, false},
        {"a higher later pass", KivRenderQuality::Final, 2, 10, 9, false},
        {"an interactive frame of another size", KivRenderQuality::Interactive, 2, 12, 8, true},
        {"an interactive first pass", KivRenderQuality::Interactive, 0, 12, 8, true},
        {"the first pass's size outlives an interactive one", KivRenderQuality::Final, 1, 12, 8,
         false},
        {"a new first pass", KivRenderQuality::Final, 0, 12, 8, true},
        {"a later pass of the new size", KivRenderQuality::Final, 1, 12, 8, true},
        {"a later pass with width and height swapped", KivRenderQuality::Final, 1, 8, 12, false},
    };
    KivGLRaytraceStage stage;
    auto state = std::make_unique<RenderState>();
    RenderDrawBuffer buffer{};
    for (const Step& step : steps) {
        state->renderQuality = step.quality;
        state->progressivePass = step.pass;
        buffer.imageWidth = step.width;
        buffer.imageHeight = step.height;
        const bool accepted = stage.PassKeepsFirstPassImageSize(*state, buffer);
        EXPECT_EQ(accepted, step.accepted) << step.what;
        // As the engine does: a pass that passed every check is remembered.
        if (accepted) stage.RememberFirstPassImageSize(*state, buffer);
    }
}
