// The shadow-map display's vertex stage: a quad with texture coordinates across the shadow
// atlas. The engine prefixes the GLSL version line.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

uniform mat4 kiv_mvp_matrix;

varying vec2 vAtlasCoordinate;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vAtlasCoordinate = kiv_uv.xy;
}
