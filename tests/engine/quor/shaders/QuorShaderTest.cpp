/*
 * Exercises the two shader base classes without a scene: the name parameter, the read-once
 * light-source flag, the neutral answers of the ray-tracing base, and which types can be created
 * by name. Contexts, rays and surfaces are left almost empty, so the results come from the
 * defaults. EmittingShader exposes the recording call so that a test can flip the answer and watch
 * the flag. The creation test runs under its own allocator and log capture, and sets the context's
 * refusals against what the type objects themselves can make.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBaseRayTracingShader.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using namespace Quor;

// A shader that changes its light-source answer on request, as the uber shader does when its
// emission is set.
class EmittingShader final : public BaseRayTracingShader {
  public:
    // Recording stores the answer that isLightSource returns and notes whether it differs from the
    // previous one; getIsLightSourceChanged then hands that note out once.
    void setEmitting(bool emits) { recordIsLightSource(emits); }
    bool isLightSource() override { return mIsLightSource; }
};

// The name has 35 values; read as text it always carries its terminator within them, so a long
// name keeps its first 34 characters and every reader of 35 values finds the end.
TEST(QuorShader, NameStartsAsDefaultAndIsCutToFitItsTerminator) {
    Ref<BaseRayTracingShader> shader(new BaseRayTracingShader);
    char* name = nullptr;
    eDataInterp interp{};
    eDataType type{};
    int count = 0;
    ASSERT_TRUE(shader->getParamInfo(0, &name, &interp, &type, &count));
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(type, CHAR);
    EXPECT_EQ(count, 35);
    EXPECT_EQ(interp, INTERP_STRING);

    char text[64] = {};
    ASSERT_TRUE(shader->getParam("Name", text));
    EXPECT_STREQ(text, "Default");
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // Passing 40 characters for 35 values still succeeds; the last six are dropped, which leaves
    // 34 and the terminator.
    ASSERT_TRUE(shader->setParam("Name", forty.c_str(), static_cast<int>(forty.size())));
    ASSERT_TRUE(shader->getParam("Name", text));
    EXPECT_EQ(std::string(text), forty.substr(0, 34));
    EXPECT_EQ(std::string(shader->getShaderName()), forty.substr(0, 34));
}

TEST(QuorShader, LightSourceChangeIsReportedOnceAndOnlyWhenTheAnswerFlips) {
    Ref<EmittingShader> shader(new EmittingShader);
    struct Step {
        bool emits;
        bool changed;
    };
    // A new shader answers false, so the first step changes nothing. After that, changed is true
    // where emits differs from the row above.
    const Step steps[] = {{false, false}, {true, true}, {true, false}, {false, true}};
    for (const Step& step : steps) {
        shader->setEmitting(step.emits);
        EXPECT_EQ(shader->isLightSource(), step.emits);
        EXPECT_EQ(shader->getIsLightSourceChanged(), step.changed) << step.emits;
        // The first read has to clear the flag, or the third step, true after true, would still
        // report the change made by the second.
        EXPECT_FALSE(shader->getIsLightSourceChanged()) << "the flag is read once";
    }
}

TEST(QuorShader, RayTracingBaseShadesBlackTransparentAndReadsNormalTangentAndFirstSet) {
    Ref<BaseRayTracingShader> shader(new BaseRayTracingShader);
    RenderContext context;
    RayQueryContext ray;
    SurfaceContext surface{};
    const ColorPCA result = shader->shade(ray, surface, context);
    EXPECT_EQ(result.color, float4{});
    EXPECT_EQ(result.alpha, float4{});
    EXPECT_FALSE(result.dispersed);
    // 70 is 2 + 4 + 64: three bits set, as many as the attributes in the test's name.
    EXPECT_EQ(shader->getRequiredVertexAttributes(), 70u);
    EXPECT_EQ(shader->getEmission(float4(0.5f, 0.5f, 0, 1), 0.1f, surface, context), float4{});
    EXPECT_EQ(shader->getEmissiveColor(), float4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(shader->hasTransparency());
    EXPECT_FALSE(shader->isLightSource());
    EXPECT_FALSE(shader->getAuxiliaryFlag());
    EXPECT_FALSE(shader->getIsLightSourceChanged());
}

TEST(QuorShader, ShadePrimitivesWithoutPrimitivesReturnsItsInput) {
    Ref<BaseRayTracingShader> shader(new BaseRayTracingShader);
    RenderContext context;
    RayQueryContext ray;
    ray.setDirection(float4(0, 0, 1, 0));
    SurfaceContext surface{};
    ColorPCA previous;
    previous.color = float4(0.1f, 0.2f, 0.3f, 0.0f);
    previous.alpha = float4(0.4f, 0.5f, 0.6f, 0.0f);
    // The base's own shade leaves this flag false, so a result built afresh instead of passed
    // through would be noticed.
    previous.dispersed = true;
    const ColorPCA result = shader->shadePrimitives(previous, ray, surface, context);
    EXPECT_EQ(result.color, previous.color);
    EXPECT_EQ(result.alpha, previous.alpha);
    EXPECT_TRUE(result.dispersed);
}

// Only names whose chain reaches "Shader" and that are registered make shaders; neither base
// is registered, though the ray-tracing base's own type can make one.
TEST(QuorShader, ContextMakesNoShaderOfEitherBase) {
    // Locals are destroyed in reverse order, so the context and the created asset go before the
    // log, the scope and the allocator they were made under.
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    quor_test::LogCapture log;
    Ref<IContext> context = CreateContext(&allocator);
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->createShader("Shader"));
    EXPECT_FALSE(context->createShader("BaseRayTracingShader"));
    EXPECT_FALSE(context->createShader("TriangleMesh"));

    EXPECT_EQ(Shader::mType.create(), nullptr);
    EXPECT_STREQ(Shader::mType.parent().name(), "Asset");
    // The type object builds the class that the context refused above: having a factory and being
    // registered are separate conditions.
    Ref<Asset> made(BaseRayTracingShader::mType.create());
    ASSERT_TRUE(made);
    EXPECT_NE(dynamic_cast<BaseRayTracingShader*>(made.get()), nullptr);
    EXPECT_STREQ(made->getType().name(), "BaseRayTracingShader");
    EXPECT_STREQ(made->getType().parent().name(), "Shader");
    // The refusals and the null result above must come back without a message in the log.
    EXPECT_EQ(log.text(), "");
}

}  // namespace
