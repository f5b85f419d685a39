#pragma once
// The steps that the OpenGL-style shaders (QuorBaseOpenGL.h, QuorCompleteOpenGLTextured.h,
// QuorCompleteOpenGLTexturedBumped.h) share: fixed-function Phong lighting from every light of
// the surface's collection, then, for primary rays only, an optional mirror reflection against
// the global environment and an optional one-ray diffuse inter-reflection.
//
// The accumulator holds the colour in its first three lanes and the coverage in the fourth; it
// starts at (0, 0, 0, 1). The shaders answer emission-only rays (ray kind 4, cast by the mesh
// light's gathering) black and opaque: they emit nothing, and shading such rays fully would let
// reflections recurse without end. Runs on the render workers; touches only its arguments.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace Quor {

class MaterialBRDF;
class RenderContext;
class Texture2D;
struct RayQueryContext;
struct SurfaceContext;

// The ray kind of the mesh light's emission-only rays.
inline constexpr uint32_t kEmissionOnlyRayKind = 4;

// The secondary effects of one OpenGL-style material.
struct OpenGLSecondary {
    bool reflections = false;
    float4 reflectivity;
    bool interreflection = false;
    float4 interreflectionColor;  // multiplies the irradiance estimate
};

bool IsEmissionOnlyRay(const RayQueryContext& ray);
// Black, opaque, not dispersed.
ColorPCA EmissionOnlyAnswer();
// −(the ray's direction, normalised unless shorter than 1e-10).
float4 OpenGLViewVector(const RayQueryContext& ray);
// Every light of the surface's collection (none when it has no collection) adds its shadowed
// contribution to A's colour; A's coverage is left alone.
void AddOpenGLLights(const float4& P, const float4& N, const float4& Ng, const float4& V,
                     const RayQueryContext& ray, const SurfaceContext& surface,
                     RenderContext& context, const MaterialBRDF& brdf, bool backFacing, float4* A);
// The reflection and inter-reflection of a primary ray (depth 0); nothing for deeper rays.
void AddOpenGLSecondary(const float4& P, const float4& N, const float4& V,
                        const RayQueryContext& ray, RenderContext& context,
                        const OpenGLSecondary& secondary, float4* A);
// Colour (A.rgb, 0), alpha (A.a, A.a, A.a, 0), not dispersed.
ColorPCA OpenGLResult(const float4& A);

// The parameters of the two textured shaders.
struct TexturedOpenGLMaterial {
    float4 diffuse;
    float4 specular;
    float4 ambient;
    float shininess;
    const Texture2D* diffuseTexture;  // null: diffuse alone
    bool reflections;
    float4 reflectivity;
    bool interreflection;
};

// The ray's footprint at the hit in texture space: (spread × hit distance + footprint at the
// origin) × the surface's texture-coordinate scale.
float OpenGLFootprint(const RayQueryContext& ray, const SurfaceContext& surface);
// The whole shading of a textured OpenGL-style surface.
ColorPCA ShadeTexturedOpenGL(const TexturedOpenGLMaterial& material, const RayQueryContext& ray,
                             const SurfaceContext& surface, RenderContext& context);

}  // namespace Quor
