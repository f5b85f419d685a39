// Depth of field, fragment stage: a circle-of-confusion blur from the depth buffer.
//
// The window depth d of the offscreen render gives the eye distance
// z = 1 / (1/near + d (1/far - 1/near)). A lens whose aperture is the relative aperture size
// a times the focus distance f images a point at z as a disc of diameter
// c = a |z - f| / z x slope x halfImageHeight pixels (slope = 1 / tan(fov / 2)), at most
// 2 x kMaxRadius. Each pixel gathers its own disc of radius c / 2 on three rings of 8, 16 and
// 24 taps, read from the mipmapped colour one level finer than the tap spacing. A tap
// counts only as far as its own disc reaches the pixel, so that a sharp object in front of a
// blurred one does not bleed over it; a pixel on the focal plane stays exactly as rendered.
// The engine prefixes the GLSL version line.

struct KivDOFParameters {
    float _slope1;
    float _halfImageHeight1;
    float _relativeApertureSize1;
    float _focusDepth1;
    float _reversedNear1;
    float _reversedFar1;
};

uniform KivDOFParameters dofparams;
uniform sampler2D _dofTexture1;
uniform sampler2D _dofDepth1;
// One texel of the offscreen render in texture coordinates.
uniform vec2 _dofTexelSize1;

varying vec2 vDOFCoordinate;

const float kMaxRadius = 24.0;
const float kTwoPi = 6.28318530718;

float BlurRadius(vec2 uv) {
    float d = texture2D(_dofDepth1, uv).r;
    float inverse = dofparams._reversedNear1 + d * dofparams._reversedFar1;
    if (inverse <= 0.0) return 0.0;
    float z = 1.0 / inverse;
    float focus = dofparams._focusDepth1;
    float diameter = dofparams._relativeApertureSize1 * abs(z - focus) / z * dofparams._slope1 *
                     dofparams._halfImageHeight1;
    return clamp(0.5 * diameter, 0.0, kMaxRadius);
}

void main() {
    vec2 uv = vDOFCoordinate;
    vec4 center = texture2D(_dofTexture1, uv);
    float radius = BlurRadius(uv);
    if (radius < 0.5) {
        gl_FragColor = center;
        return;
    }
    // One level finer than the tap spacing: a coarser footprint would reach across a sharp
    // object's edge into pixels the weights keep out.
    float level = max(0.0, log2(radius / 4.0) - 1.0);
    vec4 sum = center;
    float weight = 1.0;
    for (int ring = 1; ring <= 3; ++ring) {
        float ringRadius = radius * float(ring) / 3.0;
        int taps = 8 * ring;
        for (int k = 0; k < 24; ++k) {
            if (k >= taps) break;
            float angle = kTwoPi * (float(k) + 0.5 * float(ring)) / float(taps);
            vec2 offset = vec2(cos(angle), sin(angle)) * ringRadius;
            vec2 tap = uv + offset * _dofTexelSize1;
            float reach = clamp(BlurRadius(tap) - ringRadius + 1.0, 0.0, 1.0);
            sum += texture2D(_dofTexture1, tap, level) * reach;
            weight += reach;
        }
    }
    gl_FragColor = sum / weight;
}
