#include "engine/quor/src/shaders/QuorBaseRayTracingShader.h"

#include <cmath>

#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace Quor {

constinit const BaseRayTracingShader::type_t BaseRayTracingShader::mType;

namespace {

// The tool-path primitives' fixed highlight.
constexpr float4 kPrimitiveSpecular(0.5f, 0.5f, 0.5f, 1.0f);
constexpr float kPrimitiveShininess = 60.0f;
constexpr float kMinViewLengthSquared = 1e-30f;

// The primitive's own colour, opaque, under the fixed highlight; the cut-off stays the model's.
PhongBRDF PrimitiveMaterial(const SurfaceContext& primitiveSurface) {
    PhongBRDF brdf;
    brdf.mDiffuse = primitiveSurface.mColor;
    brdf.mDiffuse[3] = 1.0f;
    brdf.mSpecular = kPrimitiveSpecular;
    brdf.mShininess = kPrimitiveShininess;
    return brdf;
}

// Towards the viewer, at unit length as the lights and the highlight expect: camera rays need
// not be normalised.
float4 TowardsViewer(const float4& direction) {
    const float4 back = -direction;
    const float lengthSquared = gml::LengthSquared(back);
    return lengthSquared > kMinViewLengthSquared ? back * (1.0f / std::sqrt(lengthSquared)) : back;
}

// Every light of the collection at P, mesh lights excepted, as the surface shaders light a
// point; the jitter pair is redrawn for each light. P is its own shadow origin: the primitive's
// surface needs no offset.
float4 LightPrimitive(const LightCollection* lights, const float4& P, const float4& N,
                      const float4& V, const RayQueryContext& ray,
                      const SurfaceContext& primitiveSurface, RenderContext& context,
                      const PhongBRDF& brdf) {
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    // A missing collection lights nothing.
    if (lights == nullptr) return sum;
    for (int i = 0; i < lights->getNumLights(); ++i) {
        context.drawJitter();
        const Light* light = lights->getLightPtr(i);
        if (light == nullptr || light->getKind() == kLightKindMesh) continue;
        float4 shadowOrigin = P;
        bool shadowOriginReady = true;
        light->evaluate(P, shadowOrigin, shadowOriginReady, N, N, V, ray, primitiveSurface, context,
                        brdf, true, false, true, true, &sum);
    }
    return sum;
}

}  // namespace

ColorPCA BaseRayTracingShader::shade(const RayQueryContext&, const SurfaceContext&,
                                     RenderContext&) const {
    return ColorPCA{};
}

ColorPCA BaseRayTracingShader::shadePrimitives(const ColorPCA& previous, const RayQueryContext& ray,
                                               const SurfaceContext& surface,
                                               RenderContext& context) const {
    PrimitiveCollection* primitives = context.getPrimitiveCollection();
    if (primitives == nullptr || !primitives->hasPrimitives()) return previous;

    // The walk narrows the range of the record it is given; the ray's own volume set is not
    // needed for it, so the probe is built from the ray's geometry alone and copies nothing
    // that allocates.
    RayQueryContext probe;
    probe.mvOrigin = ray.mvOrigin;
    probe.mvDirection = ray.mvDirection;
    probe.mvInvDirection = ray.mvInvDirection;
    probe.mfTMin = ray.mfTMin;
    probe.mfTMax = ray.mfTMax;
    probe.mnKindBits = ray.mnKindBits;
    const Primitive* hit = primitives->intersects(probe, context, true);
    if (hit == nullptr) return previous;

    const float4 P = probe.mvOrigin + probe.mvDirection * probe.mfTMax;
    // The shaded surface's record with the primitive's geometry in it: its light collections
    // stay those of the surface.
    SurfaceContext primitiveSurface = surface;
    hit->updateSurfaceContextFromIntersectionPoint(P, &primitiveSurface);
    primitiveSurface.mpGeometry = primitives;
    primitiveSurface.mPrimitiveIndex = hit->index;

    const float4 N = primitiveSurface.mNormal;
    const float4 lit =
        LightPrimitive(surface.mpLightCollection, P, N, TowardsViewer(ray.mvDirection), ray,
                       primitiveSurface, context, PrimitiveMaterial(primitiveSurface));
    ColorPCA covered;
    covered.color = float4(lit[0], lit[1], lit[2], 0.0f);
    covered.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    covered.dispersed = previous.dispersed;
    return covered;
}

}  // namespace Quor
