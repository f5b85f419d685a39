/*
 * Shades a hit by passing one running sum through two steps: the direct light of the surface's
 * collection first, then the optional reflection and inter-reflection. The registered parameters
 * point straight into the members that shade reads, so a new value takes effect at the next call
 * with no rebuild. CompleteOpenGL adds only its own type and inherits the rest.
 */
#include "engine/quor/src/shaders/QuorBaseOpenGL.h"

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/shaders/QuorOpenGLShading.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

constinit const BaseOpenGL::type_t BaseOpenGL::mType;
constinit const CompleteOpenGL::type_t CompleteOpenGL::mType;

BaseOpenGL::BaseOpenGL() {
    registerParam("Diffuse", mMaterial.mDiffuse.data(), 4, INTERP_COLOR);
    registerParam("Specular", mMaterial.mSpecular.data(), 4, INTERP_COLOR);
    registerParam("Ambient", mMaterial.mAmbient.data(), 4, INTERP_COLOR);
    registerParam("Shininess", &mMaterial.mShininess, 1, INTERP_VALUES);
    registerParam("Transparency", &mfTransparency, 1, INTERP_VALUES);
    registerParam("Reflections", &mbReflections, 1, INTERP_VALUES);
    registerParam("Reflectivity", mvReflectivity.data(), 4, INTERP_COLOR);
    registerParam("Diffuse Inter-reflection", &mbDiffuseInterreflection, 1, INTERP_VALUES);
    registerParam("EnvironmentTexture", &mEnvironmentTexture);
}

// The header only forward-declares Texture2D, so the destructor is defined here, where the full
// type is known when the Ref is released.
BaseOpenGL::~BaseOpenGL() = default;

ColorPCA BaseOpenGL::shade(const RayQueryContext& ray, const SurfaceContext& surface,
                           RenderContext& context) const {
    // Rays that ask for emission alone leave before any light is evaluated.
    if (IsEmissionOnlyRay(ray)) return EmissionOnlyAnswer();
    const float4& P = surface.mPosition;
    const float4& N = surface.mNormal;
    const float4 V = OpenGLViewVector(ray);
    // Starts black with 1 in the fourth lane; both helpers below receive this same accumulator.
    float4 A(0.0f, 0.0f, 0.0f, 1.0f);
    AddOpenGLLights(P, N, surface.mFaceNormal, V, ray, surface, context, mMaterial, false, &A);
    OpenGLSecondary secondary;
    secondary.reflections = mbReflections;
    secondary.reflectivity = mvReflectivity;
    secondary.interreflection = mbDiffuseInterreflection;
    secondary.interreflectionColor = mMaterial.mDiffuse;
    AddOpenGLSecondary(P, N, V, ray, context, secondary, &A);
    return OpenGLResult(A);
}

}  // namespace Quor
