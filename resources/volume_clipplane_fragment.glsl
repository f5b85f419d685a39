// The fragment stage of the cut through a volume: the cross-section plane inside the
// volume's box shows the volume where it cuts it, each point with the sample's own opacity
// (not the slices' spacing correction), premultiplied like the slices. Maximum intensity
// projection outputs the colour and 1 - density. Same defines as the slices.

//kiv_include "kiv_volume_classify.glsl"

void main() {
    vec3 colour;
    float opacity;
    float density = kivVolumeClassify(vTexCoord, colour, opacity);
    gl_FragColor = kivVolumeFragment(colour, opacity, density, 1.0);
}
