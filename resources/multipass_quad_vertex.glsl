// The vertex stage of the multi-pass graph's custom kernels: the quad's corners are given
// in clip space and pass unchanged; the texture coordinates address the kernel's window.
// The engine prefixes the GLSL version line.

attribute vec4 kiv_position;
attribute vec4 kiv_uv;

varying vec2 vWindowCoordinate;

void main() {
    gl_Position = kiv_position;
    vWindowCoordinate = kiv_uv.xy;
}
