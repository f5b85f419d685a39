// The axis widget: each part in its own colour (partColor), shaded by a headlight so that
// the shape reads: rgb x (0.35 + 0.65 |n.z|).

//kiv_include "kiv_clipping.glsl"

uniform vec4 partColor;

varying vec3 vEyePosition;
varying vec3 vEyeNormal;

const float kKivHeadlightAmbient = 0.35;

void main() {
    kivClip(vEyePosition);
    float len = length(vEyeNormal);
    float facing = len > 1e-20 ? abs(vEyeNormal.z) / len : 1.0;
    gl_FragColor = vec4(partColor.rgb * (kKivHeadlightAmbient + (1.0 - kKivHeadlightAmbient) * facing),
                        partColor.a);
}
