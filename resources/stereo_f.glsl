// The image interpolator's GPU blend of two views: view 0 ("tex0") at offset 0, view 1
// ("tex1") at offset 1, mixed linearly in between by the first component of "offset".

uniform sampler2D tex0;
uniform sampler2D tex1;
uniform vec4 offset;

varying vec2 vViewCoordinate;

void main() {
    gl_FragColor = mix(texture2D(tex0, vViewCoordinate), texture2D(tex1, vViewCoordinate),
                       clamp(offset.x, 0.0, 1.0));
}
