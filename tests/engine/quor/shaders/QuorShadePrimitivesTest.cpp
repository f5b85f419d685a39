// Tool-path primitives covering a shading result: the nearest sphere the ray meets is lit by
// the shaded surface's lights with the primitive's colour as the diffuse term (no 1/π) and the
// fixed highlight 0.5 (N·H)^60 beyond the model's cut-off.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorPrimitiveSpecs.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorBaseRayTracingShader.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace {

using namespace Quor;

constexpr double kPi = 3.14159265358979323846;
// The Phong model's default cut-off, 0.001^(1/25), which the primitives keep.
constexpr double kCutoff = 0.7585776;

constexpr float kKd[3] = {0.6f, 0.4f, 0.2f};

// Primitives in a scene and a render context prepared for it, a light collection on the shaded
// surface, and a camera ray along +z from z = −5 that meets the unit sphere at the origin at
// (0, 0, −1), where N = V = (0, 0, −1).
class PrimitiveStage {
  public:
    void addSphere(float x, float y, float z, float radius, const float (&rgb)[3]) {
        SphereSpec s{};
        s.position[0] = x;
        s.position[1] = y;
        s.position[2] = z;
        s.radius = radius;
        for (int c = 0; c < 3; ++c)
            s.color[c] = rgb[c];
        s.color[3] = 0.5f;
        mSpheres.push_back(s);
    }
    // A directional light at degrees from N in the x-z plane, on the side of +x.
    Ref<DirectionalLight> addLight(double degrees, bool castsShadows = false) {
        const double t = degrees * kPi / 180.0;
        Ref<DirectionalLight> light(new DirectionalLight);
        light->setDirection(static_cast<float>(-std::sin(t)), 0.0f,
                            static_cast<float>(std::cos(t)));
        light->setCastsShadows(castsShadows);
        mLights->add(light);
        return light;
    }
    void addLight(const Ref<Light>& light) { mLights->add(light); }

    bool prepare() {
        mPrimitives->beginCollectionConstruction();
        for (const SphereSpec& s : mSpheres)
            mPrimitives->addSphere(s);
        mPrimitives->endCollectionConstruction();
        mScene->setPrimitiveCollection(mPrimitives);
        return mContext->prepareRender(0, 0, 16, 16, 0, 0, 16, 16, mScene.get(), nullptr, false,
                                       false, 1.0f, 1);
    }

    ColorPCA shade(const ColorPCA& previous, float directionLength = 1.0f, float tMax = 1e16f,
                   bool withLights = true) {
        RayQueryContext ray;
        ray.mvOrigin = float4(0.0f, 0.0f, -5.0f, 1.0f);
        ray.setDirection(float4(0.0f, 0.0f, directionLength, 0.0f));
        ray.mfTMin = 0.0f;
        ray.mfTMax = tMax;
        SurfaceContext surface{};
        surface.mpLightCollection = withLights ? mLights.get() : nullptr;
        return mShader->shadePrimitives(previous, ray, surface, *mContext);
    }

    RenderContext& context() { return *mContext; }

  private:
    std::vector<SphereSpec> mSpheres;
    Ref<PrimitiveCollection> mPrimitives{new PrimitiveCollection};
    Ref<Scene> mScene{new Scene};
    Ref<LightCollection> mLights{new LightCollection};
    Ref<BaseRayTracingShader> mShader{new BaseRayTracingShader};
    std::unique_ptr<RenderContext> mContext{new RenderContext};
};

ColorPCA Previous() {
    ColorPCA previous;
    previous.color = float4(0.9f, 0.8f, 0.7f, 0.0f);
    previous.alpha = float4(0.3f, 0.2f, 0.1f, 0.0f);
    previous.dispersed = true;
    return previous;
}

// kd cos θ plus the highlight 0.5 (N·H)^60 where N·H = cos(θ/2) beats the cut-off.
double Expected(int channel, const std::vector<double>& degrees) {
    double sum = 0.0;
    for (const double d : degrees) {
        const double t = d * kPi / 180.0;
        if (std::cos(t) <= 0.0) continue;
        sum += kKd[channel] * std::cos(t);
        const double nh = std::cos(t / 2.0);
        if (nh > kCutoff) sum += 0.5 * std::pow(nh, 60.0);
    }
    return sum;
}

void ExpectColor(const ColorPCA& result, const std::vector<double>& degrees) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(result.color[c], Expected(c, degrees), 2e-5) << "channel " << c;
    EXPECT_EQ(result.color[3], 0.0f);
}

// One light and several at once, the highlight on and off the cut-off, a light behind the
// surface, and a camera ray of the bridge's short length (the view direction is taken at unit
// length): the colour is the sum over the lights, opaque, the dispersed flag kept.
TEST(QuorShadePrimitives, SphereUnderDirectionalLightsGivesKdCosinePlusFixedHighlight) {
    struct Case {
        std::vector<double> degrees;
        float directionLength;
    };
    const Case cases[] = {
        {{0}, 1.0f},   {{60}, 1.0f},    {{85}, 1.0f},          {{120}, 1.0f},
        {{60}, 1e-3f}, {{0, 85}, 1.0f}, {{30, 60, 120}, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees.size() << " lights, first at " << c.degrees[0]
                                        << ", length " << c.directionLength);
        PrimitiveStage stage;
        stage.addSphere(0, 0, 0, 1, kKd);
        for (const double d : c.degrees)
            stage.addLight(d);
        ASSERT_TRUE(stage.prepare());
        const ColorPCA result = stage.shade(Previous(), c.directionLength);
        ExpectColor(result, c.degrees);
        EXPECT_EQ(result.alpha, float4(1.0f, 1.0f, 1.0f, 0.0f));
        EXPECT_TRUE(result.dispersed);
    }
}

// With shadows on, the lit sphere does not shadow itself, and a second sphere on the way to
// the light (but off the camera ray) darkens the point completely.
TEST(QuorShadePrimitives, ShadowRaysSeeOtherPrimitivesButNotTheLitOne) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "open");
        PrimitiveStage stage;
        stage.addSphere(0, 0, 0, 1, kKd);
        if (blocked) {
            const double t = 60.0 * kPi / 180.0;
            const float s = static_cast<float>(std::sin(t)), c = static_cast<float>(std::cos(t));
            stage.addSphere(3.0f * s, 0.0f, -1.0f - 3.0f * c, 0.5f, kKd);
        }
        stage.addLight(60, true);
        ASSERT_TRUE(stage.prepare());
        const ColorPCA result = stage.shade(Previous());
        if (blocked) {
            EXPECT_EQ(result.color, float4(0, 0, 0, 0));
        } else {
            ExpectColor(result, {60});
        }
        EXPECT_EQ(result.alpha, float4(1.0f, 1.0f, 1.0f, 0.0f));
    }
}

// A light that shines straight along N with radiance 1 and answers the kind it is given: mesh
// lights (kind 5) are left to the surface's own shading.
class KindLight final : public Light {
  public:
    explicit KindLight(int kind) : mnKind(kind) { onParamChange(0); }
    int getKind() const override { return mnKind; }
    void radianceSamplefromUV(float, float, const float4&, const float4& N, const float4&,
                              const RayQueryContext&, RenderContext&, const MaterialBRDF&,
                              float4* direction, float* distance, float4* radiance,
                              int) const override {
        *direction = N;
        *distance = 1e8f;
        *radiance = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }

  private:
    int mnKind;
};

TEST(QuorShadePrimitives, MeshLightsAreSkippedAndEachLightRedrawsTheJitterPair) {
    for (const int kind : {kLightKindPoint, kLightKindMesh}) {
        SCOPED_TRACE(kind);
        PrimitiveStage stage;
        stage.addSphere(0, 0, 0, 1, kKd);
        stage.addLight(Ref<Light>(new KindLight(kind)));
        ASSERT_TRUE(stage.prepare());
        stage.context().setJitter(-1.0f, -1.0f);
        const ColorPCA result = stage.shade(Previous());
        if (kind == kLightKindMesh) {
            EXPECT_EQ(result.color, float4(0, 0, 0, 0));
        } else {
            ExpectColor(result, {0});
        }
        // Drawn for the mesh light too, before it is skipped.
        EXPECT_GE(stage.context().getJitterU(), 0.0f);
        EXPECT_GE(stage.context().getJitterV(), 0.0f);
    }
}

// The nearer of two spheres on the ray covers the result; a ray whose range ends before the
// first primitive (as after a nearer triangle hit) returns its input; a surface without lights
// shows the primitive black and opaque.
TEST(QuorShadePrimitives, NearestPrimitiveWithinTheRayCoversTheResult) {
    const float kGreen[3] = {0.1f, 0.9f, 0.3f};
    PrimitiveStage stage;
    stage.addSphere(0, 0, 0, 1, kKd);
    stage.addSphere(0, 0, -3, 0.5f, kGreen);
    stage.addSphere(40, 0, 0, 1, kKd);
    stage.addLight(0);
    ASSERT_TRUE(stage.prepare());

    const ColorPCA nearer = stage.shade(Previous());
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(nearer.color[c], kGreen[c] + 0.5f, 2e-5f) << c;

    for (const float tMax : {1.0f, 1.49f}) {
        const ColorPCA kept = stage.shade(Previous(), 1.0f, tMax);
        EXPECT_EQ(kept.color, Previous().color) << tMax;
        EXPECT_EQ(kept.alpha, Previous().alpha) << tMax;
        EXPECT_TRUE(kept.dispersed);
    }

    const ColorPCA unlit = stage.shade(Previous(), 1.0f, 1e16f, false);
    EXPECT_EQ(unlit.color, float4(0, 0, 0, 0));
    EXPECT_EQ(unlit.alpha, float4(1.0f, 1.0f, 1.0f, 0.0f));
}

}  // namespace
