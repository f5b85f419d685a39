// The vertex stage of the surface shaders and of the face-ID, constant-colour, scan-preview
// and shadow-catcher programs: skinning, then eye-space position, frame, texture
// coordinate and vertex colour for the fragment stage.

//kiv_include "kiv_skinning.glsl"

attribute vec4 kiv_position;
attribute vec4 kiv_color;
attribute vec3 kiv_normal;
attribute vec4 kiv_uv;
attribute vec3 kiv_tangent;
attribute vec3 kiv_binormal;

uniform mat4 modelViewProj;
uniform mat4 modelView;
uniform mat4 modelViewIT;
uniform vec3 normalMultiplier;  // (-1, -1, -1) for mirrored meshes; unset counts as 1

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
    vec3 multiplier = any(notEqual(normalMultiplier, vec3(0.0))) ? normalMultiplier : vec3(1.0);
    vEyeNormal = mat3(modelViewIT) * (kivSkinDirection(kiv_normal) * multiplier);
    vEyeTangent = mat3(modelView) * kivSkinDirection(kiv_tangent);
    vEyeBinormal = mat3(modelView) * kivSkinDirection(kiv_binormal);
    vTexCoord = kiv_uv.xy;
    vColor = kiv_color;
}
