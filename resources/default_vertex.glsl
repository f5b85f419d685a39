// The default program's vertex stage: plain drawing in a constant colour or in per-vertex
// colours, optionally textured on unit 0. The engine prefixes the GLSL version line.

attribute vec4 kiv_position;
attribute vec4 kiv_color;
attribute vec4 kiv_uv;

uniform mat4 kiv_mvp_matrix;
uniform vec4 kiv_defaultConstantColor;
uniform float kiv_defaultUseVertexColors;

varying vec4 vColor;
varying vec2 vTextureCoordinate;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vColor = kiv_defaultUseVertexColors > 0.5 ? kiv_color : kiv_defaultConstantColor;
    vTextureCoordinate = kiv_uv.xy;
}
