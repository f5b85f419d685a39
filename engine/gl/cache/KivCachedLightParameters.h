#pragma once
// One scene light as the GPU side last saw it, and its shadow data: plain values that travel
// from the light cacher to the shadow maps and on to the surface shader's light uniforms.
//
// The light cacher owns one KivCachedLightParameters per scene light through a shared pointer
// and fills the light copy and the five shading vectors; the shadow manager copies the record
// when it renders shadow maps, fills the shadow part of its copy and writes that part back.
// Comparing the copy kept at the last shadow render with the cacher's current record
// (DidShadowChange) tells the engine that the shadow maps are stale.
//
// Matrices act on column vectors (gml conventions); face 0 serves spot and infinite lights, a
// point light uses faces 0 to 5 of a cube. No pointers inside: copying is by assignment.
// GL thread only.

#include <array>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "scene/source/KivLight.h"

inline constexpr int kKivShadowFaceCount = 6;
inline constexpr uint32_t kKivNoShadowTexture = 47789;
// Components that differ by no more than this do not make the shadow maps stale.
inline constexpr float kKivShadowChangeTolerance = 1e-7f;

// The default world-to-shadow-map matrix sends every point to atlas position (0, 0) at depth
// -2, nearer than any stored depth, so a light without a shadow buffer shades fully lit.
gml::Matrix4f KivDefaultWorldToShadowMapMatrix();

struct KivCachedShadowParameters {
    uint32_t shadowTexture = kKivNoShadowTexture;  // the atlas depth texture
    // 1 / tiles per atlas row; 1.0 for a light that casts no shadow once a render built a
    // buffer.
    float tileFraction = 0.0f;
    // Soft-shadow filter size in shadow-map coordinates; infinite lights only.
    float penumbraExtent[2] = {0.0f, 0.0f};
    // Per face: light projection x light view.
    std::array<gml::Matrix4f, kKivShadowFaceCount> worldToShadowMap{};
    std::array<gml::Matrix4f, kKivShadowFaceCount> shadowMapToWorld{};
    // Per face: the face's own 0..1 shadow-map coordinates into the atlas.
    std::array<gml::Matrix4f, kKivShadowFaceCount> localToGlobalUV{};
    // Per face: (min u, min v, max u, max v) of the atlas tile, shrunk by half a texel.
    std::array<gml::Vector4f, kKivShadowFaceCount> uvBoundaries{};
    float depthRange[2] = {0.0f, 0.0f};  // light-space near and far; point lights
    int32_t shadowMapWidth = 0;
    int32_t shadowMapHeight = 0;
    int32_t shadowQuality = 0;  // 1 to 5, the level the atlas was made for
    int32_t bufferCount = 0;    // shadow buffers in the atlas at the last render

    KivCachedShadowParameters();
    // Back to the constructed state, except the penumbra extent and the depth range.
    void Reset();
};

struct KivCachedLightParameters {
    KivLight light;  // the scene light, copied whole
    KivCachedShadowParameters shadow;
    // Spot and point: world position, w = 1; infinite: position - target, w = 0.
    gml::Vector4f positionOrDirection{};
    gml::Vector4f target{};          // spot: world target, w = 1
    gml::Vector4f effectiveColor{};  // colour x intensity, w = 1, when the light is on
    // Spot: cos(outer / 2), cos(inner / 2), 1 / tan(outer / 2), outer / 2 in radians;
    // 1.5 in x for point and infinite lights.
    gml::Vector4f coneTerms{};
    gml::Vector4f attenuationTerms{};  // switch, start, end and an extra term

    // A zeroed light record and zero vectors around a constructed shadow part.
    KivCachedLightParameters();

    // Called on the copy kept at the last shadow render with the cacher's current record:
    // true when the position, target or effective colour moved by more than the tolerance in
    // any component (a NaN difference is no change), the shadow softness did, or the
    // casts-shadows switch differs. Cone, attenuation and name changes do not count.
    bool DidShadowChange(const KivCachedLightParameters& current) const;
};
