// The main surface shader: Lambert plus Blinn-Phong for every scene light with its
// distance window, cone and shadows, the ambient term, image-based irradiance, emission,
// environment reflection and refraction of the background. The defines of the prefix
// choose the maps, lights and features; docs/shaders.md gives every value.

//kiv_include "kiv_surface_common.glsl"
//kiv_include "kiv_lights.glsl"

uniform mat4 sphericalHarmonicsTransformationMatrix;
uniform mat4 sphericalHarmonicMatrixRed;
uniform mat4 sphericalHarmonicMatrixGreen;
uniform mat4 sphericalHarmonicMatrixBlue;

#ifndef FORCE_DIFFUSE_NO_SHADOWS
uniform sampler2D environment_texture;  // latitude-longitude reflection image
uniform mat4 reflectionTransformationMatrix;
uniform vec4 environmentColor;  // the image-based light's colour x intensity
#ifdef ENABLE_IBL_SPECULAR_HIGHLIGHTS
uniform sampler3D discreteShininess3DTex;  // blurred environment levels
#endif
#ifdef ENABLE_ADVANCED_REFRACTION_REFLECTION
uniform sampler2D background_texture;
uniform mat4 refractionTransformationMatrix;
uniform vec4 refraction_flag;  // x: 1 when background_texture can be refracted
#endif
#endif

// Diffuse irradiance of the image-based light for the eye-space normal N.
vec3 kivIrradiance(vec3 N) {
    vec3 n = kivSafeNormalize((sphericalHarmonicsTransformationMatrix * vec4(N, 0.0)).xyz, N);
    vec4 h = vec4(n, 1.0);
    return vec3(dot(h, sphericalHarmonicMatrixRed * h), dot(h, sphericalHarmonicMatrixGreen * h),
                dot(h, sphericalHarmonicMatrixBlue * h));
}

#ifndef FORCE_DIFFUSE_NO_SHADOWS
// The environment seen along eye-space direction R; sharper for larger exponents when the
// blurred levels are there.
vec3 kivEnvironment(vec3 R, float exponent) {
    vec2 uv = kivLatitudeLongitudeCoordinate((reflectionTransformationMatrix * vec4(R, 0.0)).xyz);
#ifdef ENABLE_IBL_SPECULAR_HIGHLIGHTS
    // Blur level 1 (sharp) to 10 lives in slice level + 2 of the 16.
    float level = clamp(10.0 - 9.0 * (log2(max(exponent, 2.0)) - 1.0) / 8.0, 1.0, 10.0);
    if (useVertexForBase.z > 0.5) level = floor(level + 0.5);
    return texture3D(discreteShininess3DTex, vec3(uv, (level + 2.5) / 16.0)).rgb;
#else
    return texture2D(environment_texture, uv).rgb;
#endif
}

// A material's own environment map shows as it is, and so does any environment under plain
// environment mapping (a mirror that shows the image itself); the image-based light's is
// otherwise scaled by its colour and intensity.
vec3 kivEnvironmentScale() {
#if defined(ENABLE_KivSphereEnvironmentMap) || defined(SIMPLE_ENVIRONMENT_MAPPING)
    return vec3(1.0);
#else
    return environmentColor.rgb;
#endif
}
#endif

void main() {
    kivClip(vEyePosition);
    KivShadingFrame frame = kivShadingFrame();
    vec3 N = kivPerturbedNormal(frame);
    vec3 V = frame.V;

    vec3 diffuse = kivDiffuseColor();
    float opacity = kivOpacity();
    vec3 specular = kivSpecularColor();
    vec2 exponentAndCutoff = kivExponentAndCutoff();
    float sigma = kivRoughnessSigma();
    float exponent = 1.0 / (1.0 / exponentAndCutoff.x + sigma * sigma);
    // The cut-off follows the widened exponent; an exponent map has none.
    float cutoff = exponentAndCutoff.y > 0.0 ? pow(0.0001, 1.0 / exponent) : 0.0;

    vec3 lit = vec3(0.0);
    vec3 highlight = vec3(0.0);
#ifdef ENABLE_LIGHTING
    vec3 Pw = kivWorldPosition(vEyePosition);
    for (int k = 0; k < kKivLightCount; ++k) {
        KivLightSample s = kivLightSample(k, vEyePosition, Pw, N);
        float d = dot(N, s.L);
        if (d <= 0.0) continue;
        float weight = s.falloff * s.visibility;
        lit += d * s.diffuse * weight;
#if defined(ENABLE_SPECULAR_HIGHLIGHTS) && !defined(FORCE_DIFFUSE_NO_SHADOWS)
        float nh = dot(N, normalize(s.L + V));
        if (nh > cutoff) highlight += pow(nh, exponent) * s.specular * weight;
#endif
    }
#endif
    // The body's colour, which a transparent surface shows by its opacity, and the light its
    // surface reflects (highlights, the environment), which it shows whole.
    vec3 color = diffuse * lit * material.le_params.y;
    color += material.Ke.rgb * diffuse + kivIrradiance(N) * diffuse + kivEmission();
    vec3 reflected = specular * highlight * material.le_params.z;

    float alpha = opacity;
#ifndef FORCE_DIFFUSE_NO_SHADOWS
    // The noise bump leaves N unnormalised, as the lights see it; directions need a unit one.
    vec3 Nu = kivSafeNormalize(N, frame.Ng);
    // Images are read outside the branches that use them: a branch that differs between
    // neighbouring pixels would spoil the texture's level of detail there.
    vec3 environment = kivEnvironment(reflect(-V, Nu), exponent);
    float reflectivity = kivReflectivity();
    if (reflectivity > 0.0002) reflected += reflectivity * kivEnvironmentScale() * environment;
#ifdef ENABLE_ADVANCED_REFRACTION_REFLECTION
    float eta = material.ior > 0.0 ? 1.0 / material.ior : 1.0;
    vec3 T = refract(-V, Nu, eta);
    if (dot(T, T) == 0.0) T = reflect(-V, Nu);
    vec3 background = texture2D(background_texture,
                                kivLatitudeLongitudeCoordinate(
                                    (refractionTransformationMatrix * vec4(T, 0.0)).xyz))
                          .rgb;
    if (refraction_flag.x > 0.5 && opacity < 1.0) {
        color = opacity * color + (1.0 - opacity) * background;
        alpha = 1.0;
    }
#endif
#endif
    // Blending weighs the colour by alpha and what lies behind by 1 - alpha. The reflected
    // light must arrive whole: alpha grows by the share of the light behind that the
    // reflection replaces (its brightest channel, at most all of it), and the colour is
    // divided by the new alpha, so that alpha x colour = opacity x body + reflected. An
    // opaque surface keeps alpha 1 and body + reflected.
    float replaced = clamp(max(reflected.r, max(reflected.g, reflected.b)), 0.0, 1.0);
    float covering = alpha + (1.0 - alpha) * replaced;
    color = covering > 0.0 ? (alpha * color + reflected) / covering : color;
    alpha = covering;

    // The colour stays straight, also under ENABLE_ALPHA_PREMULTIPLY: the scene passes blend
    // with source-alpha factors, which weigh it by alpha once (see the shader contract).
    gl_FragColor = vec4(color, alpha);
}
