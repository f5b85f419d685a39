// The environment background's vertex stage: the quad laid in front of the far plane, its
// image coordinate, and its eye-space point, which is also the viewing direction.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

uniform mat4 kiv_mvp_matrix;
uniform mat4 modelView;

varying vec2 vTexCoord;
varying vec3 vEyeDirection;

void main() {
    gl_Position = kiv_mvp_matrix * kiv_position;
    vTexCoord = kiv_uv.xy;
    vEyeDirection = (modelView * kiv_position).xyz;
}
