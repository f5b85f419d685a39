#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/lights/QuorPointLight.h"
#include "tests/engine/quor/lights/QuorLightTestKit.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorQueryScene.h"

namespace {

using namespace Quor;
using quor_test::ConstantShader;
using quor_test::DiffuseMaterial;
using quor_test::MeanLight;
using quor_test::QueryScene;

Ref<ConstantShader> Opaque() {
    return Ref<ConstantShader>(new ConstantShader(float4(1, 0, 0, 0), float4(1, 1, 1, 0), false));
}

struct ShadowCase {
    std::string name;
    bool castsShadows;
    bool transparentShadows;
    float paneHeight;  // the light is at height 5, the lit point at 0
    float paneOpacity;
    bool receiverTakesShadows;
    float expected;
};

// A pane of [−1, 1]² between a point light overhead and the lit point: opaque shadows are
// black; transparent shadows let 1 − opacity through; a pane beyond the light, a light that
// casts no shadows and a receiver that takes none leave the full kd.
TEST(QuorLightShadows, PaneBetweenLightAndPointShadowsAsItsFlagsSay) {
    const std::vector<ShadowCase> cases = {
        {"opaque", true, false, 2.5f, 1.0f, true, 0.0f},
        {"opaque, half opacity still blocks", true, false, 2.5f, 0.5f, true, 0.0f},
        {"transparent, half opacity", true, true, 2.5f, 0.5f, true, 0.25f},
        {"transparent, full opacity", true, true, 2.5f, 1.0f, true, 0.0f},
        {"pane beyond the light", true, false, 6.0f, 1.0f, true, 0.5f},
        {"transparent, pane beyond the light", true, true, 6.0f, 1.0f, true, 0.5f},
        {"light casts no shadows", false, false, 2.5f, 1.0f, true, 0.5f},
        {"receiver takes no shadows", true, false, 2.5f, 1.0f, false, 0.5f},
    };
    for (const ShadowCase& c : cases) {
        SCOPED_TRACE(c.name);
        QueryScene scene;
        scene.addPane(-1.0f, -1.0f, 1.0f, 1.0f, c.paneHeight, Opaque(), c.paneOpacity);
        ASSERT_TRUE(scene.prepare());
        Ref<PointLight> light(new PointLight);
        light->setPosition(0.0f, 0.0f, 5.0f);
        light->setCastsShadows(c.castsShadows);
        light->setTransparentShadows(c.transparentShadows);
        quor_test::LitPoint at;
        at.castShadows = c.receiverTakesShadows;
        EXPECT_NEAR(MeanLight(*light, scene.context(), DiffuseMaterial(), 16, at)[0], c.expected,
                    1e-3f);
    }
}

// The shadow factor itself: the fourth lane tells a transparent walk (1) from the opaque and
// unshadowed answers (0). A directional light's rays run to infinity and still find the pane.
TEST(QuorLightShadows, ShadowFactorLanesAndInfiniteDistance) {
    QueryScene scene;
    scene.addPane(-1.0f, -1.0f, 1.0f, 1.0f, 2.0f, Opaque(), 0.25f);
    ASSERT_TRUE(scene.prepare());
    RayQueryContext query;
    const float4 P(0.0f, 0.0f, 0.0f, 1.0f), up(0.0f, 0.0f, 1.0f, 0.0f);
    const float4 aside(0.0f, 0.0f, 0.0f, 1.0f), sideways(1.0f, 0.0f, 0.0f, 0.0f);
    Ref<DirectionalLight> light(new DirectionalLight);
    EXPECT_EQ(light->evaluateShadow(query, P, up, 1e30f, scene.context()), float4(1, 1, 1, 0));
    light->setCastsShadows(true);
    EXPECT_EQ(light->evaluateShadow(query, P, up, 1e30f, scene.context()), float4(0, 0, 0, 0));
    EXPECT_EQ(light->evaluateShadow(query, aside, sideways, 1e30f, scene.context()),
              float4(1, 1, 1, 0));
    light->setTransparentShadows(true);
    const float4 through = light->evaluateShadow(query, P, up, 1e30f, scene.context());
    EXPECT_NEAR(through[0], 0.75f, 1e-6f);
    EXPECT_EQ(through[3], 1.0f);
    EXPECT_EQ(light->evaluateShadow(query, aside, sideways, 1e30f, scene.context()),
              float4(1, 1, 1, 1));
    EXPECT_NEAR(MeanLight(*light, scene.context(), DiffuseMaterial(), 1)[0], 0.375f, 1e-5f);
}

}  // namespace
