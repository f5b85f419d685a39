// An object-space normal map: the vertex normal, perturbed by the bump (and normal) map in
// the vertex's tangent frame.

//kiv_include "kiv_uv_normals.glsl"

varying vec2 vUV;
varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vNormal;

void main() {
    vec3 b = kivBumpedTextureSpaceNormal(vUV);
    vec3 t = kivNormalizedOrTiny(vTangent);
    vec3 bn = kivNormalizedOrTiny(vBinormal);
    vec3 n = kivNormalizedOrTiny(vNormal);
    gl_FragColor = kivEncodeOrUp(b.x * t + b.y * bn + b.z * n);
}
