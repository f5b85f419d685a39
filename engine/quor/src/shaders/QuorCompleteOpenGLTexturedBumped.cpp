/*
 * Shades through the shared textured OpenGL routine by filling a material record from the
 * parameters, and provides a bump-mapping step that bends a normal. That step, perturbedNormal,
 * depends only on its arguments, the bump texture and the bump scale, and writes no member.
 */
#include "engine/quor/src/shaders/QuorCompleteOpenGLTexturedBumped.h"

#include "engine/quor/src/shaders/QuorOpenGLShading.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

// The central differences step just over one texel of level 0.
constexpr float kDifferenceStep = 1.0001f;
constexpr float kShortNormalSquared = 1e-20f;

// Vectors shorter than 1e-10 come back unchanged, which keeps a zero vector away from the
// reciprocal root. The root is approximate, so the result is only close to unit length.
float4 Unit(const float4& v) {
    const float s = gml::LengthSquared(v);
    return s < kShortNormalSquared ? v : v * gml::ApproxReciprocalSqrt(s);
}

}  // namespace

constinit const CompleteOpenGLTexturedBumped::type_t CompleteOpenGLTexturedBumped::mType;

CompleteOpenGLTexturedBumped::CompleteOpenGLTexturedBumped() {
    registerParam("Diffuse", mvDiffuse.data(), 4, INTERP_COLOR);
    registerParam("Specular", mvSpecular.data(), 4, INTERP_COLOR);
    registerParam("Ambient", mvAmbient.data(), 4, INTERP_COLOR);
    registerParam("Shininess", &mfShininess, 1, INTERP_VALUES);
    registerParam("Reflections", &mbReflections, 1, INTERP_VALUES);
    registerParam("Reflectivity", mvReflectivity.data(), 4, INTERP_COLOR);
    registerParam("BumpScale", &mfBumpScale, 1, INTERP_VALUES);
    registerParam("DiffuseTexture", &mDiffuseTexture);
    registerParam("BumpTexture", &mBumpTexture);
    registerParam("EnvironmentTexture", &mEnvironmentTexture);
    registerParam("Diffuse Inter-reflection", &mbDiffuseInterreflection, 1, INTERP_VALUES);
}

CompleteOpenGLTexturedBumped::~CompleteOpenGLTexturedBumped() = default;

ColorPCA CompleteOpenGLTexturedBumped::shade(const RayQueryContext& ray,
                                             const SurfaceContext& surface,
                                             RenderContext& context) const {
    TexturedOpenGLMaterial material;
    material.diffuse = mvDiffuse;
    material.specular = mvSpecular;
    material.ambient = mvAmbient;
    material.shininess = mfShininess;
    material.diffuseTexture = mDiffuseTexture.get();
    material.reflections = mbReflections;
    material.reflectivity = mvReflectivity;
    material.interreflection = mbDiffuseInterreflection;
    return ShadeTexturedOpenGL(material, ray, surface, context);
}

// N1 = unit(N + s (N × (0, b.x, 0) − N × (b.y, 0, 0))), then with T = N1 × (1, 0, 0):
// unit(N1 + g_u T + g_v (N1 × T)), g_u = −2 w (b(u + δu).x − b(u − δu).x) and g_v likewise in v.
float4 CompleteOpenGLTexturedBumped::perturbedNormal(const float4& N, const float4& uv,
                                                     float footprint) const {
    const Texture2D* bump = mBumpTexture.get();
    if (bump == nullptr) return N;
    // Every tap uses the same footprint, so the differences below compare equally filtered values;
    // repeat addressing lets a tap step over the texture's edge.
    const auto at = [bump, footprint](float u, float v) {
        return bump->sample<true, Texture2D::kRepeatRepeat>(float4(u, v, 0.0f, 0.0f), footprint);
    };
    const float4 b = at(uv[0], uv[1]);
    const float4 bentX = gml::Cross(N, float4(0.0f, b[0], 0.0f, 0.0f));
    const float4 bentY = gml::Cross(N, float4(b[1], 0.0f, 0.0f, 0.0f));
    // For N = (0, 0, 1), scale 1 and b.x = b.y = 0.5, bentX is (−0.5, 0, 0) and bentY is (0, 0.5,
    // 0), so N1 is (−0.5, −0.5, 1) brought to unit length.
    const float4 N1 = Unit(N + mfBumpScale * (bentX - bentY));
    // T is not normalised: it shortens as N1 nears the x axis and is zero on it, where both
    // gradient terms vanish and N1 alone remains.
    const float4 T = gml::Cross(N1, float4(1.0f, 0.0f, 0.0f, 0.0f));
    // A width of 256 gives a step of about 0.0039. A zero size gives step 0, so both taps coincide
    // and that gradient is 0 instead of a division by zero.
    const float du =
        bump->getWidth() > 0 ? kDifferenceStep / static_cast<float>(bump->getWidth()) : 0.0f;
    const float dv =
        bump->getHeight() > 0 ? kDifferenceStep / static_cast<float>(bump->getHeight()) : 0.0f;
    // The centre tap's fourth channel weighs both gradients, and 0 there switches them off. With w
    // = 1 and x values of 0.6 and 0.4 on either side, gu is −0.4.
    const float w = b[3];
    const float gu = -2.0f * w * (at(uv[0] + du, uv[1])[0] - at(uv[0] - du, uv[1])[0]);
    const float gv = -2.0f * w * (at(uv[0], uv[1] + dv)[1] - at(uv[0], uv[1] - dv)[1]);
    return Unit(N1 + gu * T + gv * gml::Cross(N1, T));
}

}  // namespace Quor
