// The cartoon look: each surface in its own hue at one of four flat brightness levels,
// with dark outlines at silhouettes, depth jumps and creases. The hue is the lit colour
// scaled to a brightest channel of 1; the level is its brightest channel cut into quarters.
// Outlines take the edge colour when edges are on, else near-black.

//kiv_include "multipass_outlines.glsl"

uniform sampler2D cartoonLit;
uniform sampler2D cartoonDepth;
uniform sampler2D cartoonNormals;
uniform vec4 kiv_PostProcessAlphaFlags;
uniform vec4 kiv_Dims;
uniform vec4 kiv_LineColorOpacity;
uniform float kiv_LineWidth;

varying vec2 vWindowCoordinate;

const float kLevels = 4.0;
const float kDarkestLevel = 0.3;

void main() {
    vec2 uv = vWindowCoordinate;
    float covered = kivCovered(texture2D(cartoonDepth, uv).r);
    vec4 scene = texture2D(cartoonLit, uv);
    float opacity = covered * kivSceneOpacity(scene.a, kiv_PostProcessAlphaFlags);
    vec3 lit = kivSceneColour(scene.rgb, opacity);
    float value = max(lit.r, max(lit.g, lit.b));
    vec3 hue = value > 1e-3 ? lit / value : vec3(1.0);
    float band = min(floor(value * kLevels), kLevels - 1.0) / (kLevels - 1.0);
    vec3 colour = hue * mix(kDarkestLevel, 1.0, band);
    vec3 ink = kiv_LineColorOpacity.a > 0.5 ? kiv_LineColorOpacity.rgb : vec3(0.05);
    float outline = kivOutline(cartoonDepth, cartoonNormals, uv, max(1.5, kiv_LineWidth));
    colour = mix(colour * covered, ink, outline);
    gl_FragColor = kivEncodeForFrame(colour, max(opacity, outline), kiv_Dims,
                                     kiv_PostProcessAlphaFlags);
}
