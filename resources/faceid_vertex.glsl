// Face IDs in texture space: the compact triangle cache streams (u, v) positions and the
// face's id as three colour bytes, which arrive as 0 to 255.

attribute vec4 kiv_position;
attribute vec4 kiv_color;

uniform mat4 kiv_mvp_matrix;

varying vec4 vColor;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vColor = vec4(kiv_color.rgb / 255.0, 1.0);
}
