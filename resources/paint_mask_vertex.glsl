// The paint mask's vertex stage: how squarely the surface faces the viewer decides how much
// paint it takes. w = t^2, t rising from 0 at the lower threshold L to 1 at the upper H of
// uivTextureSize (z = H, w = L); w = 1 when H is 1e-6 or less.

//kiv_include "kiv_skinning.glsl"

attribute vec4 kiv_position;
attribute vec3 kiv_normal;

uniform mat4 modelViewProj;
uniform mat4 modelView;
uniform mat4 modelViewIT;
uniform vec4 uivTextureSize;          // (texture width, height, H, L)
uniform vec2 kiv_force_flat_shading;  // y: orthographic camera

varying vec3 vEyePosition;
varying float vPaintWeight;

float kivFacingWeight(vec3 n, vec3 d) {
    float H = uivTextureSize.z;
    float L = uivTextureSize.w;
    if (H <= 1e-6) return 1.0;
    float c = abs(dot(n, d));
    float t;
    if (c < L)
        t = 0.0;
    else if (c > H)
        t = 1.0;
    else if (H - L <= 1e-6)
        t = 0.5;
    else
        t = min((c - L) / (H - L), 1.0);
    return t * t;
}

void main() {
    vec4 position = kivSkinPosition(vec4(kiv_position.xyz, 1.0));
    gl_Position = modelViewProj * position;
    vEyePosition = (modelView * position).xyz;
    vec3 n = mat3(modelViewIT) * kivSkinDirection(kiv_normal);
    n = dot(n, n) >= 1e-22 ? normalize(n) : vec3(0.0);
    vec3 d = kiv_force_flat_shading.y > 0.5 ? vec3(0.0, 0.0, -1.0) : vEyePosition;
    d = dot(d, d) >= 1e-22 ? normalize(d) : vec3(0.0);
    vPaintWeight = kivFacingWeight(n, d);
}
