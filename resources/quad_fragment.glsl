// The fragment stage of a widget's textured quad: the offscreen image of a widget (or an
// image resource) laid over the canvas, its alpha scaled by an opacity multiplier. Nearest
// sampling and clamping are the caller's texture state. The engine prefixes the GLSL
// version line.

uniform sampler2D quadTex;
uniform float quadOpacityMultiplier;

varying vec2 vQuadCoordinate;

void main() {
    vec4 texel = texture2D(quadTex, vQuadCoordinate);
    gl_FragColor = vec4(texel.rgb, texel.a * quadOpacityMultiplier);
}
