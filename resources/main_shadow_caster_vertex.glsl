// The vertex stage of shadow-map rendering: skinned position in the light's clip space, and
// what the fragment stage needs to clip and to drop see-through texels.

//kiv_include "kiv_skinning.glsl"

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

uniform mat4 modelViewProj;
uniform mat4 modelView;

varying vec3 vEyePosition;
varying vec3 vEyeNormal;
varying vec3 vEyeTangent;
varying vec3 vEyeBinormal;
varying vec2 vTexCoord;
varying vec4 vColor;

void main() {
    vec4 position = kivSkinPosition(vec4(kiv_position.xyz, 1.0));
    gl_Position = modelViewProj * position;
    vEyePosition = (modelView * position).xyz;
    vEyeNormal = vec3(0.0);
    vEyeTangent = vec3(0.0);
    vEyeBinormal = vec3(0.0);
    vTexCoord = kiv_uv.xy;
    vColor = vec4(1.0);
}
