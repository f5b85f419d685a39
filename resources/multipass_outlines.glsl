// Outlines of the multi-pass looks, found in a kernel's window (512 texels square) from the
// depth image (1 - window depth, 0 where nothing was drawn) and the normal image
// (0.5 n + 0.5 of the eye-space normal): a silhouette, a jump of more than 3 % in the
// distance from the eye, or a crease where neighbouring normals part by more than about 40
// degrees. Coverage is read from depth, not alpha, because the alpha of intermediate images
// depends on the engine's alpha flags. Needs "kiv_CameraProjectionMatrix".

const float kivWindowTexel = 1.0 / 512.0;

uniform mat4 kiv_CameraProjectionMatrix;

// The distance along the view axis of a depth-image value, through the camera's projection
// (perspective when its w row reads -z, orthographic otherwise).
float kivEyeDistance(float depthImage) {
    mat4 P = kiv_CameraProjectionMatrix;
    float ndc = 2.0 * (1.0 - depthImage) - 1.0;
    if (abs(P[2][3]) > 0.5) return P[3][2] / (ndc + P[2][2]);
    return (P[3][2] - ndc) / P[2][2];
}

// Far surfaces of a perspective view keep only a sliver above 0 (1 - z), so any value
// counts.
float kivCovered(float depth) {
    return depth > 0.0 ? 1.0 : 0.0;
}

// 0 off an outline, 1 on one; radius in pixels.
float kivOutline(sampler2D depthImage, sampler2D normalImage, vec2 uv, float radius) {
    float centreDepth = texture2D(depthImage, uv).r;
    float centreDistance = kivEyeDistance(centreDepth);
    vec3 centreNormal = texture2D(normalImage, uv).rgb * 2.0 - 1.0;
    float centreCovered = kivCovered(centreDepth);
    float outline = 0.0;
    for (int i = 0; i < 8; ++i) {
        float angle = float(i) * 0.785398;
        vec2 offset = vec2(cos(angle), sin(angle)) * radius * kivWindowTexel;
        float depth = texture2D(depthImage, uv + offset).r;
        float covered = kivCovered(depth);
        float silhouette = abs(covered - centreCovered);
        float change = abs(kivEyeDistance(depth) - centreDistance) / max(abs(centreDistance), 1e-6);
        float jump = covered * centreCovered * smoothstep(0.02, 0.04, change);
        vec3 normal = texture2D(normalImage, uv + offset).rgb * 2.0 - 1.0;
        float bend = covered * centreCovered *
                     smoothstep(0.2, 0.35, 1.0 - dot(normalize(normal), normalize(centreNormal)));
        outline = max(outline, max(silhouette, max(jump, bend)));
    }
    return outline;
}

// How much of a pixel the scene image covers, from its alpha as the engine's alpha flags
// ("kiv_PostProcessAlphaFlags") say the scene passes stored it: the transparency left when
// they invert, else the opacity (summed, so above 1 where surfaces overlap in a float
// image). Glass drawn over nothing covers its pixel only as far as it is opaque.
float kivSceneOpacity(float storedAlpha, vec4 alphaFlags) {
    return clamp(alphaFlags.x > 0.5 ? 1.0 - storedAlpha : storedAlpha, 0.0, 1.0);
}

// The scene image's colour as drawn: the blending over the image's black clear weighed it
// by the opacity.
vec3 kivSceneColour(vec3 stored, float opacity) {
    return opacity > 1e-3 ? stored / opacity : stored;
}

// The colour and coverage as the frame stores them: where the engine's read-back corrects
// alpha ("kiv_Dims" z), premultiplied and with the alpha inverted, for it to invert and
// divide; in the host's view where the frame keeps transparency in alpha
// ("kiv_PostProcessAlphaFlags" z), the transparency, which the host reads without a
// read-back; else the opacity.
vec4 kivEncodeForFrame(vec3 colour, float alpha, vec4 dims, vec4 alphaFlags) {
    if (dims.z > 0.5) return vec4(colour * alpha, 1.0 - alpha);
    if (alphaFlags.z > 0.5) return vec4(colour, 1.0 - alpha);
    return vec4(colour, alpha);
}
