// Shared by the texture-space normal programs: the bump-perturbed normal of a texel in the
// frame of its tangent, binormal and base normal, written encoded as (n + 1) * 127/255.

uniform sampler2D bumpMap;
uniform sampler2D normalMap;
// (use the base normal map, bump strength, step in u, step in v).
uniform vec4 bumpFloats;
uniform mat4 bump_gradient_texture_matrix;
uniform mat4 normal_map_texture_matrix;

const float kEncode = 127.0 / 255.0;

vec3 kivNormalizedOrTiny(vec3 v) {
    float len2 = dot(v, v);
    return len2 < 1e-12 ? vec3(1e-12) : v / sqrt(len2);
}

vec4 kivEncodeNormal(vec3 n) {
    return vec4((n + vec3(1.0)) * kEncode, 1.0);
}

// The normal in texture space: the base normal map (when switched on) and the bump's
// central differences.
vec3 kivBumpedTextureSpaceNormal(vec2 uv) {
    vec3 b = vec3(0.0, 0.0, 1.0);
    if (bumpFloats.x > 0.5) {
        vec2 st = (normal_map_texture_matrix * vec4(uv, 0.0, 1.0)).xy;
        vec4 c = texture2D(normalMap, st);
        vec3 n = (c.rgb - vec3(kEncode)) * (255.0 / 127.0);
        b = kivNormalizedOrTiny(c.a * n + vec3(0.0, 0.0, 1.0 - c.a));
    }
    vec2 st = (bump_gradient_texture_matrix * vec4(uv, 0.0, 1.0)).xy;
    float du = bumpFloats.z;
    float dv = bumpFloats.w;
    float ac = texture2D(bumpMap, st).a;
    float hL = texture2D(bumpMap, st - vec2(du, 0.0)).r;
    float hR = texture2D(bumpMap, st + vec2(du, 0.0)).r;
    float hD = texture2D(bumpMap, st - vec2(0.0, dv)).r;
    float hU = texture2D(bumpMap, st + vec2(0.0, dv)).r;
    float f = 2.0 * bumpFloats.y * ac;
    b.x -= f * (hR - hL);
    b.y -= f * (hU - hD);
    return b;
}

vec4 kivEncodeOrUp(vec3 r) {
    float len2 = dot(r, r);
    return len2 >= 1e-12 ? kivEncodeNormal(r / sqrt(len2)) : kivEncodeNormal(vec3(0.0, 0.0, 1.0));
}
