// The scene's lights as ray-tracer lights (KivRayTracerLightTranslator), and the bridge's
// two entry points that hand them the bound call's context, collection and settings.

#include "engine/shared/KivRayTracerLightTranslator.h"

#include <cmath>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/quor/src/lights/QuorIDirectionalLight.h"
#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/lights/QuorIPointLight.h"
#include "engine/quor/src/lights/QuorISphericalEnvIBLLight.h"
#include "engine/quor/src/lights/QuorISpotLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/shared/KivRayTracer.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"

namespace {

// Every analytic light is estimated with this many shadow samples.
constexpr int kLightSamples = 36;
// Below this squared length a light has no direction of its own and shines along +z.
constexpr float kDegenerateDirectionSquared = 1e-6f;

struct LightDirection {
    float x = 0.0f, y = 0.0f, z = 1.0f;
};

LightDirection DirectionOf(const KivLight& light) {
    const float dx = light.target[0] - light.position[0];
    const float dy = light.target[1] - light.position[1];
    const float dz = light.target[2] - light.position[2];
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    if (!(lengthSquared >= kDegenerateDirectionSquared)) return {};
    const float length = std::sqrt(lengthSquared);
    return {dx / length, dy / length, dz / length};
}

template <class Light>
Quor::Ref<Light> CreateLight(Quor::IContext& context, const char* typeName) {
    Quor::Ref<Light> light = Quor::DynamicRefCast<Light>(context.createLight(typeName));
    if (!light) {
        writelog("\tQUOR: ERROR!! Cannot add light!\n");
        throw kKivErrOutOfMemory;
    }
    return light;
}

}  // namespace

void KivRayTracerLightTranslator::Add(const KivLight& light, float sceneSize) const {
    const KivLightKind kind = light.kind;
    if (kind != KivLightKind::Spot && kind != KivLightKind::Point &&
        kind != KivLightKind::Infinite && kind != KivLightKind::ImageBased)
        return;

    const bool shadows = fShadows && light.castsShadows != 0;
    const LightDirection direction = DirectionOf(light);
    const float red = light.color[0] * light.intensity;
    const float green = light.color[1] * light.intensity;
    const float blue = light.color[2] * light.intensity;
    const float inner = light.attenuationOn != 0 ? light.attenuationInner : 0.0f;
    const float outer = light.attenuationOn != 0 ? light.attenuationOuter : 0.0f;
    const float positionalRadius = light.shadowSoftness / 50.0f * sceneSize;

    Quor::Ref<Quor::IBaseLight> added;
    switch (kind) {
        case KivLightKind::Spot: {
            auto spot = CreateLight<Quor::ISpotLight>(fContext, "SpotLight");
            spot->setDirection(direction.x, direction.y, direction.z);
            spot->setPosition(light.position[0], light.position[1], light.position[2]);
            spot->setColor(red, green, blue);
            spot->setCastsShadows(shadows);
            spot->setTransparentShadows(true);
            const float falloff = light.falloffPowerOn != 0 ? light.falloffPower : 0.0f;
            spot->setCone(light.coneAngle, light.hotspotAngle, falloff);
            spot->setRadius(positionalRadius);
            spot->setSamples(kLightSamples);
            spot->setAttenuation(inner, outer);
            added = spot;
            break;
        }
        case KivLightKind::Point: {
            auto point = CreateLight<Quor::IPointLight>(fContext, "PointLight");
            point->setPosition(light.position[0], light.position[1], light.position[2]);
            point->setColor(red, green, blue);
            point->setCastsShadows(shadows);
            point->setTransparentShadows(true);
            point->setRadius(positionalRadius);
            point->setSamples(kLightSamples);
            point->setAttenuation(inner, outer);
            added = point;
            break;
        }
        case KivLightKind::Infinite: {
            writelog("\tQUOR: Adding infinite light!\n");
            auto infinite = CreateLight<Quor::IDirectionalLight>(fContext, "DirectionalLight");
            infinite->setDirection(direction.x, direction.y, direction.z);
            infinite->setColor(red, green, blue);
            infinite->setCastsShadows(shadows);
            infinite->setTransparentShadows(true);
            infinite->setRadius(light.shadowSoftness * 4.0f / 100.0f);
            infinite->setSamples(kLightSamples);
            added = infinite;
            break;
        }
        default: {
            // The image-based light is lit by whatever the scene holds as its image-based-light
            // shader now: the placeholder of the scene load or the installed environment.
            auto imageBased =
                CreateLight<Quor::ISphericalEnvIBLLight>(fContext, "SphericalEnvIBLLight");
            imageBased->setEnvironment(fEnvironment);
            imageBased->setSamples(kLightSamples);
            imageBased->setCastsShadows(shadows);
            added = imageBased;
            break;
        }
    }
    fCollection->add(added);
}

void KivRayTracerLightTranslator::AddList(const KivLight* lights, float sceneSize) const {
    for (const KivLight* light = lights; light != nullptr;
         light = reinterpret_cast<const KivLight*>(light->list.next)) {
        KivLight placed;
        KivComputeLightPositionAndTargetFromOrientationMatrix(&placed, light);
        if (placed.on != 0) Add(placed, sceneSize);
    }
}

KivRayTracerLightTranslator KivRayTracer::LightTranslator() const {
    return KivRayTracerLightTranslator(
        *mpContext.get(), mpLightCollection,
        mpScene ? mpScene->getIBLShader() : Quor::Ref<Quor::IBackgroundShader>(),
        fLastRenderSettings.shadowsOn != 0);
}

void KivRayTracer::AddLight(const KivLight& light, float sceneSize) {
    LightTranslator().Add(light, sceneSize);
}

void KivRayTracer::AddLightsFromKivLightList(const KivLight* lights, float sceneSize) {
    LightTranslator().AddList(lights, sceneSize);
}
