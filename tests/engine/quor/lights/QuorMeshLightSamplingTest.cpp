#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/lights/QuorEmitterScene.h"

namespace {

using namespace Quor;
using quor_test::Emitters;
using quor_test::EmitterScene;
using quor_test::EmitterShader;

const float4 kP(0, 0, 0, 1);
const float4 kUp(0, 0, 1, 0);

// Solid angle of the triangle a, b, c seen from the origin, in double precision.
double SolidAngle(const double a[3], const double b[3], const double c[3]) {
    const auto dot = [](const double* x, const double* y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    const double bc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2],
                          b[0] * c[1] - b[1] * c[0]};
    const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b)), lc = std::sqrt(dot(c, c));
    return 2.0 * std::atan2(std::fabs(dot(a, bc)),
                            la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la);
}

// Pearson's statistic of observed counts against expected probabilities.
double ChiSquare(const std::vector<int>& observed, const std::vector<double>& expected, int n) {
    double chi = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double e = expected[i] * n;
        chi += (observed[i] - e) * (observed[i] - e) / e;
    }
    return chi;
}

// Five triangles of different areas and emissions: each is chosen in proportion to its
// energy, and the answered inverse probability is the reciprocal of that share.
TEST(QuorMeshLightSampling, SelectionIsProportionalToPower) {
    Ref<MeshLight> light(new MeshLight);
    Emitters emitters(float4(0, 0, 0, 0));
    const std::vector<float4> emission = {float4(1, 1, 1, 0), float4(2, 0, 0, 0),
                                          float4(0, 3, 0, 0), float4(0.5f, 0.5f, 4, 0),
                                          float4(1, 2, 1, 0)};
    const float sizes[] = {1.0f, 0.5f, 2.0f, 0.25f, 1.5f};
    emitters.shader->mFaceEmission = emission;
    std::vector<double> energy;
    double total = 0.0;
    for (int i = 0; i < 5; ++i) {
        const float x = 3.0f * static_cast<float>(i), s = sizes[i];
        emitters.add(*light, float4(x, 0, 0, 1), float4(x + s, 0, 0, 1), float4(x, s, 0, 1), i);
        const float4& e = emission[static_cast<std::size_t>(i)];
        energy.push_back(static_cast<double>(s) * s * (0.5 * e[0] + e[1] + 0.5 * e[2]));
        total += energy.back();
    }
    for (double& e : energy)
        e /= total;
    light->buildBoundingVolumeHierarchy();
    light->setGridBounds(float4(-1, -1, -1, 1), float4(20, 5, 5, 1));

    RenderContext context;
    constexpr int kDraws = 50000;
    std::vector<int> counts(5, 0);
    for (int k = 0; k < kDraws; ++k) {
        int t = -1;
        float inv = 0.0f;
        float4 colour;
        light->selectLightDiffuse(float4(1, 1, 1, 1), kUp, &t, &inv, colour, context);
        const MeshLightPrimitive* record = light->getTriangle(t);
        ASSERT_NE(record, nullptr);
        const int face = record->mFaceIndex;
        ++counts[static_cast<std::size_t>(face)];
        EXPECT_NEAR(1.0 / inv, energy[static_cast<std::size_t>(face)], 1e-5);
        EXPECT_EQ(colour[0], emission[static_cast<std::size_t>(face)][0]);
    }
    EXPECT_LT(ChiSquare(counts, energy, kDraws), 18.47);  // 4 degrees of freedom, p = 0.001
}

// Under a black pair the Phong selection gives up; the diffuse one goes right and answers the
// even split's inverse probability.
TEST(QuorMeshLightSampling, BlackSubtreesStopThePhongSelectionAndSendTheDiffuseOneRight) {
    Ref<MeshLight> light(new MeshLight);
    Emitters emitters(float4(0, 0, 0, 0));
    emitters.add(*light, float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1), 0);
    emitters.add(*light, float4(3, 0, 0, 1), float4(4, 0, 0, 1), float4(3, 1, 0, 1), 1);
    light->buildBoundingVolumeHierarchy();
    light->setGridBounds(float4(-1, -1, -1, 1), float4(5, 5, 5, 1));
    RenderContext context;
    for (int k = 0; k < 20; ++k) {
        int t = -1;
        float inv = -1.0f;
        float4 colour(1, 1, 1, 1);
        light->selectLightPhong(kP, kUp, kUp, 10.0f, &t, &inv, colour, context);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(inv, 0.0f);
        EXPECT_EQ(colour[0], 0.0f);
        light->selectLightDiffuse(kP, kUp, &t, &inv, colour, context);
        EXPECT_EQ(light->getTriangle(t)->mLeafNode, 2);
        EXPECT_FLOAT_EQ(inv, 2.0f);
    }
}

// The corners of the unit square map to the corners of the spherical triangle, and the
// directions spread over it uniformly in solid angle: each of the four midpoint sub-triangles
// receives its share Ω_i / Ω.
TEST(QuorMeshLightSampling, SphericalTriangleSamplesAreUniformInSolidAngle) {
    const double a[3] = {-1.0, -1.0, 1.0}, b[3] = {2.0, -0.5, 1.3}, c[3] = {0.2, 1.5, 0.7};
    const auto unit = [](const double* x) {
        const double l = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        return std::vector<double>{x[0] / l, x[1] / l, x[2] / l};
    };
    const struct {
        float u, v;
        const double* corner;
    } corners[] = {{0, 0, b}, {0, 1, a}, {1, 1, c}};
    for (const auto& k : corners) {
        double d[4];
        MeshLight::sampleSphericalTriangle(a, b, c, k.u, k.v, d);
        const std::vector<double> expected = unit(k.corner);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(d[i], expected[static_cast<std::size_t>(i)], 1e-6);
    }

    // Sub-triangles by barycentric weights in the triangle's plane: corner i where w_i > 1/2,
    // the middle one otherwise.
    double mid[3][3];
    for (int i = 0; i < 3; ++i) {
        mid[0][i] = 0.5 * (b[i] + c[i]);
        mid[1][i] = 0.5 * (a[i] + c[i]);
        mid[2][i] = 0.5 * (a[i] + b[i]);
    }
    const double omega = SolidAngle(a, b, c);
    const std::vector<double> share = {
        SolidAngle(a, mid[2], mid[1]) / omega, SolidAngle(mid[2], b, mid[0]) / omega,
        SolidAngle(mid[1], mid[0], c) / omega, SolidAngle(mid[0], mid[1], mid[2]) / omega};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unitInterval(0.0f, 1.0f);
    constexpr int kSamples = 40000;
    std::vector<int> counts(4, 0);
    for (int k = 0; k < kSamples; ++k) {
        double d[4];
        MeshLight::sampleSphericalTriangle(a, b, c, unitInterval(random), unitInterval(random), d);
        // Solve d·t = w0 a + w1 b + w2 c with w0 + w1 + w2 = 1 by Cramer's rule on (a, b, c).
        const auto det = [](const double* x, const double* y, const double* z) {
            return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) +
                   x[2] * (y[0] * z[1] - y[1] * z[0]);
        };
        const double D = det(a, b, c);
        double w[3] = {det(d, b, c) / D, det(a, d, c) / D, det(a, b, d) / D};
        const double sum = w[0] + w[1] + w[2];
        ASSERT_GT(sum, 0.0);
        int region = 3;
        for (int i = 0; i < 3; ++i) {
            w[i] /= sum;
            ASSERT_GT(w[i], -1e-9);
            if (w[i] > 0.5) region = i;
        }
        ++counts[static_cast<std::size_t>(region)];
    }
    EXPECT_LT(ChiSquare(counts, share, kSamples), 16.27);  // 3 degrees of freedom, p = 0.001
}

// Half of a 2 × 2 square at height 1 subtends π/3, a sixth of the hemisphere; the distance
// reaches the triangle's plane, shortened by 0.9999; a point in the plane sees nothing.
TEST(QuorMeshLightSampling, TriangleSampleKnowsItsShareOfTheHemisphereAndItsPlane) {
    Ref<MeshLight> light(new MeshLight);
    const float4 T0(-1, -1, 1, 1), T1(1, -1, 1, 1), T2(1, 1, 1, 1);
    EXPECT_NEAR(MeshLight::HalfSolidAngle(T0, T1, T2, kP) / M_PI, 1.0 / 6.0, 1e-6);
    const float4 colour(0.5f, 1.0f, 2.0f, 0.0f);
    for (const float u : {0.1f, 0.5f, 0.9f}) {
        float4 direction, radiance;
        float distance = 0.0f, valid = -1.0f, f = 0.0f;
        light->radianceSamplefromUVForATriangluarLight(
            T0, T1, T2, colour, u, 0.7f, kP, kUp, &direction, &distance, &radiance, &valid, &f);
        EXPECT_EQ(valid, 1.0f);
        EXPECT_NEAR(f, 1.0 / 6.0, 1e-6);
        EXPECT_NEAR(direction[2] * distance / 0.9999f, 1.0f, 1e-5f);
        EXPECT_NEAR(gml::LengthSquared(direction), 1.0f, 1e-5f);
        EXPECT_EQ(radiance[2], 2.0f);
        EXPECT_EQ(radiance[3], 1.0f);
    }
    // Below the surface: written direction and share, but not valid.
    float4 direction, radiance;
    float distance = 0.0f, valid = -1.0f, f = 0.0f;
    light->radianceSamplefromUVForATriangluarLight(T0, T1, T2, colour, 0.5f, 0.5f, kP, -kUp,
                                                   &direction, &distance, &radiance, &valid, &f);
    EXPECT_EQ(valid, 0.0f);
    EXPECT_NEAR(f, 1.0 / 6.0, 1e-6);
    EXPECT_GT(direction[2], 0.0f);
    EXPECT_EQ(distance, 1e-12f);
    // Edge-on.
    f = -1.0f;
    light->radianceSamplefromUVForATriangluarLight(T0, T1, T2, colour, 0.5f, 0.5f,
                                                   float4(3, 0, 1, 1), kUp, &direction, &distance,
                                                   &radiance, &valid, &f);
    EXPECT_EQ(valid, 0.0f);
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(direction[2], 1.0f);
    EXPECT_EQ(distance, 1e-12f);
    EXPECT_EQ(radiance[0], 0.0f);
}

struct Strategy {
    bool gather, virtualLights;
};

// The light's shadowed estimate at the origin, facing up, for kd = 1 and no highlight, as the
// mean of n progressive evaluations.
float4 Evaluate(MeshLight& light, RenderContext& context) {
    PhongBRDF brdf;
    brdf.mDiffuse = float4(1, 1, 1, 1);
    brdf.mSpecular = float4(0, 0, 0, 0);
    const RayQueryContext ray = quor_test::ShadingRay(kP);
    const SurfaceContext surface{};
    float4 shadowOrigin, result(0, 0, 0, 0);
    bool ready = false;
    light.evaluate(kP, shadowOrigin, ready, kUp, kUp, kUp, ray, surface, context, brdf, true, false,
                   true, false, &result);
    return result;
}

float4 Mean(MeshLight& light, RenderContext& context, int n) {
    float4 sum(0, 0, 0, 0);
    for (int k = 0; k < n; ++k)
        sum += Evaluate(light, context);
    return sum * (1.0f / static_cast<float>(n));
}

void SetStrategy(MeshLight& light, Strategy s) {
    light.setParam("Use Gather", s.gather);
    light.setParam("Use Virtual Lights", s.virtualLights);
}

// A square emitter of Le centred at height 1 gives kd Le F for either strategy alone, both
// together, and however the square is cut into triangles.
TEST(QuorMeshLightSampling, SquareEmitterGivesItsFormFactorWithEveryStrategy) {
    const float4 Le(2.0f, 1.0f, 0.5f, 0.0f);
    for (const float side : {2.0f, 1.0f}) {
        for (const bool unequal : {false, true}) {
            EmitterScene s;
            s.addSquare(side, Ref<Shader>(new EmitterShader(Le)), unequal);
            ASSERT_TRUE(s.prepare());
            ASSERT_EQ(s.light().getNumberOfTriangles(), unequal ? 4 : 2);
            const double F = quor_test::SquareFormFactor(side);
            for (const Strategy strategy :
                 {Strategy{true, true}, Strategy{true, false}, Strategy{false, true}}) {
                SetStrategy(s.light(), strategy);
                // Gathering alone is the noisiest: σ ≈ 0.8 Le per evaluation.
                const float4 mean =
                    Mean(s.light(), s.context(), strategy.virtualLights ? 100000 : 400000);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(mean[c] / Le[c], F, 0.01 * F)
                        << "side " << side << (unequal ? " unequal" : "") << " gather "
                        << strategy.gather << " virtual lights " << strategy.virtualLights;
            }
        }
    }
}

// For the side-2 emitter of two triangles with both strategies, the RMS error of the
// n-pass estimate falls as 0.204 / √n in units of kd Le.
TEST(QuorMeshLightSampling, ErrorFallsWithTheSquareRootOfThePasses) {
    const float4 Le(1.0f, 1.0f, 1.0f, 0.0f);
    EmitterScene s;
    s.addSquare(2.0f, Ref<Shader>(new EmitterShader(Le)));
    ASSERT_TRUE(s.prepare());
    const double F = quor_test::SquareFormFactor(2.0);
    for (const int passes : {16, 64}) {
        constexpr int kRuns = 800;
        double squares = 0.0;
        for (int run = 0; run < kRuns; ++run) {
            const double e = Mean(s.light(), s.context(), passes)[1] - F;
            squares += e * e;
        }
        const double rms = std::sqrt(squares / kRuns);
        const double expected = 0.204 / std::sqrt(static_cast<double>(passes));
        EXPECT_NEAR(rms, expected, 0.15 * expected) << passes << " passes";
    }
}

TEST(QuorMeshLightSampling, SwitchesIntensityAndWhatTheGatherMeets) {
    const float4 Le(1.0f, 1.0f, 1.0f, 0.0f);
    EmitterScene s;
    s.addSquare(2.0f, Ref<Shader>(new EmitterShader(Le)));
    // A glowing roof higher up that the mesh light does not hold (its shader does not count
    // as a light source): gather rays that miss the emitter meet it and must add nothing.
    s.addMesh({-9, -9, 3, 9, -9, 3, 9, 9, 3, -9, 9, 3}, {0, 1, 2, 0, 2, 3},
              Ref<Shader>(new EmitterShader(float4(5, 5, 5, 0), false)));
    ASSERT_TRUE(s.prepare());
    MeshLight& light = s.light();
    const double F = quor_test::SquareFormFactor(2.0);
    EXPECT_NEAR(Mean(light, s.context(), 20000)[0], F, 0.02 * F);
    light.setParam("Intensity", 2.0f);
    EXPECT_NEAR(Mean(light, s.context(), 20000)[0], 2.0 * F, 0.04 * F);
    light.setParam("Intensity", 0.0f);
    EXPECT_EQ(Mean(light, s.context(), 100)[0], 0.0f);
    light.setParam("Intensity", 1.0f);
    light.setParam("Evaluate Diffuse", false);
    EXPECT_EQ(Mean(light, s.context(), 100)[0], 0.0f);
    light.setParam("Evaluate Diffuse", true);

    // Gather samples that meet the roof add nothing, with distance 0.
    const RayQueryContext ray = quor_test::ShadingRay(kP);
    PhongBRDF brdf;
    int emitting = 0;
    for (int k = 0; k < 2000; ++k) {
        float4 direction, radiance;
        float distance = -1.0f;
        light.radianceSamplefromUV(0, 0, kP, kUp, kUp, ray, s.context(), brdf, &direction,
                                   &distance, &radiance, 0);
        const bool towardsSquare = direction[2] > 0.0f &&
                                   std::fabs(direction[0] / direction[2]) < 1 &&
                                   std::fabs(direction[1] / direction[2]) < 1;
        if (!towardsSquare) {
            EXPECT_EQ(radiance[0], 0.0f);
            EXPECT_EQ(distance, 0.0f);
        } else {
            ++emitting;
            EXPECT_GT(radiance[0], 0.0f);
            EXPECT_NEAR(direction[2] * distance, 0.9999f, 1e-4f);
        }
    }
    EXPECT_GT(emitting, 0);
    // Highlights off: the Phong samples give nothing.
    light.setParam("Evaluate Highlights", false);
    float4 direction, radiance;
    float distance = 0.0f;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(light.phongLobeWeightedRadianceSamplefromUV(0.5f, 0.5f, kP, kUp, kUp, 20.0f,
                                                                 ray, s.context(), brdf, &direction,
                                                                 &distance, &radiance, i));
        EXPECT_EQ(radiance[0], 0.0f);
    }
}

// With highlights on both Phong samples find the emitter straight above a mirror direction.
TEST(QuorMeshLightSampling, PhongSamplesFindTheEmitterAlongTheLobe) {
    EmitterScene s;
    s.addSquare(2.0f, Ref<Shader>(new EmitterShader(float4(1, 1, 1, 0))));
    ASSERT_TRUE(s.prepare());
    const RayQueryContext ray = quor_test::ShadingRay(kP);
    PhongBRDF brdf;
    for (int i = 0; i < 2; ++i) {
        int found = 0;
        for (int k = 0; k < 200; ++k) {
            float4 direction, radiance;
            float distance = 0.0f;
            if (!s.light().phongLobeWeightedRadianceSamplefromUV(
                    s.context().nextRandomFloat(), s.context().nextRandomFloat(), kP, kUp, kUp,
                    50.0f, ray, s.context(), brdf, &direction, &distance, &radiance, i))
                continue;
            ++found;
            EXPECT_GT(radiance[0], 0.0f);
            EXPECT_TRUE(std::isfinite(radiance[0]));
            EXPECT_GT(direction[2], 0.0f);
        }
        EXPECT_GT(found, 100) << "sample " << i;
    }
}

// A degenerate first face gets no triangle record; the mesh light still reads the emission of
// the face it was given, not of the record's position.
TEST(QuorMeshLightSampling, EmissionIsReadFromTheTrianglesOwnFace) {
    Ref<EmitterShader> shader(new EmitterShader(float4(0, 0, 0, 0)));
    shader->mFaceEmission = {float4(0, 0, 0, 0), float4(0, 0, 0, 0), float4(1, 1, 1, 0)};
    EmitterScene s;
    // Face 0 degenerate, face 1 a lone triangle, face 2 the other half of the side-2 square.
    s.addMesh({-1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1, 5, 5, 1, 6, 5, 1, 5, 6, 1},
              {0, 0, 1, 4, 5, 6, 0, 2, 3}, shader);
    ASSERT_TRUE(s.prepare());
    MeshLight& light = s.light();
    ASSERT_EQ(light.getNumberOfTriangles(), 2);
    RenderContext& context = s.context();
    light.getCellIndexBuildTree(kP, context);
    for (int t = 0; t < 2; ++t) {
        const MeshLightPrimitive* record = light.getTriangle(t);
        EXPECT_EQ(record->mEmittedColor[0], record->mFaceIndex == 2 ? 1.0f : 0.0f);
        EXPECT_TRUE(record->mFaceIndex == 1 || record->mFaceIndex == 2);
    }
    // Half the square: half its form factor, by symmetry.
    SetStrategy(light, {false, true});
    EXPECT_NEAR(Mean(light, context, 50000)[0], 0.5 * quor_test::SquareFormFactor(2.0),
                0.01 * quor_test::SquareFormFactor(2.0));
}

}  // namespace
