// Every worker shades through one uber shader at once: glass over a card under a light, on all
// threads, gives the single-thread closed form everywhere.

#include <gtest/gtest.h>

#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"

namespace {

using namespace Quor;

TEST(QuorMarvaneUberShaderThreaded, GlassOverALitCardAgreesOnEveryThread) {
    quor_test::UberWorld world(48, 48, true, 0);
    world.scene->setCamera(quor_test::Orthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f));
    world.setEnvironment(float4(1.0f, 1.0f, 1.0f, 1.0f));
    Ref<MarvaneUberShader> glass = quor_test::PlainUber(0.5f);
    glass->setParam("Transparency", 1.0f, 1.0f, 1.0f, 0.0f);
    glass->setParam("IOR", 1.5f);
    glass->setParam("TrueRefractions", true);
    world.addSquare(10.0f, -1.0f, glass);
    world.addSquare(10.0f, -2.0f, quor_test::PlainUber(0.5f));
    Ref<DirectionalLight> light(new DirectionalLight);
    world.addLight(light);
    world.render(4);
    // Head-on: 4 % of the white environment, 96 % of the card lit straight from above.
    for (int y = 0; y < 48; y += 5)
        for (int x = 0; x < 48; x += 5)
            EXPECT_NEAR(world.pixel(x, y)[0], 0.04f + 0.96f * 0.5f, 1e-3f) << x << ", " << y;
}

}  // namespace
