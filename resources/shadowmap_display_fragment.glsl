// The shadow-map display's fragment stage: the atlas depth as grey (near is black, the
// cleared depth 1 is white), one atlas texel per grey square. The engine prefixes the GLSL
// version line.

uniform sampler2D tex;  // the depth atlas
uniform float layer;    // atlas edge in texels

varying vec2 vAtlasCoordinate;

void main() {
    vec2 texel = (floor(vAtlasCoordinate * layer) + 0.5) / max(layer, 1.0);
    float depth = texture2D(tex, texel).r;
    gl_FragColor = vec4(depth, depth, depth, 1.0);
}
