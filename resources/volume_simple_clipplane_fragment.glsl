// The fragment stage of the cross-section avatar over a volume: the avatar colour at the
// avatar's opacity, premultiplied. It reads no texture.

uniform vec4 clippingPlaneColor;  // red, green, blue, opacity

void main() {
    gl_FragColor = vec4(clippingPlaneColor.rgb * clippingPlaneColor.a, clippingPlaneColor.a);
}
