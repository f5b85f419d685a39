// The normals pass: the eye-space shading normal, bumped by the material's bump map, turned
// towards the viewer and written as 0.5 n + 0.5 with alpha 1. Without a bump map the
// renderer binds a flat dummy of strength 0. A texture matrix that was never passed (all
// zero) reads the mesh coordinates as they are.

//kiv_include "kiv_clipping.glsl"

uniform sampler2D bump_gradient_texture;
uniform mat4 bump_gradient_texture_matrix;
uniform vec4 bumpTextureNormalizer;  // one texel: (1 / width, 1 / height, -, -)
uniform float bumpStrength;
uniform vec2 kiv_force_flat_shading;  // y: orthographic camera

varying vec3 vEyePosition;
varying vec3 vEyeNormal;
varying vec3 vEyeTangent;
varying vec3 vEyeBinormal;
varying vec2 vTexCoord;

vec3 kivSafeNormalize(vec3 v, vec3 fallback) {
    float len = length(v);
    return len > 1e-20 ? v / len : fallback;
}

void main() {
    kivClip(vEyePosition);
    vec3 V = kiv_force_flat_shading.y > 0.5 ? vec3(0.0, 0.0, 1.0)
                                            : kivSafeNormalize(-vEyePosition, vec3(0.0, 0.0, 1.0));
    vec3 Ng = kivSafeNormalize(cross(dFdx(vEyePosition), dFdy(vEyePosition)), V);
    if (dot(Ng, V) < 0.0) Ng = -Ng;
    vec3 N = kivSafeNormalize(vEyeNormal, Ng);
    bool backFace = dot(N, Ng) < 0.0;
    if (backFace) N = -N;

    mat4 m = bump_gradient_texture_matrix;
    vec2 tc = m[3][3] != 0.0 ? (m * vec4(vTexCoord, 0.0, 1.0)).xy : vTexCoord;
    vec2 du = vec2(bumpTextureNormalizer.x, 0.0);
    vec2 dv = vec2(0.0, bumpTextureNormalizer.y);
    float k = 2.0 * bumpStrength * texture2D(bump_gradient_texture, tc).a;
    if (backFace) k = -k;
    vec2 g = vec2(texture2D(bump_gradient_texture, tc - du).r -
                      texture2D(bump_gradient_texture, tc + du).r,
                  texture2D(bump_gradient_texture, tc - dv).r -
                      texture2D(bump_gradient_texture, tc + dv).r);
    vec3 T = kivSafeNormalize(vEyeTangent, vec3(0.0));
    vec3 B = kivSafeNormalize(vEyeBinormal, vec3(0.0));
    N = kivSafeNormalize(N + k * (g.x * T + g.y * B), N);
    gl_FragColor = vec4(0.5 * N + 0.5, 1.0);
}
