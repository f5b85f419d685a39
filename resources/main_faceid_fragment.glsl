// Face IDs for picking: the vertex colour carries the face's id and is written unchanged.

//kiv_include "kiv_clipping.glsl"

varying vec3 vEyePosition;
varying vec4 vColor;

void main() {
    kivClip(vEyePosition);
    gl_FragColor = vColor;
}
