// The eight-view mixer's vertex stage: a quad given in clip space, drawn as it is, with its
// position in the output (0 to 1 across, 0 to 1 up) passed on. The engine prefixes the GLSL
// version line.

attribute vec4 kiv_position;

varying vec2 vOutputCoordinate;

void main() {
    gl_Position = vec4(kiv_position.xy, 0.0, 1.0);
    vOutputCoordinate = kiv_position.xy * 0.5 + 0.5;
}
