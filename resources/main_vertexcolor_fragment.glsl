// The 3D-scan preview: the vertex colours, unlit. Byte colours arrive unnormalised (0 to
// 255); a colour whose largest channel is above 1 is one of them.

//kiv_include "kiv_clipping.glsl"

varying vec3 vEyePosition;
varying vec4 vColor;

void main() {
    kivClip(vEyePosition);
    vec3 rgb = vColor.rgb;
    if (max(rgb.r, max(rgb.g, rgb.b)) > 1.0) rgb /= 255.0;
    gl_FragColor = vec4(rgb, vColor.a);
}
