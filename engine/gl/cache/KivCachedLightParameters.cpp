#include "engine/gl/cache/KivCachedLightParameters.h"

#include <cmath>
#include <cstring>

gml::Matrix4f KivDefaultWorldToShadowMapMatrix() {
    gml::Matrix4f m;  // all zero
    m.col[3] = gml::Vector4f(0.0f, 0.0f, -2.0f, 1.0f);
    return m;
}

KivCachedShadowParameters::KivCachedShadowParameters() {
    Reset();
}

void KivCachedShadowParameters::Reset() {
    shadowTexture = kKivNoShadowTexture;
    tileFraction = 0.0f;
    worldToShadowMap.fill(KivDefaultWorldToShadowMapMatrix());
    shadowMapToWorld.fill(gml::Matrix4f{});
    localToGlobalUV.fill(gml::Matrix4f{});
    uvBoundaries.fill(gml::Vector4f{});
    shadowMapWidth = 0;
    shadowMapHeight = 0;
    shadowQuality = 0;
    bufferCount = 0;
}

KivCachedLightParameters::KivCachedLightParameters() {
    // Every byte of the light copy is zero, its defaults included, as the cacher expects
    // before its first copy.
    std::memset(static_cast<void*>(&light), 0, sizeof(light));
}

namespace {

// NaN compares false, so a NaN difference is no change.
bool Moved(float a, float b) {
    return std::fabs(a - b) > kKivShadowChangeTolerance;
}

}  // namespace

bool KivCachedLightParameters::DidShadowChange(const KivCachedLightParameters& current) const {
    const gml::Vector4f* const mine[] = {&positionOrDirection, &target, &effectiveColor};
    const gml::Vector4f* const theirs[] = {&current.positionOrDirection, &current.target,
                                           &current.effectiveColor};
    for (int component = 0; component < 4; ++component)
        for (int v = 0; v < 3; ++v)
            if (Moved(mine[v]->e[component], theirs[v]->e[component])) return true;
    if (Moved(light.shadowSoftness, current.light.shadowSoftness)) return true;
    return light.castsShadows != current.light.castsShadows;
}
