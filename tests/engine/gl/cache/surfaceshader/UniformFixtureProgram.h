/*
 * Builds the GLSL text of a vertex and a fragment shader as plain strings and gives the two names
 * under which a test can register them. The fragment text grows as two strings side by side,
 * declarations and the body of main, and each list of names feeds both, so a listed uniform is
 * declared and read together. Nothing is compiled and no state is kept here: the test registers
 * both texts before it asks for the program. The colour drawn has no meaning; what counts is that
 * it depends on the uniforms.
 */
#pragma once
// A program that declares every uniform of the surface shader's vocabulary with the GLSL
// types of the shader contract, and reads each of them, so that none is dropped and a pass
// operation's values can be read back from GL. Built through the shader generator, behind the
// generated prefix: the light arrays follow the signature's tally and the bone arrays its
// skinning lines, as in the real sources.

#include <string>

namespace kivtest {

// Both texts must be registered under these names before the build, because the provider passes a
// name it does not find on to the resources folder.
inline constexpr const char* kUniformFixtureVertex = "surface_uniform_fixture_vertex.glsl";
inline constexpr const char* kUniformFixtureFragment = "surface_uniform_fixture_fragment.glsl";

// Holds the one uniform that the fragment source leaves out, modelViewProj. Uniforms of both
// stages share one namespace after linking, so it is looked up by name like the rest. No varyings
// are passed on, so the stages need not agree on any.
inline std::string UniformFixtureVertexSource() {
    return "attribute vec4 kiv_position;\n"
           "uniform mat4 modelViewProj;\n"
           "void main() { gl_Position = modelViewProj * kiv_position; }\n";
}

// Each call returns the same text; what varies with the signature is decided later by the GLSL
// preprocessor. GPU_SKINNING, GPU_SKINNING_MAXBONES and the three NUMBER_OF_ACTIVE_ counts
// therefore have to be defined ahead of this text.
inline std::string UniformFixtureFragmentSource() {
    // The list a name stands in fixes its GLSL type, and GL rejects a glUniform call of another
    // size. Some names mislead: roughness and refraction_flag are vec4 here, not scalars.
    const char* const vec4s[] = {"bumpTextureNormalizer",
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
                                 "refraction_flag",
                                 "roughness",
                                 "environmentColor",
                                 "unscaledIBLColor",
                                 "iGlobalAmbientColor",
                                 "useVertexForBase",
                                 "self_illumination_texture_range"};
    const char* const vec2s[] = {"textureSize", "uivScreenSize", "kiv_force_flat_shading",
                                 "gShadowMapTextureNormalizers"};
    const char* const floats[] = {"gBBOXDiagonal", "bumpStrength", "gShadowLookupBudget"};
    // These 28 matrices alone take 448 float components of the fragment stage's uniform space,
    // which the light and bone arrays share.
    const char* const mat4s[] = {"modelView",
                                 "modelViewIT",
                                 "fmodelViewIT",
                                 "fmodelViewInverted",
                                 "inverseMVPMatrix",
                                 "worldToUV",
                                 "modelViewCamera",
                                 "fmodelViewCamera",
                                 "iEyeToWorldMatrix",
                                 "iEyeToNormalizedBBOXMatrix",
                                 "objectUVtoReflectionUV",
                                 "reflectionTransformationMatrix",
                                 "sphericalHarmonicsTransformationMatrix",
                                 "refractionTransformationMatrix",
                                 "background_texture_matrix",
                                 "sphericalHarmonicMatrixRed",
                                 "sphericalHarmonicMatrixGreen",
                                 "sphericalHarmonicMatrixBlue",
                                 "diffuse_texture_matrix",
                                 "environment_texture_matrix",
                                 "bump_gradient_texture_matrix",
                                 "specular_intensity_texture_matrix",
                                 "object_opacity_texture_matrix",
                                 "specular_exponent_texture_matrix",
                                 "self_illumination_texture_matrix",
                                 "reflectivity_texture_matrix",
                                 "normal_map_texture_matrix",
                                 "roughness_texture_matrix"};
    // With the two 3D samplers below this makes 15 samplers, within the 16 texture units that
    // OpenGL 3 guarantees a fragment shader.
    const char* const sampler2Ds[] = {"diffuse_texture",
                                      "environment_texture",
                                      "bump_gradient_texture",
                                      "specular_intensity_texture",
                                      "object_opacity_texture",
                                      "specular_exponent_texture",
                                      "self_illumination_texture",
                                      "reflectivity_texture",
                                      "normal_map_texture",
                                      "roughness_texture",
                                      "gShadowMap",
                                      "background_texture",
                                      "reflectionTexture"};
    // Kept apart from the 2D samplers because GL refuses to draw while samplers of different types
    // point at the same unit, and all of them start at unit 0. Reading uniforms back needs no
    // draw.
    const char* const sampler3Ds[] = {"discreteShininess3DTex", "volumeNoiseTexture"};

    // The #if guards are needed because GLSL has no arrays of size zero: with a count of 0 the
    // array is absent and looking up its members gives location -1. With a count of 2, names run
    // from infiniteLights[0].position to infiniteLights[1].position. kiv_bonecount stands outside
    // the skinning guard, so it exists without skinning too. A point light holds six of each
    // matrix and boundary, 332 floats in all (5 vec4, 18 mat4, 6 vec4), so high counts can reach
    // the driver's uniform limit.
    std::string decl =
        "struct KivMaterialParameters { vec4 Ka; vec4 Kd; vec4 Ks; vec4 Ke; vec4 selfillum;\n"
        "    float shininess; float reflectivity; float opacity; float ior; vec4 le_params; };\n"
        "uniform KivMaterialParameters material;\n"
        "uniform vec3 normalMultiplier;\n"
        "uniform int kiv_bonecount;\n"
        "#ifdef GPU_SKINNING\n"
        "uniform vec4 row1_bone_matrices[GPU_SKINNING_MAXBONES];\n"
        "uniform vec4 row2_bone_matrices[GPU_SKINNING_MAXBONES];\n"
        "uniform vec4 row3_bone_matrices[GPU_SKINNING_MAXBONES];\n"
        "uniform vec4 quaternion_direction_rotations[GPU_SKINNING_MAXBONES];\n"
        "#endif\n"
        "struct KivInfiniteLight { vec4 position; vec4 diffuse; vec4 specular; vec4 shadowFactor;\n"
        "    mat4 worldToShadowMapMatrix; mat4 shadowMapToWorldMatrix;\n"
        "    mat4 localShadowBufferToGlobalShadowBufferUVTransformationMatrix;\n"
        "    vec4 uvLocalShadowBoundaries; };\n"
        "struct KivSpotLight { vec4 position; vec4 diffuse; vec4 specular; vec4 direction;\n"
        "    vec4 angle_cos; vec4 attenuation; vec4 shadowFactor; mat4 worldToShadowMapMatrix;\n"
        "    mat4 shadowMapToWorldMatrix;\n"
        "    mat4 localShadowBufferToGlobalShadowBufferUVTransformationMatrix;\n"
        "    vec4 uvLocalShadowBoundaries; };\n"
        "struct KivPointLight { vec4 position; vec4 diffuse; vec4 specular; vec4 attenuation;\n"
        "    vec4 shadowFactor; mat4 worldToShadowMapMatrix[6]; mat4 shadowMapToWorldMatrix[6];\n"
        "    mat4 localShadowBufferToGlobalShadowBufferUVTransformationMatrix[6];\n"
        "    vec4 uvLocalShadowBoundaries[6]; };\n"
        "#if NUMBER_OF_ACTIVE_INFINITE_LIGHTS > 0\n"
        "uniform KivInfiniteLight infiniteLights[NUMBER_OF_ACTIVE_INFINITE_LIGHTS];\n"
        "#endif\n"
        "#if NUMBER_OF_ACTIVE_SPOT_LIGHTS > 0\n"
        "uniform KivSpotLight spotLights[NUMBER_OF_ACTIVE_SPOT_LIGHTS];\n"
        "#endif\n"
        "#if NUMBER_OF_ACTIVE_POINT_LIGHTS > 0\n"
        "uniform KivPointLight pointLights[NUMBER_OF_ACTIVE_POINT_LIGHTS];\n"
        "#endif\n";
    // Starts the sum a from the material, so it is never read unset. The guards mirror those of
    // the declarations and must change with them. Loops run over the full array size, since GL may
    // report an array as ending at its highest used element. Reading column [0] is enough to keep
    // a whole matrix; for a point light, [f][0] is column 0 of the matrix for face f.
    std::string body =
        "void main() {\n"
        "    vec4 a = material.Ka + material.Kd + material.Ks + material.Ke + material.selfillum\n"
        "        + material.le_params + vec4(material.shininess + material.reflectivity\n"
        "        + material.opacity + material.ior) + vec4(normalMultiplier, "
        "float(kiv_bonecount));\n"
        "#ifdef GPU_SKINNING\n"
        "    for (int i = 0; i < GPU_SKINNING_MAXBONES; ++i)\n"
        "        a += row1_bone_matrices[i] + row2_bone_matrices[i] + row3_bone_matrices[i]\n"
        "            + quaternion_direction_rotations[i];\n"
        "#endif\n"
        "#if NUMBER_OF_ACTIVE_INFINITE_LIGHTS > 0\n"
        "    for (int i = 0; i < NUMBER_OF_ACTIVE_INFINITE_LIGHTS; ++i) {\n"
        "        KivInfiniteLight l = infiniteLights[i];\n"
        "        a += l.position + l.diffuse + l.specular + l.shadowFactor + "
        "l.uvLocalShadowBoundaries\n"
        "            + l.worldToShadowMapMatrix[0] + l.shadowMapToWorldMatrix[0]\n"
        "            + l.localShadowBufferToGlobalShadowBufferUVTransformationMatrix[0];\n"
        "    }\n"
        "#endif\n"
        "#if NUMBER_OF_ACTIVE_SPOT_LIGHTS > 0\n"
        "    for (int i = 0; i < NUMBER_OF_ACTIVE_SPOT_LIGHTS; ++i) {\n"
        "        KivSpotLight l = spotLights[i];\n"
        "        a += l.position + l.diffuse + l.specular + l.direction + l.angle_cos\n"
        "            + l.attenuation + l.shadowFactor + l.uvLocalShadowBoundaries\n"
        "            + l.worldToShadowMapMatrix[0] + l.shadowMapToWorldMatrix[0]\n"
        "            + l.localShadowBufferToGlobalShadowBufferUVTransformationMatrix[0];\n"
        "    }\n"
        "#endif\n"
        "#if NUMBER_OF_ACTIVE_POINT_LIGHTS > 0\n"
        "    for (int i = 0; i < NUMBER_OF_ACTIVE_POINT_LIGHTS; ++i) {\n"
        "        KivPointLight l = pointLights[i];\n"
        "        a += l.position + l.diffuse + l.specular + l.attenuation + l.shadowFactor;\n"
        "        for (int f = 0; f < 6; ++f)\n"
        "            a += l.uvLocalShadowBoundaries[f] + l.worldToShadowMapMatrix[f][0]\n"
        "                + l.shadowMapToWorldMatrix[f][0]\n"
        "                + l.localShadowBufferToGlobalShadowBufferUVTransformationMatrix[f][0];\n"
        "    }\n"
        "#endif\n";
    // For "roughness" this adds "uniform vec4 roughness;" to the declarations and "a +=
    // roughness;" to main. The std::string wrapper is required, as two character pointers cannot
    // be added.
    for (const char* name : vec4s) {
        decl += std::string("uniform vec4 ") + name + ";\n";
        body += std::string("    a += ") + name + ";\n";
    }
    // A vec2 cannot be added to a vec4, hence the swizzle.
    for (const char* name : vec2s) {
        decl += std::string("uniform vec2 ") + name + ";\n";
        body += std::string("    a.xy += ") + name + ";\n";
    }
    for (const char* name : floats) {
        decl += std::string("uniform float ") + name + ";\n";
        body += std::string("    a.x += ") + name + ";\n";
    }
    // The matrix stands left of the column vector a, so the product is a vec4 that can be added to
    // the sum.
    for (const char* name : mat4s) {
        decl += std::string("uniform mat4 ") + name + ";\n";
        body += std::string("    a += ") + name + " * a;\n";
    }
    // Coordinates come from the running sum, so the samplers follow the uniforms that feed it.
    for (const char* name : sampler2Ds) {
        decl += std::string("uniform sampler2D ") + name + ";\n";
        body += std::string("    a += texture2D(") + name + ", a.xy);\n";
    }
    for (const char* name : sampler3Ds) {
        decl += std::string("uniform sampler3D ") + name + ";\n";
        body += std::string("    a += texture3D(") + name + ", a.xyz);\n";
    }
    // Writing a to the output is what keeps everything above alive; otherwise the compiler could
    // discard the sum and its uniforms as dead code. It must stay after the last loop, as it also
    // closes main.
    body += "    gl_FragColor = a;\n}\n";
    // Declarations go first because GLSL needs a name declared before use. The text has no
    // #version line, which would be illegal behind the prefix.
    return decl + body;
}

}  // namespace kivtest
