// One colour for the whole draw (the texture layout's wireframe), or the vertex colours.

uniform vec4 iConstantColor;
uniform float iUseVertexColors;

varying vec4 vColor;

void main() {
    gl_FragColor = iUseVertexColors > 0.5 ? vColor : iConstantColor;
}
