// Depth of field, vertex stage: the quad over the view under the emulated projection x
// modelview, with its texture coordinates into the widened offscreen render passed on. The
// engine prefixes the GLSL version line.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

uniform mat4 kiv_mvp_matrix;

varying vec2 vDOFCoordinate;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vDOFCoordinate = kiv_uv.xy;
}
