/*
 * Checks that a constant-colour background gives one answer to every kind of query, and that this
 * answer follows from colour, brightness and scale alone. The tests build a background by name
 * through a context or directly, set its scale and parameters, and hand it to ExpectEverywhere,
 * which queries it with random rays and compares through ExpectColor. The fixture puts a counting
 * allocator and a log capture around each test. The last test covers the sampling calls of the
 * base class, which must refuse and write nothing.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using namespace Quor;

// Compares lane by lane with gtest's float tolerance of four units in the last place, so products
// such as 0.5 × 3 × 0.2 need not round exactly to 0.3. The checks are non-fatal, so one failure
// still reports the other lanes.
void ExpectColor(const ColorPCA& got, const float4& color, const float4& alpha,
                 const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(got.color[i], color[i]) << what << " colour lane " << i;
        EXPECT_FLOAT_EQ(got.alpha[i], alpha[i]) << what << " alpha lane " << i;
    }
    EXPECT_FALSE(got.dispersed) << what;
}

// Every answer of a constant background, for rays and directions drawn at random.
void ExpectEverywhere(ConstantColorBackground& background, const float4& color,
                      const float4& alpha) {
    // The fixed seed repeats the same rays on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    RenderContext context;
    for (int i = 0; i < 8; ++i) {
        // The order in which the three draws are evaluated is unspecified in C++, so x, y and z
        // may swap values between compilers. That is harmless here because the expected colour
        // does not depend on the ray.
        const float4 origin(lane(random) * 10, lane(random) * 10, lane(random) * 10, 1.0f);
        const float4 direction(lane(random), lane(random), lane(random), 0.0f);
        RayQueryContext ray;
        ray.mvOrigin = origin;
        ray.setDirection(direction);
        ExpectColor(background.shade(ray, context), color, alpha, "shade");
        // The flag alternates, so four of the eight rounds pass true and four pass false; the
        // answer must be the same.
        ExpectColor(background.evaluate(origin, direction, i % 2 == 0), color, alpha, "evaluate");
        ExpectColor(background.evaluateDirection(origin, direction, false), color, alpha,
                    "evaluateDirection");
        ExpectColor(background.getUnoccludedDiffuseWeightedColor(direction), color, alpha,
                    "diffuse");
    }
}

// Member order matters: scope holds a pointer to allocator, and members are destroyed in reverse,
// so the allocator outlives the scope that refers to it.
struct QuorBackgroundShader : ::testing::Test {
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope{&allocator};
    quor_test::LogCapture log;
};

TEST_F(QuorBackgroundShader, ContextMakesConstantColourBackgroundsButNotTheAbstractBase) {
    Ref<IContext> context = CreateContext(&allocator);
    ASSERT_TRUE(context);
    // A known name is not enough: the base type's name yields nothing, and a background's name
    // yields nothing when asked of createShader.
    EXPECT_FALSE(context->createBackgroundShader("BackgroundShader"));
    EXPECT_FALSE(context->createBackgroundShader("Shader"));
    EXPECT_FALSE(context->createShader("ConstantColorBackground"));

    Ref<IBackgroundShader> made = context->createBackgroundShader("ConstantColorBackground");
    ASSERT_TRUE(made);
    // The pointer is borrowed from made, which keeps the object alive; the fatal check below must
    // come before the first dereference.
    auto* background = dynamic_cast<ConstantColorBackground*>(made.get());
    ASSERT_NE(background, nullptr);
    EXPECT_STREQ(background->getType().name(), "ConstantColorBackground");
    EXPECT_STREQ(background->getType().parent().name(), "BackgroundShader");
    // No parameter has been set yet, so this pins the defaults: grey 0.7 with full coverage.
    ExpectEverywhere(*background, float4(0.7f, 0.7f, 0.7f, 0.0f), float4(1.0f, 1.0f, 1.0f, 0.0f));

    struct Param {
        const char* name;
        eDataType type;
        int count;
        eDataInterp interp;
    };
    // The order is part of the check, since the position in this table is the index passed to
    // getParamInfo.
    const Param params[] = {{"Brightness", FLOAT, 1, INTERP_VALUES},
                            {"Background Color", FLOAT, 4, INTERP_COLOR}};
    ASSERT_EQ(made->getNumberOfParameters(), 2);
    for (int i = 0; i < 2; ++i) {
        char* name = nullptr;
        eDataInterp interp{};
        eDataType type{};
        int count = 0;
        ASSERT_TRUE(made->getParamInfo(i, &name, &interp, &type, &count));
        EXPECT_STREQ(name, params[i].name);
        EXPECT_EQ(type, params[i].type);
        EXPECT_EQ(count, params[i].count);
        EXPECT_EQ(interp, params[i].interp);
    }
    // The log must be empty after the whole test, so the three refused creations above have to
    // fail silently.
    EXPECT_EQ(log.text(), "");
}

// colour = brightness × scale × (r, g, b), alpha = the colour's fourth component, whatever
// the ray; the raw colour stays available as the background result.
TEST_F(QuorBackgroundShader, BrightnessAndScaleMultiplyTheColourAndItsAlphaGivesCoverage) {
    struct Case {
        float brightness;
        float4 backgroundColor, scale;
        float4 color, alpha;
    };
    // In the first case red is 2 × 1 × 0.5 = 1.0, while alpha stays 0.5 because brightness does
    // not touch it. In the last, red is 0.5 × 3 × 0.2 = 0.3 although alpha is 0, so the colour is
    // not multiplied by its coverage.
    const Case cases[] = {
        {2.0f, float4(0.5f, 0.25f, 0.0f, 0.5f), float4(1, 1, 1, 0), float4(1.0f, 0.5f, 0.0f, 0.0f),
         float4(0.5f, 0.5f, 0.5f, 0.0f)},
        {1.0f, float4(0.7f, 0.7f, 0.7f, 1.0f), float4(2, 1, 0.5f, 0),
         float4(1.4f, 0.7f, 0.35f, 0.0f), float4(1, 1, 1, 0)},
        {0.5f, float4(0.2f, 0.4f, 0.8f, 0.0f), float4(3, 0, 1, 0), float4(0.3f, 0.0f, 0.4f, 0.0f),
         float4(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        ConstantColorBackground background;
        ColorPCA scale;
        scale.color = c.scale;
        scale.alpha = float4(1, 1, 1, 0);
        // The scale goes in before the parameters, so setting those must not reset it.
        background.setColorScale(scale);
        ASSERT_TRUE(background.setParam("Brightness", c.brightness));
        ASSERT_TRUE(background.setParam("Background Color", c.backgroundColor[0],
                                        c.backgroundColor[1], c.backgroundColor[2],
                                        c.backgroundColor[3]));
        ExpectEverywhere(background, c.color, c.alpha);
        const float4& raw = c.backgroundColor;
        // The background result leaves out brightness and scale: the first case still gives (0.5,
        // 0.25, 0) here, where shade gives (1, 0.5, 0).
        ExpectColor(background.getBackgroundResult(), float4(raw[0], raw[1], raw[2], 0.0f), c.alpha,
                    "background result");
    }
}

TEST_F(QuorBackgroundShader, ColourScaleAppliesAtOnceAndSurvivesLaterSets) {
    ConstantColorBackground background;
    ColorPCA scale;
    scale.color = float4(2.0f, 1.0f, 0.5f, 0.0f);
    background.setColorScale(scale);
    // Nothing is set between the scale and this read, so setColorScale itself must bring the
    // result up to date: 0.7 × 2 = 1.4 in red.
    ExpectColor(background.getConstantResult(), float4(1.4f, 0.7f, 0.35f, 0.0f), float4(1, 1, 1, 0),
                "after the scale");
    // Red becomes 2 × 2 × 0.7 = 2.8; had this set dropped the scale, it would be 1.4.
    ASSERT_TRUE(background.setParam(BackgroundShader::kBrightnessParam, 2.0f));
    ExpectColor(background.getConstantResult(), float4(2.8f, 1.4f, 0.7f, 0.0f), float4(1, 1, 1, 0),
                "after brightness");
}

TEST_F(QuorBackgroundShader, BaseSamplesNothingAndLeavesItsOutputsAlone) {
    ConstantColorBackground background;
    const BackgroundShader& base = background;
    EXPECT_TRUE(base.isConstant());
    EXPECT_TRUE(base.getUseConstantColor());
    EXPECT_FALSE(base.getUseImportanceSampling());

    const float4 normal(0, 0, 1, 0), reflected(0, 1, 0, 0);
    // Marker values that no call should overwrite. They are not reset between the four calls, so
    // the two exact comparisons at the end cover them all.
    const float4 before(7, 8, 9, 10);
    float4 direction = before;
    float weight = 42.0f;
    EXPECT_FALSE(base.getDiffuseWeightedImportanceSampledRandomRayDirection(0.3f, 0.6f, normal,
                                                                            &direction, &weight));
    EXPECT_FALSE(base.getPhongWeightedImportanceSampledRandomRayDirection(
        0.3f, 0.6f, normal, reflected, 20.0f, &direction, &weight));
    EXPECT_FALSE(base.getDiffusePlusPhongWeightedImportanceSampledRandomRayDirection(
        0.3f, 0.6f, normal, reflected, 20.0f, 0.5f, 0.5f, &direction, &weight));
    // This call's result is not tested directly, so the markers are the only evidence that it did
    // nothing.
    base.getImportanceSampledRandomRayDirection(0.3f, 0.6f, normal, &direction, &weight);
    EXPECT_EQ(direction, before);
    EXPECT_EQ(weight, 42.0f);
}

}  // namespace
