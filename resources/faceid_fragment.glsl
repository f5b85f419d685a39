// The face's id colour, unchanged: flat per triangle, never blended.

varying vec4 vColor;

void main() {
    gl_FragColor = vColor;
}
