// The vertex stage of a textured screen quad: corners under the emulated projection x
// modelview, texture coordinates passed on. The engine prefixes the GLSL version line.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

uniform mat4 kiv_mvp_matrix;

varying vec2 vQuadCoordinate;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vQuadCoordinate = kiv_uv.xy;
}
