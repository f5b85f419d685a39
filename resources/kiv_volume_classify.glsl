// A volume sample's colour and opacity, and the fragment they make, shared by the slices and
// the cut through the volume. Defines: USE_VOLUME_GRADIENT_SOLID_RENDERING (an opaque surface
// where the density crosses 0.3, in the sample's hue), USE_VOLUME_1D_TRANSFER_FUNCTION (colour
// and opacity looked up by density while use_transfer_function is 1; the lookup's alpha
// arrives halved and is doubled here).

//kiv_include "kiv_volume_sampling.glsl"

uniform sampler1D transfer_function;
uniform float use_transfer_function;
uniform vec2 volume_opacity_multiplier;  // multiplier; 1 for maximum intensity projection

varying vec3 vTexCoord;
varying vec3 vObjectPosition;

// The density of the sample at t; colour and opacity are the sample's own colour and its
// density unless a define says otherwise.
float kivVolumeClassify(vec3 t, out vec3 colour, out float opacity) {
    vec4 texel = kivVolumeTexel(t);
    float density = kivVolumeDensity(texel);
    colour = texel.rgb;
    opacity = density;
#ifdef USE_VOLUME_GRADIENT_SOLID_RENDERING
    opacity = smoothstep(0.25, 0.35, density);
    colour = kivVolumeHue(texel);
#endif
#ifdef USE_VOLUME_1D_TRANSFER_FUNCTION
    if (use_transfer_function > 0.5) {
        vec4 mapped = texture1D(transfer_function, density);
        colour = mapped.rgb;
        opacity = min(2.0 * mapped.a, 1.0);
    }
#endif
    return density;
}

// Premultiplied colour and alpha = opacity x spacing x the multiplier; maximum intensity
// projection gives the colour and 1 - density instead.
vec4 kivVolumeFragment(vec3 colour, float opacity, float density, float spacing) {
    if (volume_opacity_multiplier.y > 0.5) return vec4(colour, 1.0 - density);
    float alpha = clamp(opacity * spacing * volume_opacity_multiplier.x, 0.0, 1.0);
    return vec4(colour * alpha, alpha);
}
