// Shadow-map rendering: only the depth matters. Clipped fragments and fragments that let
// most light through (opacity x meshShadowOpacity.x below one half) cast no shadow.

//kiv_include "kiv_surface_common.glsl"

uniform vec4 meshShadowOpacity;  // the mesh's shadow opacity in every component

void main() {
    kivClip(vEyePosition);
    float opacity = kivOpacity();
    if (opacity * meshShadowOpacity.x < 0.5) discard;
    gl_FragColor = vec4(vec3(gl_FragCoord.z), 1.0);
}
