// The vertex stage of the image interpolator's GPU blend: clip-space corners, texture
// coordinates passed on. The engine prefixes the GLSL version line.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

varying vec2 vViewCoordinate;

void main() {
    gl_Position = kiv_position;
    vViewCoordinate = kiv_uv.xy;
}
