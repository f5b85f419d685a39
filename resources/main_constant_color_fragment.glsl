// One colour for the whole draw.

//kiv_include "kiv_clipping.glsl"

uniform vec4 constantColor;

varying vec3 vEyePosition;

void main() {
    kivClip(vEyePosition);
    gl_FragColor = constantColor;
}
