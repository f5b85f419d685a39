// The fragment stage of the volume composite: the offscreen volume buffer onto the view.
// Its alpha holds transparency; quadOpacityInvert 1 turns it into opacity (0 passes it as
// it is, for a buffer that was never drawn). With quadOpacityPremultiply 1 the colour stays
// premultiplied, for premultiplied blending onto the host's view; with 0 it is divided by
// the opacity, the straight colour of the host's pixel buffer.

uniform sampler2D quadTex;
uniform float quadOpacityInvert;
uniform float quadOpacityPremultiply;

varying vec2 vQuadCoordinate;

void main() {
    vec4 stored = texture2D(quadTex, vQuadCoordinate);
    float opacity = clamp(mix(stored.a, 1.0 - stored.a, quadOpacityInvert), 0.0, 1.0);
    vec3 colour = stored.rgb;
    if (quadOpacityPremultiply < 0.5) colour = opacity > 0.0 ? min(colour / opacity, vec3(1.0)) : vec3(0.0);
    gl_FragColor = vec4(colour, opacity);
}
