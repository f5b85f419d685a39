// The normals pass's vertex stage: skinned position, eye-space frame and texture coordinate.

//kiv_include "kiv_skinning.glsl"

attribute vec4 kiv_position;
attribute vec3 kiv_normal;
attribute vec4 kiv_uv;
attribute vec3 kiv_tangent;
attribute vec3 kiv_binormal;

uniform mat4 modelViewProj;
uniform mat4 modelView;
uniform mat4 modelViewIT;

varying vec3 vEyePosition;
varying vec3 vEyeNormal;
varying vec3 vEyeTangent;
varying vec3 vEyeBinormal;
varying vec2 vTexCoord;

void main() {
    vec4 position = kivSkinPosition(vec4(kiv_position.xyz, 1.0));
    gl_Position = modelViewProj * position;
    vEyePosition = (modelView * position).xyz;
    vEyeNormal = mat3(modelViewIT) * kivSkinDirection(kiv_normal);
    vEyeTangent = mat3(modelView) * kivSkinDirection(kiv_tangent);
    vEyeBinormal = mat3(modelView) * kivSkinDirection(kiv_binormal);
    vTexCoord = kiv_uv.xy;
}
