#pragma once
// The translation of the scene's lights into ray-tracer lights: spot, point, infinite
// (directional) and image-based lights, appended to a light collection on every first pass;
// lights of any other kind are passed over. Angles are degrees; a point or spot light's shadow
// radius grows with the scene size (the scene box's diagonal), an infinite light's does not.
// An image-based light is lit by the scene's image-based-light shader as it stands when the
// light is added.
//
// Ownership: a small value made for one translation step; borrows the context and shares the
// light collection and the environment shader that it is given. Threads: host thread only.
// Errors: throws error code 3 when the context makes no light.

#include <utility>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"

struct KivLight;

class KivRayTracerLightTranslator {
  public:
    // shadows: whether the render settings let lights cast shadows at all.
    KivRayTracerLightTranslator(Quor::IContext& context,
                                Quor::Ref<Quor::ILightCollection> collection,
                                Quor::Ref<Quor::IBackgroundShader> environment, bool shadows)
        : fContext(context),
          fCollection(std::move(collection)),
          fEnvironment(std::move(environment)),
          fShadows(shadows) {}

    // One light, placed as it stands.
    void Add(const KivLight& light, float sceneSize) const;
    // Every light of the list that is switched on, placed from its orientation matrix first.
    void AddList(const KivLight* lights, float sceneSize) const;

  private:
    Quor::IContext& fContext;
    Quor::Ref<Quor::ILightCollection> fCollection;
    Quor::Ref<Quor::IBackgroundShader> fEnvironment;
    bool fShadows;
};
