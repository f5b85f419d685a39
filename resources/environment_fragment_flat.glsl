// A flat background image behind the scene; environmentColor.a is its opacity.

uniform sampler2D environment_texture;
uniform vec4 environmentColor;

varying vec2 vTexCoord;
varying vec3 vEyeDirection;

void main() {
    gl_FragColor = vec4(texture2D(environment_texture, vTexCoord).rgb, environmentColor.a);
}
