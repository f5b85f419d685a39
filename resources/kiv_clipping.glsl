// The eye-space clipping planes of every fragment source: a point stays visible when
// A x + B y + C z + D >= 0 for both planes; (0, 0, 0, 0) keeps everything.

uniform vec4 clippingPlane;
uniform vec4 extraReflectionClippingPlane;

void kivClip(vec3 eyePosition) {
    vec4 p = vec4(eyePosition, 1.0);
    if (dot(clippingPlane, p) < 0.0 || dot(extraReflectionClippingPlane, p) < 0.0) discard;
}
