// Normal bakes in texture space: the position is the texture coordinate; the vertex normal
// arrives in the colour attribute encoded as (n + 1) * 127/255, with the tangent frame.

attribute vec4 kiv_position;
attribute vec4 kiv_color;
attribute vec4 kiv_uv;
attribute vec3 kiv_tangent;
attribute vec3 kiv_binormal;

uniform mat4 kiv_mvp_matrix;

varying vec2 vUV;
varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vNormal;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vUV = kiv_uv.xy;
    vTangent = kiv_tangent;
    vBinormal = kiv_binormal;
    vNormal = kiv_color.rgb * (255.0 / 127.0) - vec3(1.0);
}
