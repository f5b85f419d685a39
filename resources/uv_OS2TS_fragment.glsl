// Object-space normals re-expressed in each texel's tangent frame: n = c0 T + c1 B + c2 N
// solved for (c0, c1, c2). Texels the object-space map does not cover (alpha below 0.95)
// get the flat normal; a frame that cannot be inverted gives transparent black.

uniform sampler2D objectSpaceNormalMap;
uniform mat4 objectSpaceNormalMapTextureMatrix;

varying vec2 vUV;
varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vNormal;

const float kEncode = 127.0 / 255.0;

void main() {
    vec2 st = (objectSpaceNormalMapTextureMatrix * vec4(vUV, 0.0, 1.0)).xy;
    vec4 c = texture2D(objectSpaceNormalMap, st);
    if (c.a < 0.95) {
        gl_FragColor = vec4(kEncode, kEncode, 2.0 * kEncode, 1.0);
        return;
    }
    vec3 n = (c.rgb - vec3(kEncode)) * (255.0 / 127.0);
    if (dot(n, n) < 1e-12 || dot(vNormal, vNormal) < 1e-12 || dot(vTangent, vTangent) < 1e-12 ||
        dot(vBinormal, vBinormal) < 1e-12) {
        gl_FragColor = vec4(0.0);
        return;
    }
    vec3 t = normalize(vTangent);
    vec3 b = normalize(vBinormal);
    vec3 nn = normalize(vNormal);
    vec3 bxn = cross(b, nn);
    float det = dot(t, bxn);
    if (abs(det) < 1e-12) {
        gl_FragColor = vec4(0.0);
        return;
    }
    n = normalize(n);
    vec3 r = vec3(dot(bxn, n), dot(cross(nn, t), n), dot(cross(t, b), n)) / det;
    gl_FragColor = dot(r, r) < 1e-12 ? vec4(1.0, 0.0, 0.0, 1.0)
                                     : vec4((normalize(r) + vec3(1.0)) * kEncode, 1.0);
}
