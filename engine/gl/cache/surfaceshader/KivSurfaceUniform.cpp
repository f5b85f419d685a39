/*
 * Translates the engine's identifiers for surface shader uniforms into the names by which the
 * shader sources declare them. Uniforms that exist once are looked up by enumerator in a flat
 * table, while those that belong to a texture map are chosen by purpose and come as a sampler, a
 * matrix and an optional range name. The code keeps no changing state, and the strings are
 * literals, so callers may hold the pointers for as long as the program runs.
 */
#include "engine/gl/cache/surfaceshader/KivSurfaceUniform.h"

#include <array>

#include "engine/rendercore/source/signatures/KivTextureMapPurpose.h"

namespace {

// Position is the only link between a name and its enumerator, so an entry must be added, moved or
// removed here and in the enumeration together. Too many names fail to compile, but too few leave
// null pointers at the end, and two swapped names go unnoticed.
constexpr std::array<const char*, kKivSurfaceUniformCount> kNames = {
    "modelViewProj",
    "modelView",
    "modelViewIT",
    "fmodelViewIT",
    "fmodelViewInverted",
    "inverseMVPMatrix",
    "normalMultiplier",
    "worldToUV",
    "modelViewCamera",
    "fmodelViewCamera",
    "iEyeToWorldMatrix",
    "iEyeToNormalizedBBOXMatrix",
    "minShininessTex",
    "maxShininessTex",
    "discreteShininess3DTex",
    "iGlobalAmbientColor",
    "kiv_force_flat_shading",
    "gShadowMap",
    "gShadowLookupBudget",
    "gShadowMapTextureNormalizers",
    "material.Ka",
    "material.Kd",
    "material.Ks",
    "material.Ke",
    "material.selfillum",
    "material.shininess",
    "material.reflectivity",
    "material.opacity",
    "material.ior",
    "material.le_params",
    "refraction_flag",
    "roughness",
    "gBBOXDiagonal",
    "bumpStrength",
    "bumpTextureNormalizer",
    "kiv_bump_2_params",
    "meshShadowOpacity",
    "bumpNormalPreviewFlags",
    "uivTextureSize",
    "clippingPlane",
    "extraReflectionClippingPlane",
    "volumeNoiseBumpParams",
    "reflectionColorOpacity",
    "groundPlaneWorldEquation",
    "reflectionBufferDimensions",
    "textureSize",
    "uivScreenSize",
    "volumeNoiseTexture",
    "reflectionTexture",
    "reflectionDepthTexture",
    "objectUVtoReflectionUV",
    "reflectionTransformationMatrix",
    "sphericalHarmonicsTransformationMatrix",
    "refractionTransformationMatrix",
    "background_texture_matrix",
    "sphericalHarmonicMatrixRed",
    "sphericalHarmonicMatrixGreen",
    "sphericalHarmonicMatrixBlue",
    "environmentColor",
    "unscaledIBLColor",
    "background_texture",
    "useVertexForBase",
};

constexpr KivPurposeUniformNames kNoNames = {nullptr, nullptr, nullptr};

}  // namespace

// The enumerator is used directly as an index without a range check, so it must be a real uniform
// and not the count.
const char* KivSurfaceUniformName(KivSurfaceUniform uniform) {
    return kNames[static_cast<std::size_t>(uniform)];
}

// Null marks a name that a purpose does not have. An unlisted purpose yields three nulls, so
// callers must test each name before looking it up in a program.
KivPurposeUniformNames KivPurposeUniformNamesOf(int purpose) {
    switch (purpose) {
        case KivDiffuseMap:
            return {"diffuse_texture", "diffuse_texture_matrix", nullptr};
        case KivSphereEnvironmentMap:
            return {"environment_texture", "environment_texture_matrix", nullptr};
        case KivBumpMap:
            return {"bump_gradient_texture", "bump_gradient_texture_matrix", nullptr};
        case KivSpecularColorMap:
            return {"specular_intensity_texture", "specular_intensity_texture_matrix", nullptr};
        case KivOpacityMap:
            return {"object_opacity_texture", "object_opacity_texture_matrix", nullptr};
        case KivSpecularExponentMap:
            return {"specular_exponent_texture", "specular_exponent_texture_matrix", nullptr};
        case KivSelfIlluminationMap:
            return {"self_illumination_texture", "self_illumination_texture_matrix",
                    "self_illumination_texture_range"};
        case KivReflectivityMap:
            return {"reflectivity_texture", "reflectivity_texture_matrix", nullptr};
        case KivNormalMap:
            return {"normal_map_texture", "normal_map_texture_matrix", nullptr};
        case KivRoughnessMap:
            return {"roughness_texture", "roughness_texture_matrix", nullptr};
        default:
            return kNoNames;
    }
}
