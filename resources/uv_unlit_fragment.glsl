// A material map laid out in texture space: the texture over the base colour (or the
// vertex colour), or the base colour times the texture's alpha.

uniform sampler2D tex;
uniform vec4 iBaseColor;
// (first switch, multiply by alpha, use vertex colours, ignore texture alpha).
uniform vec4 iBlendMode;

varying vec4 vColor;
varying vec2 vUV;

void main() {
    vec4 t = texture2D(tex, vUV);
    vec4 base = iBlendMode.z > 0.5 ? vec4(vColor.rgb, 1.0) : iBaseColor;
    float f = iBlendMode.w > 0.5 ? 0.0 : t.a;
    gl_FragColor = iBlendMode.y > 0.5 ? f * base : f * t + (1.0 - f) * base;
}
