// A latitude-longitude environment behind the scene: each pixel shows the image in its
// viewing direction, carried into the image's frame by reflectionTransformation. The first
// image row looks straight up; environmentColor.a is the opacity.

uniform sampler2D environment_texture;
uniform mat4 reflectionTransformation;
uniform vec4 environmentColor;

varying vec2 vTexCoord;
varying vec3 vEyeDirection;

const float kKivPi = 3.14159265;

void main() {
    vec3 d = (reflectionTransformation * vec4(vEyeDirection, 0.0)).xyz;
    float len = length(d);
    d = len > 1e-20 ? d / len : vec3(0.0, 1.0, 0.0);
    float u = (d.x == 0.0 && d.z == 0.0) ? 0.0 : (atan(d.x, d.z) + kKivPi) / (2.0 * kKivPi);
    float v = acos(clamp(d.y, -1.0, 1.0)) / kKivPi;
    vec2 uv = clamp(vec2(u, v), vec2(1e-6), vec2(0.999999));
    gl_FragColor = vec4(texture2D(environment_texture, uv).rgb, environmentColor.a);
}
