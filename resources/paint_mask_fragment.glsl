// The paint mask: the facing weight of the vertex stage, interpolated, as a grey level.

//kiv_include "kiv_clipping.glsl"

varying vec3 vEyePosition;
varying float vPaintWeight;

void main() {
    kivClip(vEyePosition);
    gl_FragColor = vec4(vec3(vPaintWeight), 1.0);
}
