// The depth pass's vertex stage: skinned position and its eye-space point for clipping.

//kiv_include "kiv_skinning.glsl"

attribute vec4 kiv_position;

uniform mat4 modelViewProj;
uniform mat4 modelView;

varying vec3 vEyePosition;

void main() {
    vec4 position = kivSkinPosition(vec4(kiv_position.xyz, 1.0));
    gl_Position = modelViewProj * position;
    vEyePosition = (modelView * position).xyz;
}
