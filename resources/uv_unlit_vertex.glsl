// Texture-space drawing: the vertex position already is its texture coordinate (u, v, 0, 1),
// placed on the output by the texture-space projection in kiv_mvp_matrix.

attribute vec4 kiv_position;
attribute vec4 kiv_color;
attribute vec4 kiv_uv;
attribute vec3 kiv_tangent;
attribute vec3 kiv_binormal;

uniform mat4 kiv_mvp_matrix;

varying vec4 vColor;
varying vec2 vUV;
varying vec3 vTangent;
varying vec3 vBinormal;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vColor = kiv_color;
    vUV = kiv_uv.xy;
    vTangent = kiv_tangent;
    vBinormal = kiv_binormal;
}
