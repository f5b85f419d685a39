// A bump map (and optionally the material's normal map) converted into a tangent-space
// normal map: the texture-space normal in the frame (tangent, binormal, up).

//kiv_include "kiv_uv_normals.glsl"

varying vec2 vUV;
varying vec3 vTangent;
varying vec3 vBinormal;

void main() {
    vec3 b = kivBumpedTextureSpaceNormal(vUV);
    gl_FragColor = kivEncodeOrUp(b.x * vTangent + b.y * vBinormal + vec3(0.0, 0.0, b.z));
}
