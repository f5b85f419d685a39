/*
 * Feeds hand-built KivLight records through the bridge's light translation and reads the resulting
 * Quor lights back out of the bridge's light collection. A bridge is made afresh for each test, or
 * for each case in the shadow test, so collection indices start at zero and follow the order in
 * which lights were accepted. The expected numbers come from three places: the placement that
 * MakeLight gives, the fields a test changes, and the scene size passed along with the light.
 * Settings and scene state that a light depends on are put on the bridge before the light is
 * added.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/lights/QuorPointLight.h"
#include "engine/quor/src/lights/QuorSphericalEnvIBLLight.h"
#include "engine/quor/src/lights/QuorSpotLight.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "scene/source/KivLight.h"
#include "tests/engine/shared/BridgeProbe.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Gives the bridge a scene and switches shadows on in the settings, so that a light's own shadow
// flag decides the outcome unless a test lowers the setting.
class LightsProbe : public BridgeProbe {
  public:
    LightsProbe() {
        mpScene = mpContext->createScene();
        fLastRenderSettings.shadowsOn = 1;
    }
    int Count() const { return mpLightCollection->getNumLights(); }
    template <class T>
    T* Light(int i) const {
        // The cast yields null when the light has another class, so a wrong translation shows up
        // as a null pointer. The pointer is borrowed from the collection and must not outlive the
        // probe.
        return dynamic_cast<T*>(mpLightCollection->getLight(i).get());
    }
};

// Target minus position is (0, 0, -4), a unit direction of (0, 0, -1). Fields not set here keep
// the defaults of KivLight.
KivLight MakeLight(KivLightKind kind) {
    KivLight light;
    light.kind = kind;
    light.position[0] = 1.0f;
    light.position[1] = 2.0f;
    light.position[2] = 3.0f;
    light.target[0] = 1.0f;
    light.target[1] = 2.0f;
    light.target[2] = -1.0f;  // straight down −z from the position
    return light;
}

}  // namespace

TEST(KivRayTracerLights, SpotLightCarriesPlacementConeColourAndAttenuation) {
    LightsProbe bridge;
    KivLight light = MakeLight(KivLightKind::Spot);
    light.intensity = 2.0f;
    light.attenuationOn = 1;
    light.attenuationInner = 4.0f;
    light.attenuationOuter = 9.0f;
    light.shadowSoftness = 25.0f;
    bridge.AddLight(light, 10.0f);
    // The same record is altered and added a second time. Light 0 must still show the values it
    // was added with.
    light.falloffPowerOn = 1;
    light.falloffPower = 3.0f;
    light.attenuationOn = 0;
    bridge.AddLight(light, 10.0f);

    ASSERT_EQ(bridge.Count(), 2);
    const Quor::SpotLight* spot = bridge.Light<Quor::SpotLight>(0);
    ASSERT_NE(spot, nullptr);
    EXPECT_FLOAT_EQ(spot->getPosition()[0], 1.0f);
    EXPECT_FLOAT_EQ(spot->getPosition()[2], 3.0f);
    // The ray tracer keeps the direction towards the light: the light shines down −z.
    EXPECT_NEAR(spot->getDirection()[2], 1.0f, 1e-6f);
    // The default angles 45 and 31.5 degrees are full cone angles: cosines of the halves.
    EXPECT_NEAR(spot->getFalloff()[0], std::cos(22.5f * kPi / 180.0f), 1e-6f);
    EXPECT_NEAR(spot->getFalloff()[1], std::cos(15.75f * kPi / 180.0f), 1e-6f);
    EXPECT_EQ(spot->getFalloff()[2], 0.0f);
    // The colour is left at its default: 1.2 is the intensity 2.0 times 0.6, the channel value
    // that the point light below shows with its intensity untouched.
    EXPECT_NEAR(spot->getColor()[0], 1.2f, 1e-6f);
    EXPECT_EQ(spot->getAttenuationRange()[1], 4.0f);
    EXPECT_EQ(spot->getAttenuationRange()[2], 9.0f);
    EXPECT_FLOAT_EQ(spot->getRadius(), 5.0f);  // 25 / 50 × scene size 10
    EXPECT_EQ(spot->getSamples(), 36);
    EXPECT_TRUE(spot->getCastsShadows());
    EXPECT_TRUE(spot->getTransparentShadows());

    const Quor::SpotLight* powered = bridge.Light<Quor::SpotLight>(1);
    ASSERT_NE(powered, nullptr);
    EXPECT_EQ(powered->getFalloff()[2], 3.0f);
    // The record still holds 4 and 9 here, so the zeros show that the switch, not the stored
    // distances, decides whether a range is passed.
    EXPECT_EQ(powered->getAttenuationRange()[1], 0.0f);
    EXPECT_EQ(powered->getAttenuationRange()[2], 0.0f);
}

TEST(KivRayTracerLights, DirectionlessSpotShinesAlongPositiveZ) {
    LightsProbe bridge;
    KivLight light = MakeLight(KivLightKind::Spot);
    // With the target on the position the difference is zero and has no direction to normalise, so
    // the translation must fall back to a fixed one.
    for (int k = 0; k < 3; ++k)
        light.target[k] = light.position[k];
    bridge.AddLight(light, 1.0f);
    const Quor::SpotLight* spot = bridge.Light<Quor::SpotLight>(0);
    ASSERT_NE(spot, nullptr);
    // Stored towards the light: shining along +z.
    EXPECT_FLOAT_EQ(spot->getDirection()[0], 0.0f);
    EXPECT_FLOAT_EQ(spot->getDirection()[2], -1.0f);
}

TEST(KivRayTracerLights, PointAndInfiniteRadiiScaleDifferently) {
    LightsProbe bridge;
    KivLight point = MakeLight(KivLightKind::Point);
    point.shadowSoftness = 25.0f;
    KivLight infinite = MakeLight(KivLightKind::Infinite);
    infinite.shadowSoftness = 25.0f;
    // Must exist before the lights are added, since the message is written during AddLight.
    LogCapture log;
    bridge.AddLight(point, 10.0f);
    bridge.AddLight(infinite, 10.0f);
    EXPECT_TRUE(log.Contains("\tQUOR: Adding infinite light!\n"));

    const Quor::PointLight* p = bridge.Light<Quor::PointLight>(0);
    const Quor::DirectionalLight* d = bridge.Light<Quor::DirectionalLight>(1);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(d, nullptr);
    // 25 / 50 × scene size 10, the same rule as for the spot light.
    EXPECT_FLOAT_EQ(p->getRadius(), 5.0f);
    EXPECT_FLOAT_EQ(d->getRadius(), 1.0f);           // 25 × 4 / 100, whatever the scene size
    EXPECT_NEAR(d->getDirection()[2], 1.0f, 1e-4f);  // towards the light
    EXPECT_FLOAT_EQ(p->getPosition()[1], 2.0f);
    EXPECT_NEAR(p->getColor()[1], 0.6f, 1e-6f);
}

TEST(KivRayTracerLights, ShadowsNeedBothTheSettingsAndTheLight) {
    struct Case {
        uint8_t settings;
        int32_t light;
        bool casts;
    };
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        // A fresh bridge per case keeps the light under test at index 0.
        LightsProbe bridge;
        bridge.fLastRenderSettings.shadowsOn = c.settings;
        KivLight light = MakeLight(KivLightKind::Point);
        light.castsShadows = c.light;
        bridge.AddLight(light, 1.0f);
        ASSERT_EQ(bridge.Count(), 1);
        // The cast to int matters because a uint8_t would print as a character. A failure message
        // ending in "10" means settings 1, light 0.
        EXPECT_EQ(bridge.Light<Quor::Light>(0)->getCastsShadows(), c.casts)
            << int(c.settings) << c.light;
    }
}

TEST(KivRayTracerLights, UnsetAndUnknownKindsAddNothing) {
    LightsProbe bridge;
    bridge.AddLight(MakeLight(KivLightKind::Unset), 1.0f);
    bridge.AddLight(MakeLight(static_cast<KivLightKind>(9)), 1.0f);
    EXPECT_EQ(bridge.Count(), 0);
}

TEST(KivRayTracerLights, ImageBasedLightTakesTheScenesCurrentEnvironment) {
    LightsProbe bridge;
    Quor::Ref<Quor::IBackgroundShader> environment =
        bridge.mpContext->createBackgroundShader("ConstantColorBackground");
    // The environment has to be on the scene before the light is added, because the light picks up
    // what is current at that moment.
    bridge.mpScene->setIBLShader(environment);
    bridge.AddLight(MakeLight(KivLightKind::ImageBased), 1.0f);
    const Quor::SphericalEnvIBLLight* ibl = bridge.Light<Quor::SphericalEnvIBLLight>(0);
    ASSERT_NE(ibl, nullptr);
    EXPECT_EQ(ibl->getEnvironment(), dynamic_cast<Quor::BackgroundShader*>(environment.get()));
    EXPECT_EQ(ibl->getSamples(), 36);
}

TEST(KivRayTracerLights, ListAddsOnlySwitchedOnLightsPlacedByTheirMatrices) {
    LightsProbe bridge;
    KivLight first = MakeLight(KivLightKind::Point);
    KivLight second = MakeLight(KivLightKind::Point);
    KivLight third = MakeLight(KivLightKind::Point);
    // The list is linked through the records themselves, which live on this stack frame.
    first.list.next = &second.list;
    second.list.next = &third.list;
    second.on = 0;
    third.orientation[3][0] = 7.0f;  // the matrix, not the stored position, places the light
    bridge.AddLightsFromKivLightList(&first, 1.0f);
    // The second light is skipped without leaving a gap, so the third one sits at index 1.
    ASSERT_EQ(bridge.Count(), 2);
    EXPECT_FLOAT_EQ(bridge.Light<Quor::PointLight>(1)->getPosition()[0], 7.0f);
    EXPECT_EQ(second.on, 0);  // the list itself is not changed
}
