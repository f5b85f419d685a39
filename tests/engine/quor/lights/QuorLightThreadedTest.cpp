#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/lights/QuorPointLight.h"
#include "engine/quor/src/lights/QuorSphericalEnvIBLLight.h"
#include "engine/quor/src/lights/QuorSpotLight.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "tests/engine/quor/lights/QuorLightTestKit.h"

namespace {

using namespace Quor;
using quor_test::DiffuseMaterial;
using quor_test::LitPoint;
using quor_test::MeanLight;

// What one render thread computes: every light of the collection at a few pixels, through its
// own render context (generator seeded alike in every context).
std::vector<float> ShadeWith(const LightCollection& lights) {
    RenderContext context;
    std::vector<float> values;
    for (int pixel = 0; pixel < 16; ++pixel) {
        LitPoint at;
        at.pixelX = pixel;
        at.N = gml::Normalized(float4(0.1f * static_cast<float>(pixel % 4), 0.0f, 1.0f, 0.0f));
        at.Vw = at.N;
        at.castShadows = false;
        for (int i = 0; i < lights.getNumLights(); ++i)
            values.push_back(
                MeanLight(*lights.getLightPtr(i), context, DiffuseMaterial(0.5f, 0.2f), 16, at)[0]);
    }
    return values;
}

// Lights are shared by all render threads and only read while rendering: threads shading the
// same collection at once get exactly what one thread gets alone.
TEST(QuorLightThreaded, ConcurrentEvaluationMatchesASingleThread) {
    Ref<LightCollection> lights(new LightCollection);
    Ref<PointLight> point(new PointLight);
    point->setPosition(0.5f, 0.0f, 2.0f);
    point->setRadius(0.5f);
    lights->add(point);
    Ref<SpotLight> spot(new SpotLight);
    spot->setPosition(0.0f, 0.0f, 3.0f);
    spot->setDirection(0.0f, 0.0f, -1.0f);
    spot->setRadius(0.25f);
    lights->add(spot);
    Ref<SphericalEnvIBLLight> sky(new SphericalEnvIBLLight);
    Ref<ConstantColorBackground> background(new ConstantColorBackground);
    sky->setEnvironment(background);
    sky->setCastsShadows(false);
    lights->add(sky);

    const std::vector<float> alone = ShadeWith(*lights);
    constexpr int kThreads = 4;
    std::vector<std::vector<float>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[t] = ShadeWith(*lights); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<float>& r : results)
        EXPECT_EQ(r, alone);
}

}  // namespace
