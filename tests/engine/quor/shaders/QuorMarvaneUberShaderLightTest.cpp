// The uber shader's lit plane and shadow catchers, rendered through the ray tracer. Closed forms
// with this system's conventions: no 1/π in the diffuse term, no fall-off with distance.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/lights/QuorPointLight.h"
#include "engine/quor/src/lights/QuorSphericalEnvIBLLight.h"
#include "engine/quor/src/shaders/QuorBaseOpenGL.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"

namespace {

using namespace Quor;
using quor_test::PlainUber;
using quor_test::UberWorld;

constexpr double kDegree = std::numbers::pi / 180.0;

// A plane at z = −1 facing the orthographic camera above it, lit by one light.
struct LitPlane {
    UberWorld world{4, 4};
    Ref<MarvaneUberShader> uber = PlainUber(0.5f);

    // The camera sees a small patch about the plane's centre, below the point lights.
    // The plane wears uber, or shader when one is given.
    explicit LitPlane(const Ref<Shader>& shader = nullptr) {
        world.scene->setCamera(quor_test::Orthographic(-0.01f, 0.01f, -0.01f, 0.01f, 0.0f));
        world.addSquare(10.0f, -1.0f, shader ? shader : Ref<Shader>(uber));
    }
    void directional(double degrees, float radius = 0.0f) {
        Ref<DirectionalLight> light(new DirectionalLight);
        const float s = static_cast<float>(std::sin(degrees * kDegree));
        const float c = static_cast<float>(std::cos(degrees * kDegree));
        light->setParam("Direction", s, 0.0f, c, 0.0f);
        light->setParam("Radius", radius);
        world.addLight(light);
    }
    void point(float height, const float* attenuation = nullptr) {
        Ref<PointLight> light(new PointLight);
        light->setParam("Position", 0.0f, 0.0f, -1.0f + height);
        if (attenuation != nullptr) light->setParam("Attenuation", attenuation, 4);
        world.addLight(light);
    }
    float centre() const { return world.pixel(1, 1)[0]; }
};

TEST(QuorMarvaneUberShaderLight, DirectionalLightGivesKdTimesCosine) {
    LitPlane plane;
    plane.directional(60.0);
    plane.world.render();
    EXPECT_NEAR(plane.centre(), 0.25f, 1e-4f);
    EXPECT_NEAR(plane.world.pixel(1, 1)[1], 0.25f, 1e-4f);
}

TEST(QuorMarvaneUberShaderLight, AmbientAddsAmbientTimesDiffuse) {
    LitPlane plane;
    plane.uber->setParam("Ambient", 0.1f, 0.1f, 0.1f, 0.0f);
    plane.directional(60.0);
    plane.world.render();
    EXPECT_NEAR(plane.centre(), 0.25f + 0.05f, 1e-4f);
}

TEST(QuorMarvaneUberShaderLight, HalfVectorHighlightIsNeitherCosineWeightedNorNormalised) {
    LitPlane plane;
    plane.uber->setParam("Specular", 0.2f, 0.2f, 0.2f, 1.0f);
    plane.uber->setParam("Shininess", 25.0f);
    plane.directional(60.0);
    plane.world.render();
    // Seen along the normal, the half vector lies 30 degrees off it.
    const double highlight = 0.2 * std::pow(std::cos(30.0 * kDegree), 25.0);
    EXPECT_NEAR(plane.centre(), 0.25 + highlight, 2e-4);
    EXPECT_NEAR(plane.centre(), 0.25549f, 2e-4f);
}

TEST(QuorMarvaneUberShaderLight, PointLightDoesNotFallOffWithDistance) {
    for (float height : {1.0f, 10.0f}) {
        LitPlane plane;
        plane.point(height);
        plane.world.render();
        EXPECT_NEAR(plane.centre(), 0.5f, 1e-3f) << "height " << height;
    }
}

TEST(QuorMarvaneUberShaderLight, PointLightAttenuationWindowShapesTheLight) {
    const float attenuation[4] = {1.0f, 2.0f, 4.0f, 0.0f};
    const struct { float height, expected; } cases[] = {{2.0f, 0.5f}, {3.0f, 0.25f}, {4.0f, 0.0f}};
    for (const auto& c : cases) {
        LitPlane plane;
        plane.point(c.height, attenuation);
        plane.world.render();
        EXPECT_NEAR(plane.centre(), c.expected, 2e-3f) << "height " << c.height;
    }
}

TEST(QuorMarvaneUberShaderLight, DefaultReflectionAddsTheEnvironmentTimesReflectivity) {
    LitPlane plane;
    plane.uber->setParam("Reflection", 0.2f, 0.2f, 0.2f, 0.0f);
    plane.world.setEnvironment(float4(0.7f, 0.7f, 0.7f, 1.0f));
    plane.directional(60.0);
    plane.world.render();
    EXPECT_NEAR(plane.centre(), 0.25f + 0.2f * 0.7f, 1e-4f);
}

TEST(QuorMarvaneUberShaderLight, WideDirectionalLightsConvergeToTheirCapIntegral) {
    // Uniform over a cap of half-angle radius × 45 degrees: kd × the mean of cos over the cap,
    // (1 + cos a) / 2.
    for (float radius : {1.0f, 2.0f}) {
        LitPlane plane;
        plane.directional(0.0, radius);
        plane.world.render(64);
        const double a = radius * 45.0 * kDegree;
        EXPECT_NEAR(plane.centre(), 0.5 * (1.0 + std::cos(a)) / 2.0, 0.01) << "radius " << radius;
    }
}

TEST(QuorMarvaneUberShaderLight, AgreesWithTheOpenGLStyleShaderOnTheDiffusePlane) {
    for (double degrees : {0.0, 30.0, 60.0, 75.0}) {
        LitPlane uber;
        uber.directional(degrees);
        uber.world.render();
        Ref<CompleteOpenGL> opengl(new CompleteOpenGL);
        opengl->setParam("Diffuse", 0.5f, 0.5f, 0.5f, 1.0f);
        opengl->setParam("Specular", 0.0f, 0.0f, 0.0f, 1.0f);
        opengl->setParam("Ambient", 0.0f, 0.0f, 0.0f, 0.0f);
        LitPlane gl(opengl);
        gl.directional(degrees);
        gl.world.render();
        EXPECT_NEAR(uber.centre(), 0.5 * std::cos(degrees * kDegree), 1e-4) << degrees;
        EXPECT_NEAR(gl.centre(), uber.centre(), 1e-4f) << degrees;
    }
}

// A constant environment C = 0.8 around the plane: kd C in every pass, without noise; the
// highlight adds ks C only when the light tests shadows.
TEST(QuorMarvaneUberShaderLight, FurnaceGivesKdTimesTheEnvironmentInEveryPass) {
    const struct {
        float specular;
        bool shadows;
        float expected;
    } cases[] = {{0.0f, true, 0.4f}, {0.2f, true, 0.56f}, {0.2f, false, 0.4f}};
    for (const auto& c : cases) {
        LitPlane plane;
        plane.uber->setParam("Specular", c.specular, c.specular, c.specular, 1.0f);
        Ref<ConstantColorBackground> environment(new ConstantColorBackground);
        environment->setParam("Background Color", 0.8f, 0.8f, 0.8f, 1.0f);
        Ref<SphericalEnvIBLLight> light(new SphericalEnvIBLLight);
        light->setEnvironment(environment);
        light->setParam("Casts Shadows", c.shadows);
        plane.world.addLight(light);
        for (int pass = 1; pass <= 3; ++pass) {
            plane.world.render(pass);
            EXPECT_NEAR(plane.centre(), c.expected, 1e-3f)
                << "specular " << c.specular << ", shadows " << c.shadows << ", " << pass;
        }
    }
}

// An emissive uber square of side 2 centred 1 above the plane, facing it, lights the plane
// through the scene's mesh light with kd × Le × the square's form factor
// F = (4/π) a atan(a), a = X / sqrt(1 + X²), X = 1. The camera sits in the emitter's plane
// at its centre, so its rays start on the emitter and see only the lit plane.
TEST(QuorMarvaneUberShaderLight, EmissiveSquareLightsThePlaneByItsFormFactor) {
    UberWorld world(16, 16);
    world.scene->setCamera(quor_test::Perspective(-0.001f, 0.001f, -0.001f, 0.001f, 1.0f));
    world.addSquare(10.0f, -1.0f, PlainUber(0.5f));
    Ref<MarvaneUberShader> emitter = PlainUber(0.0f);
    emitter->setParam("Emissive", 1.0f, 1.0f, 1.0f, 1.0f);
    world.addSquare(1.0f, 0.0f, emitter, true);
    world.addLight(Ref<Light>(world.scene->getMeshLightPtr()));
    world.render(32);
    double mean = 0.0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            mean += world.pixel(x, y)[0];
    mean /= 256.0;
    const double a = 1.0 / std::sqrt(2.0);
    const double F = 4.0 / std::numbers::pi * a * std::atan(a);
    EXPECT_NEAR(F, 0.5541, 1e-4);
    EXPECT_NEAR(mean, 0.5 * F, 0.01 * 0.5 * F);
}

// A shadow-catcher floor at z = −1 beside a wall at x = 3 that rises 2 above it, with light
// from 45 degrees beyond the wall: the floor from x = 1 to the wall lies in full shadow.
TEST(QuorMarvaneUberShaderLight, ShadowCatcherCoversFullShadowAndVanishesInFullLight) {
    UberWorld world(8, 2);
    world.scene->setCamera(quor_test::Orthographic(-2.0f, 2.0f, -0.5f, 0.5f, 0.0f));
    Ref<MarvaneUberShader> catcher = PlainUber(0.5f);
    Ref<TriangleMesh> floor = world.addSquare(10.0f, -1.0f, catcher);
    uint32_t flags[2] = {4u | 2u, 4u | 2u};  // shadow catcher, receives shadows
    floor->setFaceStream(eFaceFlags, 1, UNSIGNED_INT, flags, 4);
    world.add({3, -10, -1, 3, 10, -1, 3, 10, 1, 3, -10, 1}, {0, 1, 2, 0, 2, 3}, PlainUber());
    Ref<DirectionalLight> light(new DirectionalLight);
    light->setParam("Direction", 1.0f, 0.0f, 1.0f, 0.0f);
    light->setParam("Casts Shadows", true);
    world.addLight(light);
    world.render();
    for (int y = 0; y < 2; ++y) {
        EXPECT_NEAR(world.pixel(7, y)[3], 1.0f, 1e-4f) << "full shadow";
        EXPECT_NEAR(world.pixel(0, y)[3], 0.0f, 1e-4f) << "full light";
        EXPECT_NEAR(world.pixel(7, y)[0], 0.5f, 1e-4f) << "the catcher shows its diffuse colour";
        EXPECT_NEAR(world.pixel(0, y)[0], 0.0f, 1e-4f);
    }
}

// A sheet facing away from the orthographic camera whose vertex normals lean inwards, so that
// the smooth surface they suggest rises above the flat triangles towards the viewer, under an
// overhead light that casts shadows. The shading point moves by the surface offset onto the
// viewer's side, so the sheet does not shadow itself.
struct BackFacingCurvedSheet {
    UberWorld world{4, 4, false};
    float normals[12];
    Ref<TriangleMesh> sheet;

    explicit BackFacingCurvedSheet(const Ref<Shader>& shader) {
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            const float n[3] = {-0.5f * corners[i][0], -0.5f * corners[i][1], -1.0f};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int k = 0; k < 3; ++k)
                normals[3 * i + k] = n[k] / length;
        }
        world.scene->setCamera(quor_test::Orthographic(-0.5f, 0.5f, -0.5f, 0.5f, 0.0f));
        sheet = world.addSquare(1.0f, -1.0f, shader, true);
        sheet->setVertexStream(eVertexNormal, 3, FLOAT, normals, 0);
        Ref<DirectionalLight> light(new DirectionalLight);
        light->setParam("Direction", 0.0f, 0.0f, 1.0f, 0.0f);
        light->setParam("Casts Shadows", true);
        world.addLight(light);
    }
};

TEST(QuorMarvaneUberShaderLight, BackFaceShadingPointMovesTowardsTheViewer) {
    BackFacingCurvedSheet lit(PlainUber(0.5f));
    lit.world.render();
    BackFacingCurvedSheet catcher(PlainUber(0.5f));
    uint32_t flags[2] = {4u | 2u, 4u | 2u};  // shadow catcher, receives shadows
    catcher.sheet->setFaceStream(eFaceFlags, 1, UNSIGNED_INT, flags, 4);
    catcher.world.render();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // 0.5 N · z with the viewer-side interpolated normal, which leans at most 20 degrees.
            EXPECT_GT(lit.world.pixel(x, y)[0], 0.5f * 0.94f) << x << ", " << y;
            EXPECT_LE(lit.world.pixel(x, y)[0], 0.5f + 1e-4f) << x << ", " << y;
            EXPECT_NEAR(catcher.world.pixel(x, y)[3], 0.0f, 1e-4f)
                << "full light " << x << ", " << y;
        }
}

}  // namespace
