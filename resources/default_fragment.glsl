// The default program's fragment stage: the colour, times the texture sample when the
// first component of kiv_defaultUseTexture is 1. The sampler is read only then, because
// the dummy texture bound while texturing is off is mipmap-incomplete.

uniform vec4 kiv_defaultUseTexture;
uniform sampler2D kiv_defaultTexture;

varying vec4 vColor;
varying vec2 vTextureCoordinate;

void main() {
    vec4 color = vColor;
    if (kiv_defaultUseTexture.x > 0.5) {
        color *= texture2D(kiv_defaultTexture, vTextureCoordinate);
    }
    gl_FragColor = color;
}
