// The fragment stage of the cut through a volume: the cross-section plane inside the
// volume's box shows the volume where it cuts it, each point with the sample's own opacity
// (not the slices' spacing correction), premultiplied like the slices. Maximum intensity
// projection outputs the colour and 1 - density. Same defines as the slices.

//kiv_include "kiv_volume_sampling.glsl"

uniform sampler1D transfer_function;
uniform float use_transfer_function;
uniform vec2 volume_opacity_multiplier;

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
    if (volume_opacity_multiplier.y > 0.5) {
        gl_FragColor = vec4(colour, 1.0 - density);
        return;
    }
    float alpha = clamp(opacity * volume_opacity_multiplier.x, 0.0, 1.0);
    gl_FragColor = vec4(colour * alpha, alpha);
}
