// The fragment stage of the volume slices: standard emission-absorption slicing, drawn back
// to front into a buffer whose alpha holds the transparency left.
//
// A slice's opacity is the sample's density x volumeColor.a (the renderer's correction for
// the slice spacing) x the opacity multiplier; its colour is the sample's own (never the RGB
// of volumeColor), and the output is premultiplied. The solid shaded surface takes no
// spacing correction: it is opaque where it is crossed, so that its shading shows. Maximum
// intensity projection (second component of volume_opacity_multiplier 1) outputs the colour
// and 1 - density instead: the blend takes the maximum of the colour and the minimum of the
// alpha.
//
// Defines: USE_VOLUME_COLOR (the Normal style; the sample's own colour as well),
// USE_VOLUME_GRADIENT_SOLID_RENDERING and USE_VOLUME_1D_TRANSFER_FUNCTION (see
// "kiv_volume_classify.glsl"), USE_VOLUME_SHADING_GRADIENT (a headlight on the density
// gradient).

//kiv_include "kiv_volume_classify.glsl"

uniform vec4 volumeColor;

void main() {
    vec3 colour;
    float opacity;
    float density = kivVolumeClassify(vTexCoord, colour, opacity);
#ifdef USE_VOLUME_SHADING_GRADIENT
    colour *= kivVolumeHeadlight(vTexCoord, vObjectPosition);
#endif
#ifdef USE_VOLUME_GRADIENT_SOLID_RENDERING
    float spacing = 1.0;
#else
    float spacing = volumeColor.a;
#endif
    gl_FragColor = kivVolumeFragment(colour, opacity, density, spacing);
}
