// The axis widget's vertex stage: clip position and the eye-space normal for its headlight.

attribute vec4 kiv_position;
attribute vec3 kiv_normal;

uniform mat4 modelViewProj;
uniform mat4 modelView;
uniform mat4 modelViewIT;

varying vec3 vEyePosition;
varying vec3 vEyeNormal;

void main() {
    vec4 position = vec4(kiv_position.xyz, 1.0);
    gl_Position = modelViewProj * position;
    vEyePosition = (modelView * position).xyz;
    vEyeNormal = mat3(modelViewIT) * kiv_normal;
}
