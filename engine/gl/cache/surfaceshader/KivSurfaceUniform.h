#pragma once
// The surface shader's uniform vocabulary apart from the per-purpose texture uniforms and
// the light blocks: every name the engine may set on a generated surface shader, as one
// enumeration with its name table, so that a lookup pass walks the table and a pass
// operation names its uniform by enumerator. What each receives, and its width, is given
// with the operation that passes it.

#include <cstddef>

enum class KivSurfaceUniform : int {
    // Matrices of the emulated GL state.
    ModelViewProj,
    ModelView,
    ModelViewIT,
    FModelViewIT,
    FModelViewInverted,
    InverseMVPMatrix,
    NormalMultiplier,
    WorldToUV,
    // Camera matrices.
    ModelViewCamera,
    FModelViewCamera,
    EyeToWorldMatrix,
    EyeToNormalizedBBOXMatrix,
    // Blurred environment levels.
    MinShininessTex,
    MaxShininessTex,
    DiscreteShininess3DTex,
    // Lighting.
    GlobalAmbientColor,
    ForceFlatShading,
    ShadowMap,
    ShadowLookupBudget,
    ShadowMapTextureNormalizers,
    // Material.
    MaterialKa,
    MaterialKd,
    MaterialKs,
    MaterialKe,
    MaterialSelfIllum,
    MaterialShininess,
    MaterialReflectivity,
    MaterialOpacity,
    MaterialIor,
    MaterialLeParams,
    RefractionFlag,
    Roughness,
    BBoxDiagonal,
    BumpStrength,
    BumpTextureNormalizer,
    Bump2Params,
    MeshShadowOpacity,
    BumpNormalPreviewFlags,
    UivTextureSize,
    ClippingPlane,
    ExtraReflectionClippingPlane,
    VolumeNoiseBumpParams,
    ReflectionColorOpacity,
    GroundPlaneWorldEquation,
    ReflectionBufferDimensions,
    TextureSize,
    UivScreenSize,
    VolumeNoiseTexture,
    ReflectionTexture,
    ReflectionDepthTexture,
    ObjectUVtoReflectionUV,
    // Environment and image-based light.
    ReflectionTransformationMatrix,
    SphericalHarmonicsTransformationMatrix,
    RefractionTransformationMatrix,
    BackgroundTextureMatrix,
    SphericalHarmonicMatrixRed,
    SphericalHarmonicMatrixGreen,
    SphericalHarmonicMatrixBlue,
    EnvironmentColor,
    UnscaledIBLColor,
    BackgroundTexture,
    // Set by the renderer.
    UseVertexForBase,
    Count,
};

inline constexpr std::size_t kKivSurfaceUniformCount =
    static_cast<std::size_t>(KivSurfaceUniform::Count);

// The GLSL name, for example "material.Kd".
const char* KivSurfaceUniformName(KivSurfaceUniform uniform);

// The uniforms of one texture purpose: its sampler, its texture matrix and, for
// self-illumination only, its value range. Null where the purpose has no such uniform.
struct KivPurposeUniformNames {
    const char* sampler;
    const char* matrix;
    const char* range;
};
// Purposes 9 and 11 to 31 have no names (all null); so has a purpose outside 0 to 31.
KivPurposeUniformNames KivPurposeUniformNamesOf(int purpose);
