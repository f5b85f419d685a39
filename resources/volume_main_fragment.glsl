// The fragment stage of the volume slices: standard emission-absorption slicing, drawn back
// to front into a buffer whose alpha holds the transparency left.
//
// A slice's opacity is the sample's density x volumeColor.a (the renderer's correction for
// the slice spacing) x the opacity multiplier; its colour is the sample's own (never the RGB
// of volumeColor), and the output is premultiplied. The solid shaded surface takes no
// spacing correction: it is opaque where it is crossed, so that its shading shows. Maximum intensity projection (second
// component of volume_opacity_multiplier 1) outputs the colour and 1 - density instead: the
// blend takes the maximum of the colour and the minimum of the alpha.
//
// Defines: USE_VOLUME_COLOR (the Normal style; the sample's own colour as well),
// USE_VOLUME_GRADIENT_SOLID_RENDERING (an opaque surface where the density crosses 0.3,
// in the sample's hue), USE_VOLUME_1D_TRANSFER_FUNCTION (colour and opacity looked up by
// density while use_transfer_function is 1; the lookup's alpha arrives halved and is
// doubled here), USE_VOLUME_SHADING_GRADIENT (a headlight on the density gradient).

//kiv_include "kiv_volume_sampling.glsl"

uniform sampler1D transfer_function;
uniform float use_transfer_function;
uniform vec2 volume_opacity_multiplier;  // multiplier; 1 for maximum intensity projection
uniform vec4 volumeColor;

varying vec3 vTexCoord;
varying vec3 vObjectPosition;

void main() {
    vec4 texel = kivVolumeTexel(vTexCoord);
    float density = kivVolumeDensity(texel);
    vec3 colour = texel.rgb;
    float opacity = density;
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
#ifdef USE_VOLUME_SHADING_GRADIENT
    colour *= kivVolumeHeadlight(vTexCoord, vObjectPosition);
#endif
    if (volume_opacity_multiplier.y > 0.5) {
        gl_FragColor = vec4(colour, 1.0 - density);
        return;
    }
#ifdef USE_VOLUME_GRADIENT_SOLID_RENDERING
    float spacing = 1.0;
#else
    float spacing = volumeColor.a;
#endif
    float alpha = clamp(opacity * spacing * volume_opacity_multiplier.x, 0.0, 1.0);
    gl_FragColor = vec4(colour * alpha, alpha);
}
