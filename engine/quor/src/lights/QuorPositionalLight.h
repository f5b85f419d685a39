#pragma once
// What the point and the spot light share beneath their own interfaces: a position (fourth
// lane 1), the colour setter, the two attenuation setters, and radiance sampled from an
// emitter disk of the light's radius through the position (SampleLightDisk). Each light
// registers its own parameters, in its own order, onto these members.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorPositionalLightSampling.h"

namespace Quor {

template <class Interface>
class PositionalLight : public virtual Interface, public Light {
  public:
    void setPosition(float x, float y, float z) override { mvPosition = float4(x, y, z, 1.0f); }
    // Colour at intensity 1.
    void setColor(float r, float g, float b) override {
        mvColor = float4(r, g, b, 0.0f);
        mvEmittedColor = mvColor;
        mfIntensity = 1.0f;
    }
    // The coefficients stored, distance fall-off switched off.
    void setAttenuation(float a, float b, float c) override {
        mvAttenuation = float4(-1.0f, a, b, c);
    }
    // Stored; no shading reads it.
    void setAttenuation(float start, float end) override {
        mvAttenuationRange = float4(1.0f, start, end, 0.0f);
    }

    bool canUseSingleShadowSample() const override { return mfRadius <= 0.0f; }
    // A point of the disk, the emitted colour.
    void radianceSamplefromUV(float u, float v, const float4& P, const float4&, const float4&,
                              const RayQueryContext&, RenderContext&, const MaterialBRDF&,
                              float4* direction, float* distance, float4* radiance,
                              int) const override {
        const LightSample sample = SampleLightDisk(u, v, mvPosition, mfRadius, P);
        *direction = sample.direction;
        *distance = sample.distance;
        *radiance = mvEmittedColor;
    }

    const float4& getPosition() const { return mvPosition; }
    const float4& getAttenuation() const { return mvAttenuation; }
    const float4& getAttenuationRange() const { return mvAttenuationRange; }

  protected:
    PositionalLight() = default;

    float4 mvPosition = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 mvAttenuation = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 mvAttenuationRange = float4(0.0f, 0.0f, 0.0f, 0.0f);
};

}  // namespace Quor
