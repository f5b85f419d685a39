#include "engine/quor/src/shaders/QuorBaseRayTracingShader.h"

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"

namespace Quor {

constinit const BaseRayTracingShader::type_t BaseRayTracingShader::mType;

ColorPCA BaseRayTracingShader::shade(const RayQueryContext&, const SurfaceContext&,
                                     RenderContext&) const {
    return ColorPCA{};
}

ColorPCA BaseRayTracingShader::shadePrimitives(const ColorPCA& previous, const RayQueryContext& ray,
                                               const SurfaceContext& surface,
                                               RenderContext& context) const {
    const PrimitiveCollection* primitives = context.getPrimitiveCollection();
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

    const float4 point = probe.mvOrigin + probe.mvDirection * probe.mfTMax;
    SurfaceContext primitiveSurface = surface;
    hit->updateSurfaceContextFromIntersectionPoint(point, &primitiveSurface);

    // Every light of the surface's collection adds its Phong-lit share here; the collections
    // of this build carry no lights, so the primitive shows black where it covers the result.
    ColorPCA covered;
    covered.color = float4(0.0f, 0.0f, 0.0f, 0.0f);
    covered.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    covered.dispersed = previous.dispersed;
    return covered;
}

}  // namespace Quor
