// The sketch look: pencil outlines over a hatching of the scene's lighting on paper. Two
// families of diagonal strokes, 6 pixels apart in document space so that tiles join, come in
// as the light falls: the first below three quarters of full brightness, the crossing one in
// the shadows. The sketch pattern ("SketchPen.png", or the built-in grey blocks) gives paper
// and strokes their grain. Lines take the edge colour when edges are on, else graphite.

//kiv_include "multipass_outlines.glsl"

uniform sampler2D sketchLit;
uniform sampler2D sketchDepth;
uniform sampler2D sketchNormals;
uniform sampler2D sketchPattern;
uniform mat4 kiv_TileUVToDocumentUV;
uniform vec4 kiv_PostProcessAlphaFlags;
uniform vec4 kiv_Dims;
uniform vec4 kiv_LineColorOpacity;
uniform float kiv_LineWidth;

varying vec2 vWindowCoordinate;

const float kStrokeSpacing = 6.0;
const float kPatternSide = 256.0;

// 1 on a stroke's centre line, 0 between strokes.
float stroke(float along) {
    float distance = abs(fract(along / kStrokeSpacing) - 0.5) * 2.0;
    return 1.0 - smoothstep(0.0, 0.45, distance);
}

void main() {
    vec2 uv = vWindowCoordinate;
    float covered = kivCovered(texture2D(sketchDepth, uv).r);
    vec4 scene = texture2D(sketchLit, uv);
    float opacity = covered * kivSceneOpacity(scene.a, kiv_PostProcessAlphaFlags);
    vec3 lit = kivSceneColour(scene.rgb, opacity);
    float tone = dot(lit, vec3(0.299, 0.587, 0.114));
    // Document pixels: the document coordinate over its change from one pixel to the next,
    // which holds in every host tile.
    vec2 documentUV = (kiv_TileUVToDocumentUV * vec4(uv, 0.0, 1.0)).xy;
    vec2 document = documentUV / abs(vec2(dFdx(documentUV.x), dFdy(documentUV.y)));
    float grain = texture2D(sketchPattern, fract(document / kPatternSide)).r;

    float hatch = stroke(document.x + document.y) * (1.0 - smoothstep(0.55, 0.75, tone)) +
                  stroke(document.x - document.y) * (1.0 - smoothstep(0.25, 0.45, tone));
    float shade = clamp(hatch, 0.0, 1.0) * (0.6 + 0.4 * grain) * covered;
    vec3 paper = vec3(mix(1.0, 0.92 + 0.08 * grain, covered));
    vec3 ink = kiv_LineColorOpacity.a > 0.5 ? kiv_LineColorOpacity.rgb : vec3(0.12);
    float outline = kivOutline(sketchDepth, sketchNormals, uv, max(1.0, kiv_LineWidth));

    vec3 colour = mix(paper * (1.0 - 0.7 * shade), ink, outline);
    gl_FragColor = kivEncodeForFrame(colour, max(opacity, outline), kiv_Dims,
                                     kiv_PostProcessAlphaFlags);
}
