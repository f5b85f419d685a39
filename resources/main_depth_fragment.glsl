// The depth map: one minus the window depth as a grey level, so near surfaces are white.

//kiv_include "kiv_clipping.glsl"

varying vec3 vEyePosition;

void main() {
    kivClip(vEyePosition);
    gl_FragColor = vec4(vec3(1.0 - gl_FragCoord.z), 1.0);
}
