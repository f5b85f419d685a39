// The vertex stage of every volume program: slice polygons in the volume mesh's own space,
// each corner with its 3D texture coordinate. The engine prefixes the GLSL version line and
// the program's defines.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

uniform mat4 modelViewProj;

varying vec3 vTexCoord;
varying vec3 vObjectPosition;

void main() {
    gl_Position = modelViewProj * kiv_position;
    vTexCoord = kiv_uv.xyz;
    vObjectPosition = kiv_position.xyz;
}
