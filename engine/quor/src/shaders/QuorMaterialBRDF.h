#pragma once
// Reflectance models: what turns light arriving at a surface point into reflected colour.
// Lights call the model for each light sample; shaders build one per shading point, on the
// stack, with the material's colours. MaterialBRDF is the neutral interface (it reflects
// nothing); PhongBRDF is Lambert diffuse plus a Blinn-Phong highlight, with ambient and
// emissive terms. Neither takes 1/π in its diffuse term: a white light straight above a
// surface of diffuse colour kd reflects kd.
//
// N is the unit normal, V the unit direction towards the viewer, L the unit direction towards
// the light and C the light arriving at the point. Dot products run over all four lanes;
// directions carry 0 in the fourth. Plain values, const operations, safe on any thread.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

class Light;
class RenderContext;
struct RayQueryContext;

class MaterialBRDF {
  public:
    // (0, 0, 0, 1): the light reflected without any light source.
    virtual float4 unlit(const float4& N, const float4& V) const;
    // (0, 0, 0, 1): the light C arriving from L reflected towards V.
    virtual float4 lit(const float4& N, const float4& V, const float4& L, const float4& C) const;
    // One light sample at (u, v): the light's radiance sample, nothing when it comes from at
    // or below the surface, the shadow factor when shadows, the four-vector lit above, then the
    // light's attenuation. The three last flags are not read.
    virtual float4 lit(const Light* light, float u, float v, const RayQueryContext& ray,
                       const float4& P, const float4& N, const float4& V, RenderContext& context,
                       bool shadows, bool flag2, bool diffuse, bool specular) const;

  protected:
    MaterialBRDF() = default;
    MaterialBRDF(const MaterialBRDF&) = default;
    MaterialBRDF& operator=(const MaterialBRDF&) = default;
    ~MaterialBRDF() = default;
};

class PhongBRDF : public MaterialBRDF {
  public:
    PhongBRDF() = default;

    // mAmbient × mDiffuse + mEmissive.
    float4 unlit(const float4& N, const float4& V) const override;
    // (N·L) × mDiffuse × C, plus (N·H)^mShininess × mSpecular × C where N·H exceeds
    // mSpecularCutoff (H the unit half vector of L and V); zero when N·L < 0.
    float4 lit(const float4& N, const float4& V, const float4& L, const float4& C) const override;
    // The light's lobe-weighted samples: getNumDiffuseSamples cosine-weighted ones times
    // mDiffuse when diffuse, getNumPhongSamples ones of the lobe about the mirror direction
    // times mSpecular when specular; each shadowed when shadows. (0, 0, 0, 0) without a light,
    // else the sum with alpha 1. The light's sampling carries the lobe weighting.
    float4 lit(const Light* light, float u, float v, const RayQueryContext& ray, const float4& P,
               const float4& N, const float4& V, RenderContext& context, bool shadows, bool flag2,
               bool diffuse, bool specular) const override;

    float4 mDiffuse = float4(1.0f, 1.0f, 1.0f, 1.0f);
    float4 mSpecular = float4(0.2f, 0.2f, 0.2f, 1.0f);
    float4 mAmbient = float4(0.1f, 0.1f, 0.1f, 0.0f);
    float4 mEmissive = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float mShininess = 25.0f;
    // 0.001^(1/25): where the default exponent's lobe has fallen to a thousandth. The owner
    // sets it together with the exponent; the model never derives it.
    float mSpecularCutoff = 0.7585776f;
};

}  // namespace Quor
