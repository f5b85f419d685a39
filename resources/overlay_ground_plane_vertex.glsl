// The vertex stage of the overlay's ground plane: the visible ground polygon under the
// emulated projection x modelview, with its texture coordinates in grid cells (one unit is
// one grid cell, 0 on the grid's axes) passed on. The engine prefixes the GLSL version line.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

uniform mat4 kiv_mvp_matrix;

varying vec2 vGridCell;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vGridCell = kiv_uv.xy;
}
