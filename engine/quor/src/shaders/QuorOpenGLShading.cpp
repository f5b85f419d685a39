/*
 * Shades a hit by summing light into one accumulator that the steps pass along.
 * ShadeTexturedOpenGL shows the full order: emission-only rays leave first, the normals are turned
 * towards the viewer, the diffuse colour is looked up and put into a PhongBRDF on the stack, then
 * the lights and the secondary effects add to the accumulator and OpenGLResult splits it into
 * colour and alpha. The normals must be turned before the lights and the reflection use them.
 */
#include "engine/quor/src/shaders/QuorOpenGLShading.h"

#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

constexpr float kShortDirectionSquared = 1e-20f;

}  // namespace

bool IsEmissionOnlyRay(const RayQueryContext& ray) {
    return ray.kind() == kEmissionOnlyRayKind;
}

ColorPCA EmissionOnlyAnswer() {
    ColorPCA result;
    result.color = float4(0.0f, 0.0f, 0.0f, 0.0f);
    result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    result.dispersed = false;
    return result;
}

float4 OpenGLViewVector(const RayQueryContext& ray) {
    const float4& d = ray.mvDirection;
    const float s = gml::LengthSquared(d);
    // A direction too short to normalise is only negated, which avoids scaling by a huge or
    // infinite reciprocal.
    return s < kShortDirectionSquared ? -d : -(d * gml::ApproxReciprocalSqrt(s));
}

void AddOpenGLLights(const float4& P, const float4& N, const float4& Ng, const float4& V,
                     const RayQueryContext& ray, const SurfaceContext& surface,
                     RenderContext& context, const MaterialBRDF& brdf, bool backFacing, float4* A) {
    const LightCollection* lights = surface.mpLightCollection;
    if (lights == nullptr) return;
    // Both variables live outside the loop, so the lights share one pair instead of each getting a
    // fresh one.
    float4 shadowOrigin = P;
    bool shadowOriginReady = false;
    // The lights answer four lanes, the fourth weighted by the material's alphas; only the
    // colour is light; the coverage stays the surface's own.
    float4 lit(0.0f, 0.0f, 0.0f, 0.0f);
    const int count = lights->getNumLights();
    for (int i = 0; i < count; ++i) {
        const Light* light = lights->getLightPtr(i);
        if (light == nullptr) continue;
        light->evaluate(P, shadowOrigin, shadowOriginReady, N, Ng, V, ray, surface, context, brdf,
                        true, backFacing, true, true, &lit);
    }
    for (int c = 0; c < 3; ++c)
        (*A)[c] += lit[c];
}

void AddOpenGLSecondary(const float4& P, const float4& N, const float4& V,
                        const RayQueryContext& ray, RenderContext& context,
                        const OpenGLSecondary& secondary, float4* A) {
    // This test ends the recursion: the reflection traced below may hit another mirror, whose
    // shading then stops here because its ray is deeper.
    if (ray.mnDepth != 0) return;
    float4& a = *A;
    if (secondary.reflections) {
        // Mirror of V about N, pointing away from the surface as V does. N = (0, 1, 0) and V =
        // (0.6, 0.8, 0) give N·V = 0.8 and R = (-0.6, 0.8, 0).
        const float4 R = 2.0f * gml::Dot4(N, V) * N - V;
        RayQueryContext child;
        child.initChildRay(ray, P, R);
        traceRayQuery(context, child, context.getGlobalEnvironment());
        const ColorPCA& seen = child.mResult;
        const float4& k = secondary.reflectivity;
        for (int c = 0; c < 3; ++c)
            a[c] += seen.color[c] * k[c];
        // Coverage has a single lane, so the child's three alphas are averaged; a reflectivity
        // with 0 in the fourth lane leaves the coverage as it was.
        a[3] += ((seen.alpha[0] + seen.alpha[1] + seen.alpha[2]) / 3.0f) * k[3];
    }
    if (secondary.interreflection) {
        const float4 E = context.irradiance(ray, 1, P, N);
        for (int c = 0; c < 3; ++c)
            a[c] += secondary.interreflectionColor[c] * E[c];
    }
}

ColorPCA OpenGLResult(const float4& A) {
    ColorPCA result;
    result.color = float4(A[0], A[1], A[2], 0.0f);
    result.alpha = float4(A[3], A[3], A[3], 0.0f);
    result.dispersed = false;
    return result;
}

float OpenGLFootprint(const RayQueryContext& ray, const SurfaceContext& surface) {
    // A spread of 0.001 over a distance of 100, an origin footprint of 0.01 and a scale of 2 give
    // (0.1 + 0.01) × 2 = 0.22.
    return (ray.mfFootprintSpread * ray.mfTMax + ray.mfFootprint) * surface.mTexCoordScale[0];
}

ColorPCA ShadeTexturedOpenGL(const TexturedOpenGLMaterial& material, const RayQueryContext& ray,
                             const SurfaceContext& surface, RenderContext& context) {
    if (IsEmissionOnlyRay(ray)) return EmissionOnlyAnswer();
    const float4& P = surface.mPosition;
    float4 N = surface.mNormal;
    float4 Ng = surface.mFaceNormal;
    const float4 V = OpenGLViewVector(ray);
    // The face normal decides the side, not the shading normal, which may lean away from the real
    // surface. Both are flipped together so that they keep their relation to each other; an
    // edge-on view, with a product of 0, counts as the front.
    const bool backFace = gml::Dot4(V, Ng) < 0.0f;
    if (backFace) {
        N = -N;
        Ng = -Ng;
    }
    const float footprint = OpenGLFootprint(ray, surface);
    const float4 c = material.diffuseTexture != nullptr
                         ? material.diffuseTexture->sample<true, Texture2D::kRepeatRepeat>(
                               surface.mTexCoord[0], footprint)
                         : material.diffuse;
    PhongBRDF brdf;
    brdf.mDiffuse = c;
    brdf.mSpecular = material.specular;
    brdf.mAmbient = c * material.ambient;
    brdf.mShininess = material.shininess;

    float4 A(0.0f, 0.0f, 0.0f, 1.0f);
    AddOpenGLLights(P, N, Ng, V, ray, surface, context, brdf, backFace, &A);
    OpenGLSecondary secondary;
    secondary.reflections = material.reflections;
    secondary.reflectivity = material.reflectivity;
    secondary.interreflection = material.interreflection;
    secondary.interreflectionColor = c;
    AddOpenGLSecondary(P, N, V, ray, context, secondary, &A);
    return OpenGLResult(A);
}

}  // namespace Quor
