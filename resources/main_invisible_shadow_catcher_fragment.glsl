// The invisible shadow catcher: shows only the shadows that fall on it and, on the ground
// plane, the planar reflection. v is the share of the unshadowed diffuse light (plus the
// ambient term) that reaches the point; the catcher darkens by 1 - v in its diffuse colour
// and is transparent where nothing shadows it.

//kiv_include "kiv_surface_common.glsl"
//kiv_include "kiv_lights.glsl"

uniform vec4 iGlobalAmbientColor;  // rgb: the catcher's ambient term
uniform sampler2D reflectionTexture;
uniform mat4 objectUVtoReflectionUV;      // world to the reflected camera's clip space
uniform vec4 reflectionBufferDimensions;  // (width, height, ...); 0 without a reflection

void main() {
    kivClip(vEyePosition);
    KivShadingFrame frame = kivShadingFrame();
    vec3 N = frame.N;
    vec3 Pw = kivWorldPosition(vEyePosition);

    vec3 shadowed = vec3(0.0);
    vec3 unshadowed = vec3(0.0);
#ifdef ENABLE_LIGHTING
    for (int k = 0; k < kKivLightCount; ++k) {
        KivLightSample s = kivLightSample(k, vEyePosition, Pw, N);
        float d = dot(N, s.L);
        if (d <= 0.0) continue;
        vec3 arriving = d * s.diffuse * s.falloff;
        unshadowed += arriving;
        shadowed += arriving * s.visibility;
    }
#endif
    vec4 color = vec4(0.0);
    if (any(greaterThan(unshadowed, vec3(0.0)))) {
        shadowed += iGlobalAmbientColor.rgb;
        unshadowed += iGlobalAmbientColor.rgb;
        float total = unshadowed.r + unshadowed.g + unshadowed.b;
        float v = total > 1e-6 ? (shadowed.r + shadowed.g + shadowed.b) / total : 1.0;
        v = clamp(v, 0.0, 1.0);
        color = vec4(v != 1.0 ? material.Kd.rgb : vec3(0.0), (1.0 - v) * material.opacity);
    }

    // Read before the branch, whose outcome may differ between neighbouring pixels.
    vec4 clip = objectUVtoReflectionUV * vec4(Pw, 1.0);
    vec4 texel = texture2D(reflectionTexture, clip.xy / max(clip.w, 1e-20) * 0.5 + 0.5);
    if (reflectionBufferDimensions.x > 0.0 && clip.w > 0.0 &&
        any(greaterThan(material.Ks.rgb, vec3(0.0)))) {
        // The mirror image lies over the catcher by s. The texel is premultiplied (what the
        // mirrored scene covers, and black where it covers nothing), and the output stays
        // straight: the blend weighs it by its alpha once, so the image arrives by s and not
        // by s twice.
        float strength = material.Ks.w * kivReflectivity();
        float s = strength * texel.a;
        vec3 premultiplied =
            color.a * (1.0 - s) * color.rgb + strength * material.Ks.rgb * texel.rgb;
        color.a = 1.0 - (1.0 - color.a) * (1.0 - s);
        color.rgb = color.a > 0.0 ? premultiplied / color.a : vec3(0.0);
    }
    // Straight colour, also under ENABLE_ALPHA_PREMULTIPLY (see the shader contract).
    gl_FragColor = color;
}
