// Sampling the volume texture, shared by the volume fragment sources.
//
// The renderer binds the volume with repeat wrapping, which would blend the last layer into
// the first: coordinates are clamped half a texel inside the texture here. A texel that is
// grey and opaque (r = g = b, a = 1, what a luminance volume returns) takes its luminance as
// its density; any other texel its alpha.

uniform sampler3D voltexture;
uniform vec3 gradientSamplingDistancesTexture;  // one texel per axis, in texture space
uniform vec3 gradientSamplingDistancesObject;   // the texel spacing relative to x's

vec3 kivVolumeClamp(vec3 t) {
    vec3 halfTexel = 0.5 * gradientSamplingDistancesTexture;
    return clamp(t, halfTexel, vec3(1.0) - halfTexel);
}

vec4 kivVolumeTexel(vec3 t) {
    return texture3D(voltexture, kivVolumeClamp(t));
}

float kivVolumeDensity(vec4 texel) {
    bool grey = texel.a >= 1.0 && texel.r == texel.g && texel.g == texel.b;
    return grey ? texel.r : texel.a;
}

float kivVolumeDensityAt(vec3 t) {
    return kivVolumeDensity(kivVolumeTexel(t));
}

// A headlight on the density's central-difference gradient: the slices face the viewer, so
// the view direction is the normal of the slice plane in the mesh's space. Two-sided, with a
// little ambient light; 1 where the volume is flat.
float kivVolumeHeadlight(vec3 t, vec3 objectPosition) {
    vec3 h = gradientSamplingDistancesTexture;
    vec3 gradient = vec3(kivVolumeDensityAt(t + vec3(h.x, 0.0, 0.0)) -
                             kivVolumeDensityAt(t - vec3(h.x, 0.0, 0.0)),
                         kivVolumeDensityAt(t + vec3(0.0, h.y, 0.0)) -
                             kivVolumeDensityAt(t - vec3(0.0, h.y, 0.0)),
                         kivVolumeDensityAt(t + vec3(0.0, 0.0, h.z)) -
                             kivVolumeDensityAt(t - vec3(0.0, 0.0, h.z)));
    gradient /= max(gradientSamplingDistancesObject, vec3(1e-6));
    if (dot(gradient, gradient) < 1e-8) return 1.0;
    vec3 view = cross(dFdx(objectPosition), dFdy(objectPosition));
    if (dot(view, view) < 1e-20) return 1.0;
    return 0.25 + 0.75 * abs(dot(normalize(gradient), normalize(view)));
}

// The colour of a sample whose hue counts, not its brightness (white for grey volumes).
vec3 kivVolumeHue(vec4 texel) {
    float brightest = max(max(texel.r, texel.g), texel.b);
    return brightest > 1e-3 ? texel.rgb / brightest : vec3(1.0);
}
