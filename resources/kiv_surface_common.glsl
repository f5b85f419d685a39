// What the surface fragment sources share: the material record, the material maps (each
// declared only when its purpose's define is on), the shading frame and the environment
// image lookups. Shading happens in eye space; see docs/shaders.md for every value.

//kiv_include "kiv_clipping.glsl"

const float kKivPi = 3.14159265;

struct KivMaterialParameters {
    vec4 Ka;
    vec4 Kd;         // diffuse colour, w = opacity
    vec4 Ks;         // specular colour, w = opacity
    vec4 Ke;         // ambient term, multiplied by the diffuse colour
    vec4 selfillum;  // emission colour, w weighs it (at most 1)
    float shininess;
    float reflectivity;
    float opacity;
    float ior;
    vec4 le_params;  // lighting-effects scales: y diffuse, z specular, w exponent
};
uniform KivMaterialParameters material;

uniform mat4 modelViewCamera;        // world to eye
uniform mat4 iEyeToWorldMatrix;      // eye to world
uniform vec2 kiv_force_flat_shading;  // (flat shading, orthographic camera)
uniform vec4 useVertexForBase;        // (vertex colour as base, unlit alpha, interactive, -)

varying vec3 vEyePosition;
varying vec3 vEyeNormal;
varying vec3 vEyeTangent;
varying vec3 vEyeBinormal;
varying vec2 vTexCoord;
varying vec4 vColor;

// World position of an eye-space point.
vec3 kivWorldPosition(vec3 eyePosition) {
    return (iEyeToWorldMatrix * vec4(eyePosition, 1.0)).xyz;
}

vec2 kivMapCoordinate(mat4 textureMatrix) {
    return (textureMatrix * vec4(vTexCoord, 0.0, 1.0)).xy;
}

// Unit vector towards the viewer.
vec3 kivViewDirection(vec3 eyePosition) {
    if (kiv_force_flat_shading.y > 0.5) return vec3(0.0, 0.0, 1.0);
    float len = length(eyePosition);
    return len > 0.0 ? -eyePosition / len : vec3(0.0, 0.0, 1.0);
}

// The face normal of the drawn triangle, turned towards the viewer.
vec3 kivViewerFacingFaceNormal(vec3 eyePosition, vec3 V) {
    vec3 n = cross(dFdx(eyePosition), dFdy(eyePosition));
    float len = length(n);
    n = len > 0.0 ? n / len : V;
    return dot(n, V) < 0.0 ? -n : n;
}

vec3 kivSafeNormalize(vec3 v, vec3 fallback) {
    float len = length(v);
    return len > 1e-20 ? v / len : fallback;
}

// Image coordinates of a direction in a latitude-longitude image's frame: the first row
// looks straight up (+y), u = 0.5 looks along +z.
vec2 kivLatitudeLongitudeCoordinate(vec3 direction) {
    vec3 d = kivSafeNormalize(direction, vec3(0.0, 1.0, 0.0));
    float u = (d.x == 0.0 && d.z == 0.0) ? 0.0 : (atan(d.x, d.z) + kKivPi) / (2.0 * kKivPi);
    float v = acos(clamp(d.y, -1.0, 1.0)) / kKivPi;
    return clamp(vec2(u, v), vec2(1e-6), vec2(0.999999));
}

// The shading frame of a fragment: the interpolated normal Ni turned to the viewer's side
// of the face, the shading normal N (the face normal when flat shading is on), and whether
// the back of the surface is seen.
struct KivShadingFrame {
    vec3 V;
    vec3 Ng;
    vec3 Ni;
    vec3 N;
    vec3 T;
    vec3 B;
    bool backFace;
};

KivShadingFrame kivShadingFrame() {
    KivShadingFrame f;
    f.V = kivViewDirection(vEyePosition);
    f.Ng = kivViewerFacingFaceNormal(vEyePosition, f.V);
    f.Ni = kivSafeNormalize(vEyeNormal, f.Ng);
    f.backFace = dot(f.Ni, f.Ng) < 0.0;
    if (f.backFace) f.Ni = -f.Ni;
    f.N = kiv_force_flat_shading.x > 0.5 ? f.Ng : f.Ni;
    f.T = kivSafeNormalize(vEyeTangent, vec3(0.0));
    f.B = kivSafeNormalize(vEyeBinormal, vec3(0.0));
    return f;
}

vec3 kivDiffuseBase() {
    return useVertexForBase.x > 0.5 ? vColor.rgb : material.Kd.rgb;
}

#ifdef ENABLE_KivDiffuseMap
uniform sampler2D diffuse_texture;
uniform mat4 diffuse_texture_matrix;
#endif

// The diffuse colour: the map blended over the base by its alpha, or the map's colour
// alone when the opacity lives in the alpha channel.
vec3 kivDiffuseColor() {
    vec3 base = kivDiffuseBase();
#ifdef ENABLE_KivDiffuseMap
    vec4 texel = texture2D(diffuse_texture, kivMapCoordinate(diffuse_texture_matrix));
#ifdef USE_ALPHA_FOR_OPACITY_MAP
    return texel.rgb;
#else
    return mix(base, texel.rgb, texel.a);
#endif
#else
    return base;
#endif
}

#ifdef ENABLE_KivOpacityMap
uniform sampler2D object_opacity_texture;
uniform mat4 object_opacity_texture_matrix;
#endif

// Opacity in 0..1: the material's, or through the opacity map.
float kivOpacity() {
    float opacity = material.opacity;
#ifdef ENABLE_KivOpacityMap
    vec4 texel = texture2D(object_opacity_texture, kivMapCoordinate(object_opacity_texture_matrix));
#ifdef USE_ALPHA_FOR_OPACITY_MAP
    opacity *= texel.a;
#else
    opacity = opacity * (1.0 - texel.a) + max(texel.r, max(texel.g, texel.b)) * texel.a;
#endif
#endif
    return clamp(opacity, 0.0, 1.0);
}

#ifdef ENABLE_KivSpecularColorMap
uniform sampler2D specular_intensity_texture;
uniform mat4 specular_intensity_texture_matrix;
#endif

vec3 kivSpecularColor() {
#ifdef ENABLE_KivSpecularColorMap
    vec4 texel =
        texture2D(specular_intensity_texture, kivMapCoordinate(specular_intensity_texture_matrix));
    return mix(material.Ks.rgb, texel.rgb, texel.a);
#else
    return material.Ks.rgb;
#endif
}

#ifdef ENABLE_KivSpecularExponentMap
uniform sampler2D specular_exponent_texture;
uniform mat4 specular_exponent_texture_matrix;
#endif

// The Phong exponent and the N.H below which the highlight is left out.
vec2 kivExponentAndCutoff() {
    float scale = material.le_params.w;
#ifdef ENABLE_KivSpecularExponentMap
    float red =
        texture2D(specular_exponent_texture, kivMapCoordinate(specular_exponent_texture_matrix)).r;
    float entry = floor(clamp(red, 0.0, 1.0) * 4095.0);
    return vec2(max(min(128.0, 2.0 * exp2(10.0 * entry / 4096.0)) * scale, 1e-6), 0.0);
#else
    float exponent = max(material.shininess * scale, 1e-6);
    return vec2(exponent, pow(0.0001, 1.0 / exponent));
#endif
}

#ifdef ENABLE_KivSelfIlluminationMap
uniform sampler2D self_illumination_texture;
uniform mat4 self_illumination_texture_matrix;
uniform vec4 self_illumination_texture_range;  // (minimum, maximum, -, -)
#endif

vec3 kivEmission() {
    vec3 emission = material.selfillum.rgb;
#ifdef ENABLE_KivSelfIlluminationMap
    vec4 texel =
        texture2D(self_illumination_texture, kivMapCoordinate(self_illumination_texture_matrix));
    vec2 range = self_illumination_texture_range.xy;
    emission = mix(emission, range.x + (range.y - range.x) * texel.rgb, texel.a);
#endif
    return emission * clamp(material.selfillum.w, 0.0, 1.0);
}

#ifdef ENABLE_KivReflectivityMap
uniform sampler2D reflectivity_texture;
uniform mat4 reflectivity_texture_matrix;
#endif

float kivReflectivity() {
#ifdef ENABLE_KivReflectivityMap
    vec4 texel = texture2D(reflectivity_texture, kivMapCoordinate(reflectivity_texture_matrix));
    return mix(material.reflectivity, texel.r, texel.a);
#else
    return material.reflectivity;
#endif
}

#ifdef ENABLE_KivNormalMap
uniform sampler2D normal_map_texture;
uniform mat4 normal_map_texture_matrix;
#endif

#ifdef ENABLE_KivBumpMap
uniform sampler2D bump_gradient_texture;
uniform mat4 bump_gradient_texture_matrix;
uniform vec4 bumpTextureNormalizer;  // one texel: (1 / width, 1 / height, -, -)
uniform float bumpStrength;
#ifdef KIV_BUMP_2
uniform vec4 kiv_bump_2_params;  // (strength, UV scale, UV offset)
#endif

// The bump gradient at a map coordinate: differences of red over one texel either side,
// and k = 2 x strength x the height in the alpha channel.
vec3 kivBumpGradient(vec2 tc, float strength) {
    vec2 du = vec2(bumpTextureNormalizer.x, 0.0);
    vec2 dv = vec2(0.0, bumpTextureNormalizer.y);
    float h = texture2D(bump_gradient_texture, tc).a;
    vec2 g = vec2(texture2D(bump_gradient_texture, tc - du).r -
                      texture2D(bump_gradient_texture, tc + du).r,
                  texture2D(bump_gradient_texture, tc - dv).r -
                      texture2D(bump_gradient_texture, tc + dv).r);
    return vec3(g, 2.0 * strength * h);
}
#endif

#ifdef HAS_VOLUME_BUMP_NOISE
uniform sampler3D volumeNoiseTexture;
uniform vec4 volumeNoiseBumpParams;  // (g, f, s, strength)
uniform mat4 iEyeToNormalizedBBOXMatrix;

// Gradient noise from the 16^3 volume, whose texel i holds the noise at 10 i / 11.
float kivVolumeNoise(vec3 p) {
    return texture3D(volumeNoiseTexture, (1.1 * p + 0.5) / 16.0).r;
}

float kivNoiseOctaves(vec3 q, float g, float f) {
    return kivVolumeNoise(17.6 * q) + kivVolumeNoise(17.6 * f * q) / g +
           kivVolumeNoise(17.6 * f * f * q) / (g * g);
}
#endif

// The shading normal after the normal map, the bump layers and the noise bump.
vec3 kivPerturbedNormal(KivShadingFrame f) {
    vec3 N = f.N;
#ifdef ENABLE_KivNormalMap
    vec3 n = texture2D(normal_map_texture, kivMapCoordinate(normal_map_texture_matrix)).rgb;
    n = (n - 0.5) * 2.0;
    if (dot(n, n) < 2.5) N = kivSafeNormalize(n.x * f.T + n.y * f.B + n.z * f.Ni, N);
#endif
#ifdef ENABLE_KivBumpMap
    vec2 tc = kivMapCoordinate(bump_gradient_texture_matrix);
    vec3 bump = kivBumpGradient(tc, bumpStrength);
#ifdef KIV_BUMP_2
    if (kiv_bump_2_params.x != 0.0) {
        vec3 second = kivBumpGradient(tc * kiv_bump_2_params.y + kiv_bump_2_params.zw,
                                      kiv_bump_2_params.x);
        bump = vec3(bump.xy * bump.z + second.xy * second.z, 1.0);
    } else {
        bump = vec3(bump.xy * bump.z, 1.0);
    }
#else
    bump = vec3(bump.xy * bump.z, 1.0);
#endif
    float k = f.backFace ? -1.0 : 1.0;
    N = kivSafeNormalize(N + k * (bump.x * f.T + bump.y * f.B), N);
#endif
#ifdef HAS_VOLUME_BUMP_NOISE
    if (volumeNoiseBumpParams.w > 0.0) {
        vec3 q = volumeNoiseBumpParams.z *
                 (iEyeToNormalizedBBOXMatrix * vec4(vEyePosition, 1.0)).xyz;
        float g = volumeNoiseBumpParams.x;
        float fq = volumeNoiseBumpParams.y;
        float X = kivNoiseOctaves(q, g, fq);
        float Y = kivNoiseOctaves(q + vec3(0.7), g, fq);
        vec3 world = (iEyeToWorldMatrix * vec4(N, 0.0)).xyz;
        world.xy += (vec2(X, Y) - 0.5) * volumeNoiseBumpParams.w;
        N = (modelViewCamera * vec4(world, 0.0)).xyz;
    }
#endif
    return N;
}

#ifdef ENABLE_ROUGHNESS
uniform vec4 roughness;  // x: engine roughness
#ifdef ENABLE_KivRoughnessMap
uniform sampler2D roughness_texture;
uniform mat4 roughness_texture_matrix;
#endif
#endif

// Spread of the shading normal: half the roughness, or of the map blended over it.
float kivRoughnessSigma() {
#ifdef ENABLE_ROUGHNESS
#ifdef ENABLE_KivRoughnessMap
    vec4 texel = texture2D(roughness_texture, kivMapCoordinate(roughness_texture_matrix));
    return (texel.a * texel.r + (1.0 - texel.a) * roughness.x) * 0.5;
#else
    return roughness.x * 0.5;
#endif
#else
    return 0.0;
#endif
}
