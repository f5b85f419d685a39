// The scene's lights as ray-tracer lights: spot, point, infinite (directional) and
// image-based lights are appended to the bridge's light collection on every first pass.
// Angles are degrees; a point or spot light's shadow radius grows with the scene size (the
// scene box's diagonal), an infinite light's does not.

#include "engine/shared/KivRayTracer.h"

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

void KivRayTracer::AddLight(const KivLight& light, float sceneSize) {
    const KivLightKind kind = light.kind;
    if (kind != KivLightKind::Spot && kind != KivLightKind::Point &&
        kind != KivLightKind::Infinite && kind != KivLightKind::ImageBased)
        return;

    const bool shadows = fLastRenderSettings.shadowsOn != 0 && light.castsShadows != 0;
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
            auto spot = CreateLight<Quor::ISpotLight>(*mpContext.get(), "SpotLight");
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
            auto point = CreateLight<Quor::IPointLight>(*mpContext.get(), "PointLight");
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
            auto infinite =
                CreateLight<Quor::IDirectionalLight>(*mpContext.get(), "DirectionalLight");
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
                CreateLight<Quor::ISphericalEnvIBLLight>(*mpContext.get(), "SphericalEnvIBLLight");
            imageBased->setEnvironment(mpScene ? mpScene->getIBLShader()
                                               : Quor::Ref<Quor::IBackgroundShader>());
            imageBased->setSamples(kLightSamples);
            imageBased->setCastsShadows(shadows);
            added = imageBased;
            break;
        }
    }
    mpLightCollection->add(added);
}

void KivRayTracer::AddLightsFromKivLightList(const KivLight* lights, float sceneSize) {
    for (const KivLight* light = lights; light != nullptr;
         light = reinterpret_cast<const KivLight*>(light->list.next)) {
        KivLight placed;
        KivComputeLightPositionAndTargetFromOrientationMatrix(&placed, light);
        if (placed.on != 0) AddLight(placed, sceneSize);
    }
}
