// Unlit texture: the diffuse map (the only map this program is built with), or the diffuse
// base without one. While the host uses the style for an internal pass
// (useVertexForBase.y = 0) the output is opaque.

//kiv_include "kiv_surface_common.glsl"

void main() {
    kivClip(vEyePosition);
    vec4 color = vec4(kivDiffuseBase(), 1.0);
#ifdef ENABLE_KivDiffuseMap
    color = texture2D(diffuse_texture, kivMapCoordinate(diffuse_texture_matrix));
#endif
    color.a = useVertexForBase.y > 0.5 ? color.a * material.Kd.w : 1.0;
    // Straight colour, also under ENABLE_ALPHA_PREMULTIPLY (see the shader contract).
    gl_FragColor = color;
}
