#pragma once
// The colour texture sampler of an environment image: the image stands for the directions
// around a point, and its cells are weighted by the solid angle they cover so that sampling
// follows the light the environment sends.
//
// Two parameterisations (mapping codes):
// - spherical polar (latitude–longitude, 0): point (u, v) is the direction with φ = (u − 0.5)·2π,
//   θ = v·π, d = (sin φ sin θ, cos θ, cos φ sin θ, 0): v = 0 looks along +y, v = 1 along −y,
//   u = 0.5 along +z; its weight is sin θ, floored at 0.01;
// - light probe (angular map, 1): the centre looks along +z, the rim along −z, the angle from +z
//   growing linearly with the radius; its weight is 2 sin(πt) / (πt) for t = 2 · radius.
// The source mapping is the texture's, the internal one the sampling table's; both start
// spherical polar and nothing in the system changes them. Directions are world-space, fourth
// lane 0; points carry (u, v, 0, 0).
//
// Texture reads wrap in u and clamp in v. Built on one thread, then read concurrently.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/samplers/QuorColorTexture2DSampler.h"

namespace Quor {

class EnvTexture2DSampler : public ColorTexture2DSampler {
  public:
    enum Mapping : int {
        kSphericalPolar = 0,
        kLightProbe = 1,
    };

    // Both mappings spherical polar.
    EnvTexture2DSampler();
    ~EnvTexture2DSampler() override;

    // L · geometricWeight(u, v), L the luminance of the level-0 texel at the source point of
    // the table point (u, v).
    float density(float u, float v) const override;
    // By the internal mapping; 1 for an unknown code.
    float geometricWeight(float u, float v) const override;
    // The level-0 texel at (u, v), u wrapped, v clamped.
    float4 color(float u, float v) const override;

    virtual void setSourceMapping(int mapping) { mSourceMapping = mapping; }
    virtual void setInternalMapping(int mapping) { mInternalMapping = mapping; }
    // The direction of table point (u, v) under the internal mapping; (0, 0, 1, 0) for an
    // unknown code.
    virtual float4 getDirection(float u, float v) const;
    // The texture point of a direction under the source mapping; (0, 0, 1, 0) for an unknown
    // code.
    virtual float4 getSourceCoordinatesFromDirection(const float4& direction) const;
    virtual float geometricWeightLightProbe(float u, float v) const;
    virtual float geometricWeightSphericalPolar(float u, float v) const;
    virtual float4 getDirectionFromCoordinatesLightProbe(float u, float v) const;
    // (u, v, 0, 0) when the two mappings agree, else through the direction.
    virtual float4 getSourceCoordinatesFromInternalCoordinates(float u, float v) const;

    int sourceMapping() const { return mSourceMapping; }
    int internalMapping() const { return mInternalMapping; }

    // The spherical polar formulas on their own. Coordinates of a direction: normalised first;
    // a direction shorter than about 3e-6 reports "Bad Ray Direction" and gives (0, 0, 0, 0);
    // the poles give u = 1e-6 and v = 1e-6 (up) or 0.999999 (down); otherwise both lie in
    // [1e-6, 0.999999].
    static float4 SphericalPolarDirection(float u, float v);
    static float4 SphericalPolarCoordinates(const float4& direction);
    // Light-probe coordinates of a direction (not normalised first).
    static float4 LightProbeCoordinates(const float4& direction);

  protected:
    int mSourceMapping = kSphericalPolar;
    int mInternalMapping = kSphericalPolar;
};

}  // namespace Quor
